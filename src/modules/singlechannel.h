#pragma once
#include <QStringList>

#include "testwin/view.h"

namespace rx {

// One polling tick of the single-channel window (DiagnostML24), from the reply to what it
// shows. The reply holds the one measurement register at 0x0010: 7 bytes with address,
// function, count and CRC. The register is 16-bit signed-magnitude in 1/10000 of the range;
// Text3(1) shows the sign and the scaled magnitude with four decimals ("+0.5000").
// With the automatic check on, the reading selects its voltage point and is tested against
// that point's band; a failure marks Text3(1) "超标" in red and Text5 reads "电压超标",
// whatever the channel type. A box once red stays red while the check is on.
constexpr int kSingleChannelRegisters = 1;
TickView singleChannelTick(const TickInput& in);

// The entries of this window's voltage-point combo: "100", "50", "20", "0". They stand for the
// same points, at the same indices, as comVoltEntries().
const QStringList& singleChannelVoltEntries();

} // namespace rx
