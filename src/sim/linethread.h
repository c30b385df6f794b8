#pragma once
#include <QString>
#include <QThread>
#include <functional>

namespace rx::sim {

class VirtualLine;

// A virtual line on a pseudo-terminal, served by a thread of its own, so that a bench in the
// same process talks to it as to a separate device. Destroying it hangs up the line and ends
// the thread; close the bench's port first where possible.
class LineThread {
public:
    LineThread();
    ~LineThread();
    LineThread(const LineThread&) = delete;
    LineThread& operator=(const LineThread&) = delete;

    // Opens the pseudo-terminal, lets 'setup' add modules and settings, then starts serving.
    bool start(const std::function<void(VirtualLine&)>& setup, QString* why);
    QString slavePath() const { return m_path; }
    // Runs 'f' on the line in its thread, later.
    void post(std::function<void(VirtualLine&)> f);
    // For queued connections to the line's signals.
    VirtualLine* line() const { return m_line; }

private:
    QThread m_thread;
    VirtualLine* m_line = nullptr;
    QString m_path;
};

} // namespace rx::sim
