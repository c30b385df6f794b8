#include "monitor/journal.h"

#include <QDateTime>

#include "monitor/capture.h"
#include "platform/csv.h"
#include "platform/safefile.h"

namespace rx::monitor {

Journal::Journal(QObject* parent) : QObject(parent)
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(kFlushMs);
    connect(&m_flush, &QTimer::timeout, this, &Journal::flush);
}

bool Journal::open(const QString& path, QString* why)
{
    close();
    if (!openForAppend(m_file, path, why))
        return false;
    const QString heading =
        QStringLiteral("# 通讯监视日志，开始于 %1\n%2\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), headerLine(Format::Text));
    if (m_file.write(heading.toUtf8()) < 0 || !m_file.flush()) {
        *why = m_file.errorString();
        m_file.close();
        return false;
    }
    return true;
}

void Journal::close()
{
    m_flush.stop();
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
}

void Journal::write(const TrafficLine& line, const TimeBase& time)
{
    if (!m_file.isOpen())
        return;
    if (m_file.write((formatLine(line, time, Format::Text) + QLatin1Char('\n')).toUtf8()) < 0) {
        fail();
        return;
    }
    // A running timer is not restarted: lines coming less than 500 ms apart would keep putting the
    // flush off.
    if (!m_flush.isActive())
        m_flush.start();
}

void Journal::flush()
{
    if (m_file.isOpen() && !m_file.flush())
        fail();
}

void Journal::fail()
{
    // Taken before close(), which clears the device's error text.
    const QString why = m_file.errorString();
    m_flush.stop();
    m_file.close();
    emit failed(why);
}

bool saveLines(const QString& path, Format format, const Capture& capture, double fromMs, double toMs,
               const Filter& filter, QString* why)
{
    QByteArray out;
    if (format == Format::Csv)
        out += kUtf8Bom;
    out += (headerLine(format) + QLatin1Char('\n')).toUtf8();
    const TimeBase& time = capture.time();
    for (quint64 s = capture.firstSeq(); s < capture.endSeq(); ++s) {
        const TrafficLine& l = capture.line(s);
        const double ms = time.ms(l.ns);
        if (ms < fromMs || ms > toMs || !filter.passes(l))
            continue;
        out += (formatLine(l, time, format) + QLatin1Char('\n')).toUtf8();
    }
    return writeFileSafely(path, out, why);
}

} // namespace rx::monitor
