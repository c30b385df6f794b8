#pragma once
#include <QMap>
#include <QString>

#include "testwin/view.h"

namespace rx {

// The object name of the state label of input k + 1: "LabKGL1(0)" is input 1, "LabKGL1(7)"
// input 8.
QString switchStateLabel(int index);

// The states of four inputs from one hexadecimal digit ("0".."9", "A".."F"): labels kbit to
// kbit + 3 get bits 0 to 3 of the digit as "1" (closed) or "0" (open). Any other text (a
// lower-case digit too) gives no labels, so they keep what they show.
QMap<QString, QString> kgxx(const QString& kg, int kbit);

// One polling tick of the switch-input window (DiagnostMD). The reply holds the switch-state
// register: 7 bytes with address, function, count and CRC. Its low byte holds inputs 1 (bit 0)
// to 8 (bit 7); the high byte is not used. The state labels are set only by a complete reply;
// otherwise they keep the last states shown.
constexpr int kSwitchInputsRegisters = 1;
TickView switchInputsTick(const TickInput& in);

} // namespace rx
