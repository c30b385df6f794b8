/*
 * Feeds the views and command outcomes of one window to a recorder and, while one exists, to a
 * trend window. Views pass through viewShown, which drops what neither can use and stamps the rest
 * once for both; commands go to the recorder alone. The heading is asked for anew at each start of
 * a record and each making of a trend window.
 */
#include "recordui/readingtools.h"

#include <QWidget>
#include <algorithm>

#include "link/modulestate.h"
#include "recordui/recorder.h"
#include "recordui/trendwindow.h"

namespace rx::record {

bool checkedView(const TickView& view)
{
    return std::any_of(view.judged.begin(), view.judged.end(), [](const auto& j) { return j.has_value(); });
}

ReadingTools::ReadingTools(Line& line, MessageBoxes& messages, QWidget* window, std::function<Heading()> heading,
                           std::function<void(TrendWindow&)> made)
    : QObject(window), m_line(line), m_messages(messages), m_window(window), m_heading(std::move(heading)),
      m_made(std::move(made)), m_recorder(new Recorder(line, messages, this))
{
    connect(m_recorder, &Recorder::recordingChanged, this, &ReadingTools::recordingChanged);
}

ReadingTools::~ReadingTools()
{
    // The guarded pointer is null once the trend window is gone, so one already destroyed is not
    // deleted twice.
    if (m_trendWindow)
        delete m_trendWindow.data();
}

bool ReadingTools::recording() const { return m_recorder->recording(); }

void ReadingTools::setRecording(bool on)
{
    if (on)
        m_recorder->start(m_window, m_heading());
    else
        m_recorder->stop();
}

void ReadingTools::openTrend()
{
    if (!m_trendWindow) {
        const Heading h = m_heading();
        const QString title = QStringLiteral("趋势 - %1 地址：%2").arg(h.caption, rowText(h.address));
        // The address is padded to three digits: model X at address 7 gives X_007.
        const QString stem = QStringLiteral("%1_%2").arg(h.model).arg(h.address, 3, 10, QLatin1Char('0'));
        m_trendWindow = new TrendWindow(m_line, m_messages, title, stem, h.readings);
        if (m_made)
            m_made(*m_trendWindow);
    }
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void ReadingTools::viewShown(const TickView& view)
{
    if (!view.complete || (!m_recorder->recording() && !m_trendWindow))
        return;
    // One look at the clock serves both, so a poll bears the same time in the record and the
    // trend.
    const QDateTime now = QDateTime::currentDateTime();
    const bool checked = checkedView(view);
    m_recorder->poll({now, view, checked});
    if (m_trendWindow)
        m_trendWindow->add(now, view, checked);
}

void ReadingTools::commandShown(const ShownCommand& command) { m_recorder->command(command); }

void ReadingTools::windowClosed()
{
    m_recorder->stop();
    if (m_trendWindow)
        m_trendWindow->close();
}

} // namespace rx::record
