#pragma once
#include <array>

#include "testwin/testframe.h"

class QLabel;
class QPlainTextEdit;

namespace rx {

// The switch-input window (D905): the eight input states, with polling stopped and restarted
// by a button. States that no good reply has confirmed for a second are shown grey: the link
// may be dead, the inputs not unchanged.
class DiagnostMD : public TestFrame {
    Q_OBJECT
public:
    DiagnostMD(TestHost& host, std::uint8_t address);
    static FrameDescription description();

    // Controls of this window (Command2 is the frame's member: here the polling switch).
    // Null while closed.
    std::array<QLabel*, 8> LabKGL1{};       // the state of input k + 1
    QCheckBox* CheSC = nullptr;             // hidden: while ticked the poll reads 0x0000
    QPushButton* CmdTsgc = nullptr;         // hidden and disabled
    QPlainTextEdit* Text1 = nullptr;        // the procedure box; this window has no range box

    // The state labels are grey: no good reply for a second.
    bool statesStale() const { return m_stale; }

protected:
    void buildExtras(QWidget* canvas) override;
    void loadExtras() override;
    void showExtras(const TickView& view) override;
    std::uint16_t pollRegister() const override;
    void closeEvent(QCloseEvent* e) override;

private:
    void pollingSwitch();
    void staleCheck();
    void setStale(bool stale);
    void paintStates();

    QTimer* m_staleTimer = nullptr;
    qint64 m_lastGoodNs = 0;
    bool m_stale = false;
};

} // namespace rx
