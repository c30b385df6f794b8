#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace rx {

// A scan range fits one byte and does not run backwards.
bool validScanRange(int first, int last);

// The model code of a scan reply: bytes 6 to 9 (counted from 1), one character each. Only a
// reply of exactly 11 bytes is a module's answer.
std::optional<QString> modelCodeFromScanReply(const QByteArray& reply);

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
