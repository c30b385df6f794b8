#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include "discovery/discovery.h"

namespace rx {

class Line;
class LineTimer;

// The address scan on the line, without a window: one probe per tick of its timer (100 ms)
// over first..last, each the scan's read of registers 0x0020..0x0022, or a fast pass.
//
// With a fast limit (fastLimitMs > 0) each address gets that limit and the next probe follows
// as soon as the previous one has ended, without waiting for a tick; each probe is a job of its
// own, so other windows go on polling in between. After the last address the scan listens out
// the late replies, then a second pass asks again, with the normal limit, every address whose
// reply began but was not its answer or whose reply may have come late (SecondPass).
//
// The port is the caller's to open before start(). A port lost mid-scan ends the scan as stop()
// does.
class Scanner : public QObject {
    Q_OBJECT
public:
    enum class Pass { Normal, Fast, Second };

    Scanner(Line& line, int first, int last, int fastLimitMs = 0, QObject* parent = nullptr);
    ~Scanner() override;

    void start();
    // Ends the scan: a probe whose reply is awaited completes first (a module that answers it
    // is still found), then finished(true). No further address is probed.
    void stop();
    // Ends the scan at once and says nothing more: what is in flight is not looked at.
    void abandon();

    // The normal pass's timer (the scan window's Timer1).
    LineTimer* timer() const { return m_timer; }
    Pass pass() const { return m_pass; }
    bool found() const { return m_found; }
    bool ended() const { return m_ended; }

    // How far the pass under way is: value within minimum..maximum, the addresses it has left
    // and the time an address takes (measured, or a silent address's until one is measured).
    struct Progress {
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        int left = 0;
        double secondsPerAddress = 0;
    };
    Progress progress() const;

signals:
    // A probe of the address goes out.
    void probing(int address);
    // A module answered at an address with its model code.
    void moduleFound(int address, const QString& model);
    // After each probe and when the second pass starts.
    void progressed();
    // The scan ended: at the end of the range (stopped false) or by stop().
    void finished(bool stopped);

private:
    void probe(int address, int timeLimitMs);
    void probed(const QByteArray& reply);
    void postProbe();
    void listen();
    void startSecondPass();
    void finish(bool stopped);
    int probedAddress() const;

    Line& m_line;
    LineTimer* m_timer;
    const int m_first;
    const int m_last;
    Pass m_pass;
    const int m_fastLimitMs;
    SecondPass m_second;
    QList<int> m_again; // the second pass's addresses
    int m_againAt = 0;
    int m_next = 0;
    bool m_found = false;
    bool m_probing = false;
    bool m_stopRequested = false;
    bool m_ended = false;
    QElapsedTimer m_elapsed;
    int m_probed = 0;
};

} // namespace rx
