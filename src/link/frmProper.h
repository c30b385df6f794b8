#pragma once
#include "link/benchdialog.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace rx {

// The serial settings dialog. It loads from the port's own settings text and applies a change
// in a fixed order, showing each refusal and staying open; a change applied is written to the
// settings store, with the echo setting given.
class frmProper : public BenchDialog {
    Q_OBJECT
public:
    frmProper(DialogHost& host, SettingsStore& store, bool echoOn);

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
    // Com1..Com4, then the serial ports the system lists besides, each entry's data its port number.
    void fillPorts();
    void ok();
    void refuse(const QString& why);

    SettingsStore& m_store;
    const bool m_echoOn;
    int m_flow = 0;
};

} // namespace rx
