#pragma once
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "testwin/calibration.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace rx {

class Bench;
class LineTimer;

// What a debug code button does to the two calibration buttons.
enum class Switch { Keep, Enable, Disable };

struct CodeButton {
    const char* name;      // object name, e.g. "Com54"
    const char* caption;   // "Ua"
    const char* tooltip;   // "A相电压命令"
    const char* code;      // written into the command box; null: the text stays
    Switch comfzjz;
    Switch phaseAngle;
};

// A reading box of the upper band: Text3(index) with its label.
struct Reading {
    int index;
    const char* label;
};

// One window's row of the common frame: everything in which the test windows differ in the
// frame they share. The window classes hold one each; the frame reads nothing else.
struct FrameDescription {
    const char* formName;
    const char* caption;
    int timer1Ms = 200;
    int clientWidth = 0;   // twips
    int clientHeight = 0;
    bool resizable = false; // else a fixed border without minimise and maximise buttons
    bool centred = true;
    int outerHeightAtLoad = 0; // twips; 0 keeps the designed client area

    bool option1Disabled = false; // design-disabled: disabled at load, enabled by nothing
    bool option2Disabled = false;
    bool modeFrameDisabled = false;
    bool command5Disabled = false;

    QString commandBoxDefault;
    const char* commandBoxLabel = "命令发送框：";
    const char* com40Caption = "40 00 00";
    bool hasCommand6 = true;
    std::vector<CodeButton> codeButtons;
    bool codesNeedDebugMode = true;
    // Debug entry enables FraOrder and reading entry disables it; otherwise debug entry
    // disables it and reading entry leaves it alone.
    bool fraOrderFollowsDebug = false;

    // The clock buttons and the period box are there but do nothing when clicked.
    bool clockButtonsInert = false;

    bool cheAutodataVisible = true;
    bool cheAutodataDisabled = false;
    bool autoEnablesLine = true, autoEnablesVolt = true, autoEnablesPhase = true;

    // The window's readings, laid out two to a row, and its unit line.
    std::vector<Reading> readings;
    QStringList unitLine;
    bool hasRanges = true;

    // The window's debug commands; none for windows without calibration.
    std::optional<WindowId> commands;
    // After its reply the energy clear leaves Timer1 stopped (else it starts it again).
    bool energyClearStopsPolling = true;
};

// The frame every test window stands on: the elapsed-time clock, the polling period, reading
// and debug mode, the automatic-check switch, the hide/show button, the command set, the
// calibration commands and the energy clear. A window adds its readings (through its description)
// and its polling tick.
//
// The window object lives for the whole run. Its controls are made anew at every opening,
// with their initial values; the window state below keeps its values across closing and
// reopening.
class TestFrame : public QWidget {
    Q_OBJECT
public:
    TestFrame(Bench& bench, FrameDescription description);
    ~TestFrame() override;

    const FrameDescription& frameDescription() const { return m_desc; }

    // Window state, kept across openings.
    std::int16_t ElapsedHours = 0;
    std::int16_t ElapsedMinutes = 0;
    std::int16_t ElapsedSeconds = 0;
    QByteArray LastReplyData;
    bool EnergyClearPending = false;

    // Controls, rebuilt at every opening.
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
    QPushButton* Command5 = nullptr;
    QLineEdit* checkoutsendtxt = nullptr;
    QGroupBox* FraOrder = nullptr;
    QPushButton* Com40 = nullptr;
    QPlainTextEdit* Text4 = nullptr;
    QLabel* Labfhzj = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command6 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3[12] = {};
    QPushButton* comi = nullptr;
    QPushButton* Comv = nullptr;
    QPushButton* comzbzj = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Comfzjz = nullptr;
    QPushButton* ComPhaseAngle = nullptr;
    QPushButton* Comajfw = nullptr;
    QPushButton* Command4 = nullptr; // energy clear
    std::vector<QPushButton*> codeButtons;

    // A box's text in red or black.
    static void setRed(QLineEdit* box, bool red);
    // A box's text; an unchanged text is left alone, so nothing is laid out again.
    static void setBoxText(QLineEdit* box, const QString& text);
    static bool isRed(const QLineEdit* box);

protected:
    // The window's polling tick; it runs as a job on the line.
    virtual void tick() = 0;

    // Helpers for the tick.
    Bench& bench() { return m_bench; }
    std::uint8_t address() const;
    // Polls `count` registers from 0x0010 (or `reg`); the reply goes to `then`.
    void poll(int count, std::function<void(const QByteArray&)> then, std::uint16_t reg = 0x0010);
    // After a complete reply: the text line an energy clear armed, once.
    void sendPendingTextLine();
    // The start of a tick: every reading box and Text5 empty.
    void clearReadings();
    void setText5(const QString& text);

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void load();
    void readingModeEntry();
    void debugModeEntry();
    void clockTick();
    void restartClock();
    void stopClock();
    void pollingPeriod();
    void hideShow();
    void codeButton(const CodeButton& b);
    void com40();
    void autoCheckSwitch();
    void setOuterHeight(int twipsHeight);
    void apply(Switch s, QPushButton* button);

    // Calibration commands and the energy clear, each a job on the line.
    void command(const char* name);
    void runCommand(const CommandRow& row, const QByteArray& frame);
    void energyClear();

    Bench& m_bench;
    FrameDescription m_desc;
};

} // namespace rx
