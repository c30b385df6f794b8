#pragma once
#include <QElapsedTimer>

#include "app/benchdialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace rx {

class LineTimer;

// The scan window: one probe per tick of Timer1 over ScanStart..ScanEnd.
class frmSearching : public BenchDialog {
    Q_OBJECT
public:
    explicit frmSearching(Bench& bench);

    QLabel* Label1;
    QLabel* Label3;       // the address being probed
    QPushButton* Command1; // Stop
    QProgressBar* Progress;
    QLabel* TimeLeft;
    LineTimer* Timer1;

    // Esc does not end a scan: it ends at its last address or by Stop.
    void reject() override {}

protected:
    void showEvent(QShowEvent* e) override;
    void closed() override;

private:
    void tick();
    void probed(const QByteArray& reply);
    void stop();
    void finishStop();
    void updateProgress();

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
