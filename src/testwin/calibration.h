#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

#include "link/frames.h"
#include "platform/platform.h"
#include "testwin/commands.h"
#include "testwin/description.h"
#include "testwin/view.h"

namespace rx {

// The decisions of the debug commands: the frames of the fixed commands, the replies as the
// window shows them, and the rated-value and phase calibrations. The windows' rows and codes
// are in their descriptions.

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
std::optional<CalibrationSend> ratedValueCalibration(const WindowDescription& window, std::uint8_t addr,
                                                     const QString& box, const QStringList& text3, const QString& text1,
                                                     const QString& text2, MessageBoxes& messages);

// The phase value for a power factor reading p, before it is fitted into the data byte, or
// nothing when p lies outside the window's 45-degree windows.
std::optional<int> phaseValue(const WindowCommands& window, double p);

// The phase calibration (ComPhaseAngle) from the power factor box's text.
struct PhaseCalibration {
    std::optional<QString> box; // written into the command box
    QByteArray frame;           // empty: nothing is sent
};
PhaseCalibration phaseCalibration(const WindowCommands& window, std::uint8_t addr, const QString& powerFactorText,
                                  MessageBoxes& messages);

} // namespace rx
