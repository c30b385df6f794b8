/*
 * Sets up a VirtualLine in the caller's thread, then moves it to its own thread, where post()
 * queues work for it and where it is deleted at the end.
 */
#include "sim/linethread.h"

#include "sim/virtualline.h"

namespace rx::sim {

LineThread::LineThread() { m_thread.setObjectName(QStringLiteral("virtual line")); }

LineThread::~LineThread()
{
    if (m_thread.isRunning()) {
        // The line is deleted in its own thread when the thread finishes.
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_line;
    }
}

bool LineThread::start(const std::function<void(VirtualLine&)>& setup, QString* why)
{
    // A second start succeeds without running its setup.
    if (m_line)
        return true;
    auto* line = new VirtualLine;
    if (!line->openPty(why)) {
        delete line;
        return false;
    }
    if (setup)
        setup(*line);
    m_path = line->slavePath();
    m_line = line;
    // Must follow setup, which touches the line directly from the calling thread.
    line->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, line, &QObject::deleteLater);
    m_thread.start();
    return true;
}

void LineThread::post(std::function<void(VirtualLine&)> f)
{
    // Before a successful start, f is dropped silently.
    if (m_line)
        QMetaObject::invokeMethod(m_line, [line = m_line, f = std::move(f)] { f(*line); });
}

} // namespace rx::sim
