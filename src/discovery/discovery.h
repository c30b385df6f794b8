#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace rx {

// A scan range fits one byte and does not run backwards.
bool validScanRange(int first, int last);

// The model code in the answer of the module at 'address' to the scan frame: bytes 6 to 9
// (counted from 1) of the 11-byte reply, one character each. The answer is the last 11 bytes
// received and counts only when its address, function 03, byte count 6 and CRC match; bytes
// before it (a late reply to an earlier probe) are not its, bytes after it make it no answer.
std::optional<QString> modelCodeFromScanReply(const QByteArray& reply, std::uint8_t address);

// Whether the bytes received end with the module's echo of the configuration write, sent to
// its present address.
bool configConfirmed(const QByteArray& reply, std::uint8_t presentAddress);

// Label1 of the scan window: port number and speed on two lines.
QString scanLabelText(int port, const QString& speed);

// "剩余时间：约 2分05秒" for the addresses still to probe.
QString timeLeftText(int addressesLeft, double secondsPerAddress);

// The configuration dialog's speed list; the code sent is the position plus 3.
const QStringList& configSpeedEntries();
inline int speedCode(int listIndex) { return listIndex + 3; }

// "RX-M", the first two characters of the model code, "-", its last character (W247 gives
// RX-MW2-7).
QString moduleName(const QString& model);

} // namespace rx
