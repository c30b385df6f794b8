#pragma once
#include "link/benchdialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rx {

// The scan-range dialog. OK with a valid range closes it and asks for the scan.
class frmSearch : public BenchDialog {
    Q_OBJECT
public:
    explicit frmSearch(DialogHost& host);

    QLabel* Label2[4] = {};
    QLineEdit* Text1;   // last address
    QLineEdit* Text2;   // first address
    QCheckBox* CheFast; // "快速搜索": the fast scan, off at every opening
    QLineEdit* Text3;   // its turnaround margin in ms, enabled with it
    QPushButton* OK;
    QPushButton* Cancel;

signals:
    // The range to scan, first to last; a fast scan's time limit per address, 0 for the normal scan.
    void scanRequested(int first, int last, int fastLimitMs);

private:
    void ok();
};

} // namespace rx
