/*
 * Runs one record from the choice of file to its end. start() asks for the file and leaves the
 * answer to callbacks, of which one goes on to open(). Recording simply means that the file is
 * open, so after a failed write later polls are skipped and the message appears once.
 */
#include "recordui/recorder.h"

#include "link/line.h"
#include "platform/platform.h"
#include "recordui/savefile.h"

namespace rx::record {

QString recordTitle() { return QStringLiteral("记录"); }

Recorder::Recorder(Line& line, MessageBoxes& messages, QObject* parent)
    : QObject(parent), m_line(line), m_messages(messages)
{
}

void Recorder::later(std::function<void()> then) { m_line.afterJob(this, std::move(then)); }

void Recorder::start(QWidget* parent, Heading heading)
{
    if (recording() || m_asking)
        return;
    // Set until the dialog is answered, so a second start() in between does nothing.
    m_asking = true;
    heading.start = QDateTime::currentDateTime();
    const QString name = defaultFileName(heading.model, heading.address, heading.start);
    // The callbacks hold a guarded pointer, so they do nothing once the recorder is gone.
    QPointer<Recorder> self(this);
    auto cancelled = [self] {
        if (!self)
            return;
        self->m_asking = false;
        emit self->recordingChanged(false);
    };
    m_dialog = askSaveFile(
        m_line, m_messages, {parent, QStringLiteral("记录读数"), name, {QStringLiteral("CSV 文件 (*.csv)")}},
        [self, heading](const QString& path) {
            if (self)
                self->open(path, heading);
        },
        cancelled);
}

void Recorder::open(const QString& path, Heading heading)
{
    m_asking = false;
    // Taken again because the dialog may have stood open for minutes; the suggested name keeps the
    // earlier time.
    heading.start = QDateTime::currentDateTime();
    QString why;
    if (m_file.open(path, heading, &why)) {
        emit recordingChanged(true);
        return;
    }
    emit recordingChanged(false);
    later([this, path, why] {
        m_messages.warn(recordTitle(), QStringLiteral("无法创建记录文件 %1：%2").arg(path, why));
    });
}

void Recorder::stop()
{
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->reject(); // the technician's cancel
        // The cancelled callback clears m_asking and reports false, so nothing is emitted here.
        return;
    }
    if (!recording())
        return;
    m_file.close();
    emit recordingChanged(false);
}

void Recorder::poll(const ShownPoll& poll)
{
    QString why;
    if (recording() && !m_file.write(poll, &why))
        failed(why);
}

void Recorder::command(const ShownCommand& command)
{
    QString why;
    if (recording() && !m_file.write(command, &why))
        failed(why);
}

// The file is closed already; polling goes on, and the message waits for the line.
void Recorder::failed(const QString& why)
{
    // Copied now, since m_file may name another record by the time the message is shown.
    const QString path = m_file.path();
    emit recordingChanged(false);
    later([this, path, why] {
        m_messages.warn(recordTitle(),
                        QStringLiteral("记录文件 %1 无法写入：%2。记录已停止，读数照常刷新。").arg(path, why));
    });
}

} // namespace rx::record
