#pragma once
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "testwin/calibration.h"
#include "testwin/testhost.h"
#include "testwin/view.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace rx {

class LineTimer;

// A test window is a description of the sections of the frame it has, plus the decode of its
// polling tick. The sections, top to bottom: readouts with the range boxes and the energy
// clear beside them, the unit line, the automatic check with its test-point frames, then the
// debug band (mode switch, clock, calibration buttons, reply display, command box and command
// set). Positions are twips on the window's canvas.

// A reading box Text3(index) with its label, at a cell of the readout grid.
// A cell at left < 0 takes its place in the grid; one with a position of its own stands there.
struct Readout {
    int index;
    const char* label;
    QColor labelColour = {};        // invalid: the default text colour
    const char* labelName = nullptr; // object name of the label, where the window names it
    int left = -1, top = -1;
    int labelWidth = 0, boxWidth = 0; // 0: the section's
};

struct ReadoutSection {
    std::vector<Readout> cells;   // laid out row by row
    int columns = 2;
    int rowPitch = 420;
    int labelWidth = 1100;
    int boxWidth = 1300;
    QStringList unitLine;         // flowed below the readouts
};

// Range box Text1 or Text2 with its caption and unit label.
struct RangeBox {
    int box;             // 1: Text1, 2: Text2
    const char* label;   // "电压量程:"
    const char* unit;    // "V"
    const char* labelName = nullptr;  // object names, where the window names them
    const char* unitName = nullptr;
};

// The automatic-check switch CheAutodata, Text5 and the three test-point frames.
struct CheckSection {
    bool present = true;
    bool volt = true, current = true, phase = true;  // which frames CheAutodata enables
    QStringList voltEntries;                          // empty: the power windows' entries
    bool cheAutodataVisible = true;
    bool cheAutodataDisabled = false;                 // design-disabled
    bool onlyItsFrames = false;                       // the frames it does not enable are not made
    // The section starts under the unit line instead of beside it, so that a window whose
    // client area ends with the unit line leaves it out of view.
    bool belowUnitLine = false;
};

// The mode frame with Option2 (reading) and Option1 (debug).
struct ModeSection {
    bool present = true;
    bool option1Disabled = false;  // design-disabled: disabled at load, enabled by nothing
    bool option2Disabled = false;
    bool frameDisabled = false;
    // Debug entry enables FraOrder and reading entry disables it; otherwise debug entry
    // disables it and reading entry leaves it alone.
    bool fraOrderFollowsDebug = false;
};

// What a debug code button does to the two calibration buttons.
enum class Switch { Keep, Enable, Disable };

struct CodeButton {
    const char* name;      // object name, e.g. "Com54"
    const char* caption;   // "Ua"
    const char* tooltip;   // "A相电压命令"
    const char* code;      // written into the command box; null: the text stays
    Switch comfzjz;
    Switch phaseAngle;
    bool insideFraOrder = false;  // a child of FraOrder: enabled and disabled with it
};

// A calibration button of the debug frame and the command it sends.
struct CalibrationButton {
    Command command;
    const char* caption;
};

struct DebugBand {
    bool present = true;
    std::vector<CalibrationButton> buttons;  // Comajfw ("产品复位", no action) always follows
    std::vector<CodeButton> codeButtons;
    bool codesNeedDebugMode = true;
    QString commandBoxDefault;
    const char* commandBoxLabel = "命令发送框：";
    const char* com40Caption = "40 00 00";
    bool hasCommand6 = true;
    int columnLeft = 4700;  // the column of the reply display, the command box and the command set
};

// The calibration buttons of the power windows.
std::vector<CalibrationButton> powerCalibrationButtons();

struct FrameDescription {
    WindowId id = WindowId::Diagnost24;
    const char* caption = "";
    int registers = 0;                  // polled from pollRegister
    std::uint16_t pollRegister = 0x0010;
    TickView (*decode)(const TickInput&) = nullptr;

    int timer1Ms = 200;
    int clientWidth = 0;                // twips
    int clientHeight = 0;
    bool resizable = false;             // else a fixed border without minimise and maximise buttons
    bool centred = true;
    int outerHeightAtLoad = 0;          // twips; 0 keeps the designed client area

    ReadoutSection readouts;
    std::vector<RangeBox> ranges{{1, "电压量程:", "V"}, {2, "电流量程:", "A"}};
    int rangeLeft = -1;                 // the range column; < 0: right of the readouts
    bool energyClear = false;           // Command4 "电量清零"; polling goes on after it
    bool hideShow = true;               // the hide/show button
    const char* hideShowName = "Command5";
    bool hideShowDisabled = false;
    CheckSection check;
    ModeSection mode;
    bool clockInert = false;            // Command1, Command3 and Check1 there but doing nothing
    QPoint clockAt{-1, -1};             // the clock frame; < 0: beside the mode frame
    QPoint addressAt{-1, -1};           // the address label; < 0: under the range column
    DebugBand debug;
};

