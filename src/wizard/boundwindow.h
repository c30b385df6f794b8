#pragma once
#include <QObject>
#include <QString>

#include "calrun/engine.h"
#include "testwin/view.h"

namespace rx::wizard {

// Who the test window a wizard is bound to is: its kind and caption, the module it polls, the
// ranges typed into it, its polling period and the port's settings.
struct WindowIdentity {
    WindowId window = WindowId::Diagnost24;
    QString caption;        // the window's caption
    QString model;          // the module's model code ("W247")
    int address = 0;
    QString addressText;    // the module's row text, as the window's address label shows it
    QString voltageRange;   // volts at 100 %, as typed; empty where the window has no such range
    QString currentRange;   // amperes at 100 %; the one range of a current channel goes here
    int pollingMs = 0;
    int baud = 0;
    QString portSettings;   // "9600,n,8,1"
};

// The test window as the wizard sees it: its identity, the view of every tick once it is
// shown, and its own command path for the rated-value calibration.
class BoundWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual WindowIdentity identity() const = 0;
    // The window's command path for the rated-value calibration; null where it has none.
    virtual calrun::Calibrator* calibrator() = 0;
    // While a run holds it, the window's automatic check is on, so that every view carries the
    // window's judgements; released, the check is as the technician had it.
    virtual void holdCheck(bool hold) = 0;

signals:
    void viewShown(const rx::TickView& view);
    // The window was closed: no more views come.
    void closed();
};

} // namespace rx::wizard
