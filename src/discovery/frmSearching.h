#pragma once
#include <QElapsedTimer>
#include <QList>

#include "discovery/discovery.h"
#include "link/benchdialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace rx {

class LineTimer;

// The scan window: one probe per tick of Timer1 over ScanStart..ScanEnd.
//
// With a fast limit (fastLimitMs > 0) the scan runs as a fast pass instead: each address gets
// that limit and the next probe follows as soon as the previous one has ended, without waiting
// for a tick; each probe is a job of its own, so other windows go on polling in between. After
// the last address the scan listens out the late replies, then a second pass asks again, with
// the normal limit, every address whose reply began but was not its answer or whose reply may
// have come late (SecondPass).
class frmSearching : public BenchDialog {
    Q_OBJECT
public:
    frmSearching(DialogHost& host, int first, int last, int fastLimitMs = 0);

    QLabel* Label1;
    QLabel* Label3;        // the address being probed
    QPushButton* Command1; // Stop
    QProgressBar* Progress;
    QLabel* TimeLeft;
    LineTimer* Timer1;

    // Esc does not end a scan: it ends at its last address or by Stop.
    void reject() override {}

signals:
    // A module answered at an address with its model code.
    void moduleFound(int address, const QString& model);

protected:
    void showEvent(QShowEvent* e) override;
    void closing() override;

private:
    enum class Pass { Normal, Fast, Second };

    void tick();
    void probe(int address, int timeLimitMs);
    void probed(const QByteArray& reply);
    void postProbe();
    void fastProbe();
    void listen();
    void startSecondPass();
    void endOfRange();
    void stop();
    void finishStop();
    void updateProgress();
    int probedAddress() const;

    const int m_first;
    const int m_last;
    Pass m_pass = Pass::Normal;
    int m_fastLimitMs = 0;
    SecondPass m_second;
    QList<int> m_again; // the second pass's addresses
    int m_againAt = 0;
    int m_next = 0;
    bool m_found = false;
    bool m_probing = false;
    bool m_stopRequested = false;
    bool m_loaded = false;
    bool m_ended = false;
    QElapsedTimer m_elapsed;
    int m_probed = 0;
};

} // namespace rx