// The frame every test window stands on. The window object lives for the whole run. Its
// controls are made anew at every opening, with their initial values; the window state below
// keeps its values across closing and reopening.
//
// A window is bound to the module it was opened for: every frame it sends (polls, calibration
// commands, the energy clear and its text line) goes to that address, whatever row the main
// window has selected since. A configuration that moves the module rebinds the window.
class TestFrame : public QWidget {
    Q_OBJECT
public:
    TestFrame(TestHost& host, FrameDescription description, std::uint8_t address);
    ~TestFrame() override;

    // The module this window talks to, and its row text in the address label.
    std::uint8_t address() const { return m_address; }
    void bindTo(std::uint8_t address);

    // Window state, kept across openings.
    std::int16_t ElapsedHours = 0;
    std::int16_t ElapsedMinutes = 0;
    std::int16_t ElapsedSeconds = 0;
    QByteArray LastReplyData;
    // After an energy clear: the text line owed to the module cleared. It goes after that
    // module's next complete reply and is dropped once the window polls another module.
    bool EnergyClearPending = false;
    std::uint8_t EnergyClearAddress = 0;

    // Controls, rebuilt at every opening; null where the window has none.
    QWidget* Canvas = nullptr;
    LineTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QLabel* Label20 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLineEdit* Text6 = nullptr;
    QGroupBox* ModeFrame = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QCheckBox* CheAutodata = nullptr;
    QGroupBox* Fraline = nullptr;
    QGroupBox* Fravolt = nullptr;
    QGroupBox* Fraphase = nullptr;
    QComboBox* ComCurren = nullptr;
    QComboBox* ComVolt = nullptr;
    QComboBox* Comphase = nullptr;
    QPlainTextEdit* Text5 = nullptr;
    QPushButton* Command5 = nullptr;   // the hide/show button, whatever its name on the window
    QLineEdit* checkoutsendtxt = nullptr;
    QGroupBox* FraOrder = nullptr;
    QPushButton* Com40 = nullptr;
    QPlainTextEdit* Text4 = nullptr;
    QLabel* Labfhzj = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command6 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3[kMaxBoxes] = {};
    QPushButton* comi = nullptr;
    QPushButton* Comv = nullptr;
    QPushButton* comzbzj = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Comfzjz = nullptr;
    QPushButton* ComPhaseAngle = nullptr;
    QPushButton* Comajfw = nullptr;
    QPushButton* Command4 = nullptr;   // energy clear
    QLabel* LabAddress = nullptr;      // "地址：005(05H)": the module polled
    std::vector<QPushButton*> codeButtons;

    // What a polling tick reads of the window for a reply, and the view the window's decode
    // makes of it: the tick's own steps, for whoever checks what the window shows.
    TickInput input(const QByteArray& reply) const;
    TickView decode(const TickInput& in) const { return m_desc.decode(in); }

    // A box's text in red or black.
    static void setRed(QLineEdit* box, bool red);
    // A box's text; an unchanged text is left alone, so nothing is laid out again.
    static void setBoxText(QLineEdit* box, const QString& text);
    static bool isRed(const QLineEdit* box);

protected:
    const FrameDescription& description() const { return m_desc; }
    TestHost& host() { return m_host; }

    // Hooks of single windows: controls of their own, made at every opening after the
    // sections (and dropped with the canvas at closing); what they add to the tick's input;
    // what they do with its view once the frame has shown it.
    virtual void buildExtras(QWidget* canvas);
    virtual void loadExtras();
    virtual void readExtras(TickInput& in) const;
    virtual void showExtras(const TickView& view);
    // The register a tick polls (a window may switch it).
    virtual std::uint16_t pollRegister() const { return m_desc.pollRegister; }

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // One builder per section; each returns the bottom of what it laid out.
    int buildReadouts(QWidget* c);
    int buildRangeColumn(QWidget* c, int left);
    int buildUnitLine(QWidget* c, int top);
    void buildCheck(QWidget* c, int top);
    void buildMode(QWidget* c, int top);
    void buildClock(QWidget* c, int left, int top);
    void buildDebugBand(QWidget* c, int top);
    void buildAddressLabel(QWidget* c, QPoint at);
    void build();
    void load();

    void tick();
    void showView(const TickView& view);
    void clearReadings();
    void sendPendingTextLine(std::uint8_t polled);
    // The texts of Text3(0)..Text3(14) as the operator sees them: a box's text, or while a tick
    // holds the boxes' painting over its exchange, what it showed before. Commands take their
    // readings from here.
    QStringList shownReadings() const;

    void readingModeEntry();
    void debugModeEntry();
    void clockTick();
    void restartClock();
    void stopClock();
    void pollingPeriod();
    void hideShow();
    void setOuterHeight(int twipsHeight);
    void codeButton(const CodeButton& b);
    void com40();
    void autoCheckSwitch();

    // A calibration command: its decisions and prompts first, while the line carries on,
    // then the exchange as a job on the line.
    void command(Command c);
    void send(const CommandRow& row, const QByteArray& frame);
    void energyClear();
    QPushButton* button(Command c) const;

    TestHost& m_host;
    FrameDescription m_desc;
    std::uint8_t m_address;
    std::map<Command, QPushButton*> m_buttons;
    // What each reading box showed when the tick emptied it: text and red; held while the
    // tick waits for its reply.
    std::array<std::pair<QString, bool>, kMaxBoxes> m_beforeTick;
    bool m_held = false;
};

} // namespace rx
