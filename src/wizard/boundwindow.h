#pragma once
#include <QObject>

#include "calrun/engine.h"
#include "testwin/testhost.h"
#include "testwin/testwindow.h"
#include "testwin/view.h"

namespace rx::wizard {

// The test window as the wizard sees it: who it is and the port it polls through, the view of
// every tick once it is shown, and its own command path for the rated-value calibration.
class BoundWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // On the single-channel window the one range is the current's (in currentRange) when the
    // window measures a current.
    virtual WindowIdentity identity() const = 0;
    virtual PortInfo port() const = 0;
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
