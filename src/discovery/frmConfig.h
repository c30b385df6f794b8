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
    // While the frame is on the wire the dialog stays: the configuration then finishes as
    // it does without Cancel.
    void closeEvent(QCloseEvent* e) override;

private:
    void ok();
    void written(bool confirmed);
    QString m_presentAddress; // where the frame goes, fixed when the dialog loaded
    bool m_writing = false;
};

} // namespace rx
