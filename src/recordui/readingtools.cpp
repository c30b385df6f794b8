#include "recordui/readingtools.h"

#include <QAction>
#include <QSignalBlocker>
#include <QWidget>

#include "recordui/recorder.h"
#include "recordui/trendwindow.h"

namespace rx::record {

ReadingTools::ReadingTools(Line& line, MessageBoxes& messages, QWidget* window, std::function<Heading()> heading)
    : QObject(window), m_line(line), m_messages(messages), m_window(window), m_heading(std::move(heading)),
      m_record(new QAction(QStringLiteral("记录"), this)), m_trend(new QAction(QStringLiteral("趋势"), this)),
      m_recorder(new Recorder(line, messages, this))
{
    m_record->setObjectName(QStringLiteral("actRecord"));
    m_record->setCheckable(true);
    m_trend->setObjectName(QStringLiteral("actTrend"));
    connect(m_record, &QAction::toggled, this, &ReadingTools::recordToggled);
    connect(m_trend, &QAction::triggered, this, &ReadingTools::openTrend);
    // The box shows whether the window records: ticked once the file is there, unticked when
    // the record ends, however it ends.
    connect(m_recorder, &Recorder::recordingChanged, this, [this](bool on) {
        const QSignalBlocker quiet(m_record);
        m_record->setChecked(on);
    });
}

ReadingTools::~ReadingTools()
{
    if (m_trendWindow)
        delete m_trendWindow.data();
}

void ReadingTools::recordToggled(bool on)
{
    if (!on) {
        m_recorder->stop();
        return;
    }
    {
        // Ticked only once a file records.
        const QSignalBlocker quiet(m_record);
        m_record->setChecked(false);
    }
    m_recorder->start(m_window, m_heading());
}

void ReadingTools::openTrend()
{
    if (!m_trendWindow) {
        const Heading h = m_heading();
        const QString title = QStringLiteral("趋势 - %1 地址 %2").arg(h.caption).arg(h.address);
        const QString stem = QStringLiteral("%1_%2").arg(h.model).arg(h.address, 3, 10, QLatin1Char('0'));
        m_trendWindow = new TrendWindow(m_line, m_messages, title, stem, h.readings);
    }
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void ReadingTools::viewShown(const TickView& view, bool autoCheck)
{
    if (!view.complete || (!m_recorder->recording() && !m_trendWindow))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    m_recorder->poll({now, view, autoCheck});
    if (m_trendWindow)
        m_trendWindow->add(now, view, autoCheck);
}

void ReadingTools::commandShown(const ShownCommand& command) { m_recorder->command(command); }

void ReadingTools::windowClosed()
{
    m_recorder->stop();
    if (m_trendWindow)
        m_trendWindow->close();
}

} // namespace rx::record
