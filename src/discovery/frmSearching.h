#pragma once
#include "link/benchdialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace rx {

class LineTimer;
class Scanner;

// The scan window: the scan of ScanStart..ScanEnd (Scanner), one probe per tick of Timer1, or
// the fast pass and its second pass, with the address being probed, the progress and the time
// left; at the end, or on Stop, a message when nothing was found.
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
    void finished(bool stopped);
    void updateProgress();

    Scanner* m_scanner;
    bool m_loaded = false;
};

} // namespace rx
