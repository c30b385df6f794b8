#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "testwin/commands.h"
#include "testwin/view.h"

namespace rx {

// A test window as plain data: which module it polls and how, the decode of its polling tick,
// its debug commands, and the layout of the frame of controls it stands on. Nothing here needs
// widgets, so what polls a module without a window reads the same description.
//
// The frame's sections, top to bottom: readouts with the range boxes and the energy clear
// beside them, the unit line, the automatic check with its test-point frames, then the debug
// band (mode switch, clock, calibration buttons, reply display, command box and command set).
// A window may have areas of its own (its readout frame Frame4) and declare where in them its
// readouts and the frame's controls stand. Positions and sizes are twips.

// Where a control stands: in an area of the window's own, named by the area, or on the
// canvas (area null), at (left, top) from its top left. A place below 0 leaves the control
// where its section puts it.
struct At {
    const char* area = nullptr;
    int left = -1;
    int top = -1;

    bool given() const { return left >= 0; }
};

// A framed area of the window's own: a group box on the canvas or in another area (at.area),
// which must come before it.
struct OwnArea {
    const char* name;
    const char* title;
    At at;
    int width;
    int height;
};

// A label of the window's own, 300 twips high.
struct OwnLabel {
    const char* name;
    const char* text;
    At at;
    int width;
    const char* style = nullptr; // a style sheet
};

// The maker's name in Chinese (bold, green) above the English one (green), in an area.
std::vector<OwnLabel> makerLabels(const char* area, const char* chineseName, const char* englishName, int left,
                                  int top);

// A reading box Text3(index) with its label. Where it is given a place, the label stands there
// (30 twips lower) and the box right of the label; otherwise the cell takes its place in the
// readout grid.
struct Readout {
    int index;
    const char* label;
    const char* labelColour = nullptr; // "#B8860B"; null: the default text colour
    const char* labelName = nullptr;   // object name of the label, where the window names it
    At at = {};
    int labelWidth = 0, boxWidth = 0; // 0: the section's
};

struct ReadoutSection {
    std::vector<Readout> cells; // laid out row by row
    int columns = 2;
    int rowPitch = 420;
    int labelWidth = 1100;
    int boxWidth = 1300;
    QStringList unitLine; // flowed below the readouts
};

// Range box Text1 or Text2 with its caption and unit label, one under the other in the range
// column unless given a place: the caption there (30 twips lower), the box 900 twips to its
// right, the unit 'unitLeft' twips right of the caption.
struct RangeBox {
    int box;                         // 1: Text1, 2: Text2
    const char* label;               // "电压量程:"
    const char* unit;                // "V"
    const char* labelName = nullptr; // object names, where the window names them
    const char* unitName = nullptr;
    At at = {};
    int unitLeft = 1540;
};

// The automatic-check switch CheAutodata with its note Label7, Text5 and the three test-point
// frames. Each may be given a place of its own.
struct CheckSection {
    bool present = true;
    bool volt = true, current = true, phase = true; // which frames CheAutodata enables
    QStringList voltEntries;                        // empty: the power windows' entries
    bool cheAutodataVisible = true;
    bool cheAutodataDisabled = false; // design-disabled
    bool onlyItsFrames = false;       // the frames it does not enable are not made
    // The section starts under the unit line instead of beside it, so that a window whose
    // client area ends with the unit line leaves it out of view.
    bool belowUnitLine = false;
    At cheAutodataAt, noteAt, text5At, fravoltAt, fralineAt, fraphaseAt;
    int text5Width = 4300;
    const char* text5Colour = nullptr; // its text's colour; null: the default
    bool text5Bold = false;
};

// The mode frame with Option2 (reading) and Option1 (debug).
struct ModeSection {
    bool present = true;
    bool option1Disabled = false; // design-disabled: disabled at load, enabled by nothing
    bool option2Disabled = false;
    bool frameDisabled = false;
    // Debug entry enables FraOrder and reading entry disables it; otherwise debug entry
    // disables it and reading entry leaves it alone.
    bool fraOrderFollowsDebug = false;
};

// What a debug code button does to the two calibration buttons.
enum class Switch { Keep, Enable, Disable };

// The reading a rated-value code calibrates and the range box its coefficient comes from.
struct RatedReading {
    int box = -1;  // Text3 index; -1: the code is no rated-value code (a phase code)
    int range = 0; // 1: Text1, 2: Text2
};

struct CodeButton {
    const char* name;    // object name, e.g. "Com54"
    const char* caption; // "Ua"
    const char* tooltip; // "A相电压命令"
    const char* code;    // written into the command box; null: the text stays
    Switch comfzjz;
    Switch phaseAngle;
    RatedReading rated = {};
    bool insideFraOrder = false; // a child of FraOrder: enabled and disabled with it
};

// A calibration button of the debug frame and the command it sends.
struct CalibrationButton {
    Command command;
    const char* caption;
};

struct DebugBand {
    bool present = true;
    std::vector<CalibrationButton> buttons; // Comajfw ("产品复位", no action) always follows
    std::vector<CodeButton> codeButtons;
    bool codesNeedDebugMode = true;
    QString commandBoxDefault;
    const char* commandBoxLabel = "命令发送框：";
    const char* com40Caption = "40 00 00";
    bool hasCommand6 = true;
    int columnLeft = 4700; // the column of the reply display, the command box and the command set
};

// The calibration buttons of the power windows.
std::vector<CalibrationButton> powerCalibrationButtons();

// A choice of a control of the window's own: a check box, or one option of a group. While it
// is chosen its input reads 'value' and the labels named take their texts.
struct Choice {
    const char* name;
    const char* caption;
    At at;
    int value = 1;
    std::vector<std::pair<const char*, const char*>> relabels = {}; // label name, text
    int width = 0;                                                  // twips; 0: as wide as its caption
};

// A control of the window's own whose state its decode reads by name (TickInput::own), or that
// only relabels (input null). Made at every opening with nothing chosen.
struct OwnInput {
    enum class Kind { CheckBox, Options };
    Kind kind;
    const char* input;
    int otherwise = 0; // what the input reads while nothing is chosen
    std::vector<Choice> choices;
};

// Where a window shows the tools of the bench's features as controls (each is also in its
// context menu, with its shortcut): one under the other below the clock frame, in a column or
// a row at a place of the window's own, or nowhere.
struct ToolPlace {
    enum class Kind { BelowClock, At, MenuOnly };
    Kind kind = Kind::BelowClock;
    At at = {};
    bool across = false; // a row rather than a column
};

// The frame of controls: its sections, and the areas, labels and inputs of the window's own.
struct FrameLayout {
    std::vector<OwnArea> areas;
    std::vector<OwnLabel> labels;
    ReadoutSection readouts;
    std::vector<RangeBox> ranges{{1, "电压量程:", "V"}, {2, "电流量程:", "A"}};
    int rangeLeft = -1;   // the range column; < 0: right of the readouts
    bool hideShow = true; // the hide/show button
    const char* hideShowName = "Command5";
    bool hideShowDisabled = false;
    At hideShowAt;
    CheckSection check;
    ModeSection mode;
    // The top of the band with the mode frame and the debug controls; < 0: under the check
    // section.
    int bandTop = -1;
    DebugBand debug;
    std::vector<OwnInput> inputs;
};

struct WindowDescription {
    WindowId id = WindowId::Diagnost24;
    const char* formName = ""; // its object name ("Diagnost24")
    const char* caption = "";
    QStringList models; // the model codes that open it
    int registers = 0;  // polled from pollRegister
    std::uint16_t pollRegister = 0x0010;
    TickView (*decode)(const TickInput&) = nullptr;
    int timer1Ms = 200;
    WindowCommands commands;

    int clientWidth = 0; // the client area at opening
    int clientHeight = 0;
    bool resizable = false; // else a fixed border without minimise and maximise buttons
    bool centred = true;
    int outerHeightAtLoad = 0; // 0 keeps the designed client area
    At clockAt;                // the clock frame; not given: beside the mode frame
    bool clockInert = false;   // Command1, Command3 and Check1 there but doing nothing
    At addressAt;              // the address label; not given: under the range column
    ToolPlace tools;

    FrameLayout frame;
};

// The rated-value codes of a window: its code buttons that name a reading, in their order;
// none on a window without the rated-value calibration.
std::vector<RatedCode> ratedCodes(const WindowDescription& window);

} // namespace rx
