#pragma once
#include "app/benchdialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rx {

// The scan-range dialog.
class frmSearch : public BenchDialog {
    Q_OBJECT
public:
    explicit frmSearch(Bench& bench);

    QLabel* Label2[4] = {};
    QLineEdit* Text1; // last address
    QLineEdit* Text2; // first address
    QCheckBox* CheFast; // "快速搜索": the fast scan, off at every opening
    QLineEdit* Text3;   // its turnaround margin in ms, enabled with it
    QPushButton* OK;
    QPushButton* Cancel;

protected:
    void closed() override;

private:
    void ok();
};

} // namespace rx
