#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"
#include "link/frames.h"
#include "testwin/view.h"

namespace rx {

// The debug commands of the test windows: the private 0xD3 calibration commands and the
// energy clear, as data per window, and the decisions of the rated-value and the phase
// calibration.

enum class CommandFrame {
    Short,        // address, D3, 0A, sub-command, CRC
    Long,         // address, D3, 1A, sub-command, CRC, three data bytes
    EnergyClear,  // 0x0000 written into register 0x00A7
};

// The debug commands, by the button that sends them.
enum class Command {
    CurrentZero,       // comi
    VoltageZero,       // Comv
    StandardValues,    // comzbzj
    InitialPhase,      // Command7
    RatedValue,        // Comfzjz
    PhaseCalibration,  // ComPhaseAngle
    EnergyClear,       // Command4
};

// The object name of the button that sends a command ("comi").
const char* buttonName(Command command);

struct CommandRow {
    Command command;
    CommandFrame frame;
    std::uint8_t subCommand;   // the rated-value calibration takes it from the command box
    std::uint8_t data1;        // first data byte of the initial phase value
    int threshold;             // N: bytes that end the wait
    int timeLimitMs;           // T
    DumpStyle dump;
    int dumpBytes;             // M
    CountMode count;
};

// A rated-value calibration code of the command box and the boxes its coefficient comes from.
struct RatedCode {
    const char* code;   // as the code button writes it ("54", "6C")
    int measuredBox;    // Text3 index of the reading
    int rangeBox;       // 1: Text1 (voltage range), 2: Text2 (current range)
};

enum class PhaseRule {
    None,          // no phase calibration on the window
    BothSigns,     // 0.6 <= p < 0.8 from the base, -0.8 < p <= -0.6 from 24; negatives + 256
    PositiveWrap,  // 0.6 <= p < 0.8 only, readings far above 0.7071 wrap round 255
};

struct WindowCommands {
    WindowId window;
    std::span<const CommandRow> rows;
    std::span<const RatedCode> codes;
    MessageBoxes::Icon lengthIcon;  // icon of "请在校验值栏内输入准确的校验值！"
    PhaseRule phase;
    int phaseBase;                  // the value a reading of +0.7071 gives
    int powerFactorBox;             // Text3 index the phase calibration reads
    bool phaseWritesBox;            // the computed value goes into the command box
};

const WindowCommands& windowCommands(WindowId window);

// The row of a command on a window, or null when the window has no such command.
const CommandRow* commandRow(WindowId window, Command command);

// The frame of a command whose bytes do not depend on readings: the short commands, the
// initial phase value and the energy clear.
QByteArray commandFrame(const CommandRow& row, std::uint8_t addr);

// The exchange that carries a command's frame: its row's threshold and time limit.
Request commandRequest(const CommandRow& row, QByteArray frame);

// What Text4 and Labfhzj show after a command's reply, from the count shown before. A command
// that got no reply at all shows an empty dump and a count of 0 (an added count keeps its
// total), so the reply of an earlier command never looks like this one's.
struct ReplyShown {
    QString text4;
    QString labfhzj;
};
ReplyShown shownReply(const CommandRow& row, const QByteArray& reply, const QString& labfhzj);

// The confirmation before setting the standard values; true on OK.
bool confirmStandardValues(MessageBoxes& messages);

// A calibration frame to send, with the command box as it stands afterwards.
struct CalibrationSend {
    QByteArray frame;
    QString box;
};

// The rated-value calibration (Comfzjz): from the command box, the readings shown (Text3 by
// index) and the range boxes, the frame to send, or nothing (after a message, an aborted
// prompt, or a reading that needs no calibration). The box must hold one of the window's codes,
// alone or followed by "400000"; any other text gets "请在校验值栏内输入准确的校验值！".
std::optional<CalibrationSend> ratedValueCalibration(WindowId window, std::uint8_t addr,
                                                     const QString& box,
                                                     const QStringList& text3,
                                                     const QString& text1,
                                                     const QString& text2,
                                                     MessageBoxes& messages);

// The phase value for a power factor reading p, before it is fitted into the data byte, or
// nothing when p lies outside the window's 45-degree windows.
std::optional<int> phaseValue(WindowId window, double p);

// The phase calibration (ComPhaseAngle) from the power factor box's text.
struct PhaseCalibration {
    std::optional<QString> box;  // written into the command box
    QByteArray frame;            // empty: nothing is sent
};
PhaseCalibration phaseCalibration(WindowId window, std::uint8_t addr,
                                  const QString& powerFactorText, MessageBoxes& messages);

} // namespace rx
