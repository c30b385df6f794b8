#pragma once
#include "app/benchdialog.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace rx {

// The serial settings dialog. It loads from the port's own settings text and applies a change
// in a fixed order, showing each refusal and staying open.
class frmProper : public BenchDialog {
    Q_OBJECT
public:
    explicit frmProper(Bench& bench);

    QComboBox* cboPort;
    QComboBox* cboSpeed;
    QComboBox* cboDataBits;
    QComboBox* cboParity;
    QComboBox* cboStopBits;
    QRadioButton* optFlow[4];
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void load();
    void ok();
    void refuse(const QString& why);

    int m_flow = 0;
};

} // namespace rx
