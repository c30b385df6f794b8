#pragma once
#include <array>

#include "testwin/testwindow.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace rx {

// The switch-input window: the eight input states, with polling stopped and restarted by a
// button, the clock beside them (its buttons there but doing nothing). States that no good
// reply has confirmed for a second are shown grey: the link may be dead, the inputs not
// unchanged. A window of its own on the test windows' polling, clock and decode.
class DiagnostMD : public TestWindow {
    Q_OBJECT
public:
    DiagnostMD(TestHost& host, std::uint8_t address);

    struct Controls : WindowControls {
        std::array<QLabel*, 8> LabKGL1{}; // the state of input k + 1
        QPushButton* Command2 = nullptr;  // the polling switch
        QCheckBox* CheSC = nullptr;       // hidden: while ticked the poll reads 0x0000
        QPushButton* CmdTsgc = nullptr;   // hidden and disabled
        QPlainTextEdit* Text1 = nullptr;  // the procedure box
        QTimer* staleTimer = nullptr;
    };
    // The controls while the window is open; all null while it is closed.
    const Controls& ui() const { return m_ui; }

    // The state labels are grey: no good reply for a second.
    bool statesStale() const { return m_stale; }

protected:
    WindowControls& controls() override { return m_ui; }
    const WindowControls& controls() const override { return m_ui; }
    void buildControls() override;
    void loadControls() override;
    void closing() override;
    void dropControls() override { m_ui = {}; }
    void showView(const TickView& view) override;
    std::uint16_t pollRegister() const override;

private:
    void pollingSwitch();
    void staleCheck();
    void setStale(bool stale);
    void paintStates();

    Controls m_ui;
    qint64 m_lastGoodNs = 0;
    bool m_stale = false;
};

} // namespace rx
