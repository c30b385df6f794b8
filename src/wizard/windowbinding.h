#pragma once
#include <QPointer>

#include "calrun/engine.h"
#include "testwin/testhost.h"
#include "testwin/testwindow.h"
#include "wizard/boundwindow.h"

namespace rx::wizard {

// A test window bound to its wizard through the window's own hooks: its identity and the
// host's port, each view as the window has shown it, its closing; on a frame with the
// rated-value calibration, that calibration through the window's command path (the command
// box takes the code, the frame goes out as the window's Comfzjz exchange, the reply shows in
// Text4 and Labfhzj); and its automatic check, ticked as the technician ticks it while a run
// holds it. It is a child of the window.
class WindowBinding final : public BoundWindow, public calrun::Calibrator {
    Q_OBJECT
public:
    WindowBinding(TestWindow& window, const TestHost& host);

    TestWindow* window() const { return m_window; }

    WindowIdentity identity() const override;
    PortInfo port() const override { return m_host.portInfo(); }
    calrun::Calibrator* calibrator() override;
    void holdCheck(bool hold) override;
    void send(const CalibrationSend& send, Done done) override;

private:
    QPointer<TestWindow> m_window;
    const TestHost& m_host;
    bool m_ticked = false; // the run ticked the check; it unticks it again
};

} // namespace rx::wizard
