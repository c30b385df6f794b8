#pragma once
#include <QList>
#include <functional>

#include "discovery/discovery.h"
#include "link/benchdialog.h"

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
    // The module of a model at an address; 'listed': the addresses of the module list's rows,
    // in order.
    frmConfig(DialogHost& host, int address, const QString& model, QList<int> listed);

    QLabel* Label2;   // model name
    QLineEdit* Text1; // address, decimal
    UpDown* UpDown1;
    QComboBox* Cbospeed;
    QPushButton* Command1; // OK
    QPushButton* Command2; // Cancel

signals:
    // The module now answers at its new address.
    void moduleReaddressed(int from, int to);

protected:
    // While the frame is on the wire the dialog stays: the configuration then finishes as
    // it does without Cancel.
    void closeEvent(QCloseEvent* e) override;

private:
    struct Change {
        int present;
        int address;
        int speedCode;
        int portSpeedCode; // the code of the speed the module answers at; 0 when it has none
    };
    void ok();
    // Whether the operator goes ahead with a change that may strand the module or collide.
    bool confirmed(const Change& c);
    void write(const Change& c);
    // The scan's read at an address; whether this module gave the answer.
    void ask(int address, std::function<void(bool answered)> then);
    void finish(const Change& c, ConfigOutcome outcome);

    const QList<int> m_listed;
    const QString m_model;
    int m_presentAddress; // where the frame goes, fixed when the dialog loaded
    bool m_writing = false;
};

} // namespace rx
