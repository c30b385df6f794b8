#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "testwin/calibration.h"
#include "testwin/framelayout.h"
#include "testwin/testwindow.h"

class QLineEdit;

namespace rx {

// The frame most test windows stand on: its controls as the window's description lays them
// out (framelayout.h), the operator's state machine over them (mode, clock, hide/show, code
// buttons) and its traffic on the line (the polling tick and its view, the debug commands and
// the energy clear).
class TestFrame : public TestWindow {
    Q_OBJECT
public:
    TestFrame(TestHost& host, WindowDescription description, std::uint8_t address);
    ~TestFrame() override;

    // The controls while the window is open; all null while it is closed.
    const FrameControls& ui() const { return m_ui; }

    void bindTo(std::uint8_t address) override;

    // After an energy clear: the text line owed to the module cleared. It goes after that
    // module's next complete reply and is dropped once the window polls another module.
    bool EnergyClearPending = false;
    std::uint8_t EnergyClearAddress = 0;

    TickInput input(const QByteArray& reply) const override;

    // The rated-value calibration of a code the window lists, through the window's own command
    // path but without its prompts: the command box takes the code and the frame goes out as
    // the exchange of the window's Comfzjz row, its reply shown in Text4 and Labfhzj. 'done' is
    // called once, with what was sent and what came back, or with an error when nothing could
    // be sent (no such code or command here, another module's frame, the window closed).
    using Done = std::function<void(const CommandExchange&)>;
    void calibrate(const CalibrationSend& send, Done done);

    // A box's text in red or black.
    static void setRed(QLineEdit* box, bool red);
    // A box's text; an unchanged text is left alone, so nothing is laid out again.
    static void setBoxText(QLineEdit* box, const QString& text);
    static bool isRed(const QLineEdit* box);

protected:
    // What a single window makes of its own at every opening, once the frame's controls stand
    // (dropped with them at closing).
    virtual void buildOwn(FrameControls& ui);

    WindowControls& controls() override { return m_ui; }
    const WindowControls& controls() const override { return m_ui; }
    void buildControls() override;
    void loadControls() override;
    void dropControls() override;
    void stripTools(QToolBar& strip) override;
    void beforePoll() override;
    void showView(const TickView& view) override;
    void afterView(const TickView& view, std::uint8_t polled) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void connectControls();
    void sendPendingTextLine(std::uint8_t polled);
    // The texts of Text3(0)..Text3(14) as the operator sees them. Commands take their readings
    // from here.
    QStringList shownReadings() const;

    void readingModeEntry();
    void debugModeEntry();
    void hideShow();
    void codeButton(const CodeButton& b);
    void com40();
    void autoCheckSwitch();
    void enableAutoCheck(bool on);
    void ownChoice(const Choice& choice);

    // A calibration command: its decisions and prompts first, while the line carries on,
    // then the exchange as a job on the line.
    void command(Command c);
    void send(const CommandRow& row, const QByteArray& frame, Done done = {});
    // The energy clear: asked first, once the line's job in progress has ended; sent on Yes.
    void askEnergyClear();
    void energyClear();
    CommandExchange shown(const CommandRow& row, const QByteArray& frame, const QByteArray& reply);

    FrameControls m_ui;
    // Which reading boxes show their text in red, as the frame last set them.
    std::array<bool, kMaxBoxes> m_red{};
    // Calibrations asked for from outside whose reply has not come yet: told at closing.
    struct Pending {
        int id;
        Command command;
        QByteArray frame;
        bool sent;
        Done done;
    };
    std::vector<Pending> m_pending;
    int m_nextPending = 0;
};

} // namespace rx
