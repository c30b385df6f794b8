#pragma once
#include <cstdint>
#include <vector>

#include "link/frames.h"
#include "platform/platform.h"

namespace rx {

// The debug commands of the test windows, as data: the private 0xD3 calibration commands and
// the energy clear. Each window's rows live in its own description.

enum class CommandFrame {
    Short,       // address, D3, 0A, sub-command, CRC
    Long,        // address, D3, 1A, sub-command, CRC, three data bytes
    EnergyClear, // 0x0000 written into register 0x00A7
};

// The debug commands, by the button that sends them.
enum class Command {
    CurrentZero,      // comi
    VoltageZero,      // Comv
    StandardValues,   // comzbzj
    InitialPhase,     // Command7
    RatedValue,       // Comfzjz
    PhaseCalibration, // ComPhaseAngle
    EnergyClear,      // Command4
};

// The object name of the button that sends a command ("comi").
const char* buttonName(Command command);

struct CommandRow {
    Command command;
    CommandFrame frame;
    std::uint8_t subCommand; // the rated-value calibration takes it from the command box
    std::uint8_t data1;      // first data byte of the initial phase value
    int threshold;           // N: bytes that end the wait
    int timeLimitMs;         // T
    DumpStyle dump;
    int dumpBytes; // M
    CountMode count;
};

// The energy clear, the same on every window that has it.
inline constexpr CommandRow kEnergyClearRow{
    Command::EnergyClear, CommandFrame::EnergyClear, 0, 0, 8, 500, DumpStyle::TwoDigit, 8, CountMode::Set};

// Short names for writing a window's rows.
namespace rowterms {
inline constexpr auto Short = CommandFrame::Short;
inline constexpr auto Long = CommandFrame::Long;
inline constexpr auto Plain = DumpStyle::Plain;
inline constexpr auto Spaced = DumpStyle::Spaced;
inline constexpr auto Set = CountMode::Set;
inline constexpr auto Add = CountMode::Add;
} // namespace rowterms

// A rated-value calibration code of the command box and the boxes its coefficient comes from.
struct RatedCode {
    const char* code; // as the code button writes it ("54", "6C")
    int measuredBox;  // Text3 index of the reading
    int rangeBox;     // 1: Text1 (voltage range), 2: Text2 (current range)
};

enum class PhaseRule {
    None,         // no phase calibration on the window
    BothSigns,    // 0.6 <= p < 0.8 from the base, -0.8 < p <= -0.6 from 24; negatives + 256
    PositiveWrap, // 0.6 <= p < 0.8 only, readings far above 0.7071 wrap round 255
};

// A window's debug commands: the row of each command it sends, and how its rated-value and
// phase calibrations decide.
struct WindowCommands {
    std::vector<CommandRow> rows;
    MessageBoxes::Icon lengthIcon = MessageBoxes::Icon::Critical; // of "请在校验值栏内输入准确的校验值！"
    PhaseRule phase = PhaseRule::None;
    int phaseBase = 0;           // the value a reading of +0.7071 gives
    int powerFactorBox = 0;      // Text3 index the phase calibration reads
    bool phaseWritesBox = false; // the computed value goes into the command box

    // The row of a command, or null when the window has no such command.
    const CommandRow* row(Command command) const;
};

} // namespace rx
