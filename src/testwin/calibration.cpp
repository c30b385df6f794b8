/*
 * Turns a window's command rows and the texts on screen into frames, and replies into the texts
 * shown. Fixed commands go through commandFrame(); the rated-value and phase calibrations work out
 * their data bytes from readings and may end in a message with nothing to send. Nothing is
 * transmitted here: the caller gets a frame, and commandRequest() wraps it with the row's limits.
 */
#include "testwin/calibration.h"

#include <array>
#include <cmath>

#include "testwin/codec.h"
#include "testwin/textforms.h"
#include "testwin/windows.h"

namespace rx {
namespace {

using Icon = MessageBoxes::Icon;
using Buttons = MessageBoxes::Buttons;

// fmod keeps the sign, so -13 gives -1; comparing with 0 catches negative odd numbers too.
bool odd(double n) { return std::fmod(n, 2.0) != 0; }

} // namespace

const char* buttonName(Command command)
{
    switch (command) {
    case Command::CurrentZero: return "comi";
    case Command::VoltageZero: return "Comv";
    case Command::StandardValues: return "comzbzj";
    case Command::InitialPhase: return "Command7";
    case Command::RatedValue: return "Comfzjz";
    case Command::PhaseCalibration: return "ComPhaseAngle";
    case Command::EnergyClear: return "Command4";
    }
    return "";
}

const CommandRow* WindowCommands::row(Command command) const
{
    for (const CommandRow& r : rows)
        if (r.command == command)
            return &r;
    return nullptr;
}

const CommandRow* commandRow(WindowId window, Command command)
{
    return windowDescription(window).commands.row(command);
}

// Serves rows whose bytes are fixed. The RatedValue and PhaseCalibration rows hold only zeros;
// their frames come from the two calibration functions below.
QByteArray commandFrame(const CommandRow& row, std::uint8_t addr)
{
    switch (row.frame) {
    case CommandFrame::Short: return shortPrivateFrame(addr, row.subCommand);
    case CommandFrame::Long: return longPrivateFrame(addr, row.subCommand, row.data1, 0, 0);
    case CommandFrame::EnergyClear: return energyClearFrame(addr);
    }
    return {};
}

Request commandRequest(const CommandRow& row, QByteArray frame)
{
    const ExchangeKind kind = row.frame == CommandFrame::Short  ? ExchangeKind::ShortCommand
                              : row.frame == CommandFrame::Long ? ExchangeKind::LongCommand
                                                                : ExchangeKind::EnergyClear;
    return makeRequest(kind, std::move(frame), row.threshold, row.timeLimitMs);
}

ReplyShown shownReply(const CommandRow& row, const QByteArray& reply, const QString& labfhzj)
{
    return {hexDump(reply, row.dumpBytes, row.dump), returnedBytesText(labfhzj, int(reply.size()), row.count)};
}

bool confirmStandardValues(MessageBoxes& messages)
{
    return messages.show(Icon::Warning, QStringLiteral("产品复位"), QStringLiteral("你确定要置标准数吗？按ENTER确认"),
                         Buttons::OkCancel)
           == MessageBoxes::Answer::Ok;
}

std::optional<CalibrationSend> ratedValueCalibration(const WindowDescription& window, std::uint8_t addr,
                                                     const QString& box, const QStringList& text3, const QString& text1,
                                                     const QString& text2, MessageBoxes& messages)
{
    const auto wrongEntry = [&] {
        messages.show(window.commands.lengthIcon, QStringLiteral("错误提示"),
                      QStringLiteral("请在校验值栏内输入准确的校验值！"), Buttons::Ok);
        return std::nullopt;
    };
    if (box.size() != 2 && box.size() != 8)
        return wrongEntry();

    const QString lower = box.toLower();
    CalibrationSend send{{}, box};
    QString coefficient;
    bool known = false;
    // With code "54", the box "54" computes the coefficient from the measured reading and its
    // range, while "54400000" skips the reading, sends 40 00 00 and leaves "54" in the box.
    for (const RatedCode& c : ratedCodes(window)) {
        const QString code = QString::fromLatin1(c.code).toLower();
        if (lower == code) {
            // A reading index beyond the list gives an empty text instead of an access out of
            // bounds.
            const QString measured = c.measuredBox < text3.size() ? text3[c.measuredBox] : QString();
            coefficient = VItoverifyhex(measured, c.rangeBox == 1 ? text1 : text2, messages);
            known = true;
        } else if (lower == code + QLatin1String("400000")) {
            send.box = code;
            coefficient = QStringLiteral("400000");
            known = true;
        }
    }
    // Only the window's own codes go out: any other text would write its coefficient into a
    // sub-command of no channel (an eight-character one does not even fit the byte).
    if (!known)
        return wrongEntry();
    // "0" is how VItoverifyhex() says that there is nothing to send; the window shows no further
    // message here.
    if (coefficient == QLatin1String("0"))
        return std::nullopt;

    std::array<std::uint8_t, 3> data{};
    for (int k = 0; k < 3; ++k)
        data[k] = std::uint8_t(leadingHexNumber(coefficient.mid(2 * k, 2)));
    send.frame = longPrivateFrame(addr, std::uint8_t(leadingHexNumber(send.box)), data[0], data[1], data[2]);
    return send;
}

std::optional<int> phaseValue(const WindowCommands& w, double p)
{
    // One step is 0.000225 of power factor. An odd n takes one more off, so an even base gives an
    // even result: base 22 and p = 0.71 give x = 12.89, n = 13 and 22 - 13 - 1 = 8.
    const auto fromBase = [](int base, double x) {
        const double n = roundHalfEven(x);
        return int(base - n - (odd(n) ? 1 : 0));
    };
    if (w.phase == PhaseRule::BothSigns) {
        if (0.6 <= p && p < 0.8)
            return fromBase(w.phaseBase, (p - 0.7071) / 0.00045 * 2);
        if (-0.8 < p && p <= -0.6)
            return fromBase(24, (p + 0.7071) / 0.00045 * 2);
        return std::nullopt;
    }
    if (w.phase == PhaseRule::PositiveWrap && 0.6 <= p && p < 0.8) {
        const double x = (p - 0.7071) / 0.00045 * 2;
        // Beyond 24 the value would fall below zero, so it continues from the top of the byte.
        // With base 24, p = 0.72 gives x = 57.33, n = 57 and 255 + 24 - 57 = 222; here an even n
        // takes one more off.
        if (x > 24) {
            const double n = roundHalfEven(x);
            return int(255 + w.phaseBase - n - (odd(n) ? 0 : 1));
        }
        return fromBase(w.phaseBase, x);
    }
    return std::nullopt;
}

PhaseCalibration phaseCalibration(const WindowCommands& w, std::uint8_t addr, const QString& powerFactorText,
                                  MessageBoxes& messages)
{
    const QString title = QStringLiteral("调试错误提示");
    PhaseCalibration out;
    const std::optional<int> v = phaseValue(w, numericValue(powerFactorText));
    if (!v) {
        messages.show(Icon::Information, title, QStringLiteral("请在相位角为45度时调试校准！"), Buttons::Ok);
        return out;
    }
    // Written before the range check, so the box shows the value even when it is refused, and as a
    // signed number: -36, not 220.
    if (w.phaseWritesBox)
        out.box = QString::number(*v);
    // The data byte takes 0 to 255; the two-sided rule sends negative values as v + 256.
    const int low = w.phase == PhaseRule::BothSigns ? -256 : 0;
    if (*v < low || *v > 255) {
        messages.show(Icon::Information, title, QStringLiteral("相位校正值超出范围，未发送！"), Buttons::Ok);
        return out;
    }
    // For example, base 22 and p = 0.72 give -36, which goes out as 220.
    const int byte = *v < 0 ? *v + 256 : *v;
    out.frame = longPrivateFrame(addr, 0x40, std::uint8_t(byte), 0, 0);
    return out;
}

} // namespace rx
