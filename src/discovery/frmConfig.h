#pragma once
#include "app/benchdialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rx {

class UpDown;

// Gives the selected module a new address and speed code (register 0x0020).
class frmConfig : public BenchDialog {
    Q_OBJECT
public:
    explicit frmConfig(Bench& bench);

    QLabel* Label2;      // model name
    QLineEdit* Text1;    // address, decimal
    UpDown* UpDown1;
    QComboBox* Cbospeed;
    QPushButton* Command1; // OK
    QPushButton* Command2; // Cancel

protected:
    void closed() override;

private:
    void ok();
    QString m_presentAddress; // where the frame goes, fixed when the dialog loaded
};

} // namespace rx
