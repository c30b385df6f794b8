#pragma once
#include "testwin/view.h"

namespace rx {

// One polling tick of the three-phase current window (DiagnostMQ64). The reply holds the
// currents of phases A, B and C from 0x0010: 11 bytes with address, function, count and CRC.
// Each register is a two's-complement word in 1/10000 of the range in Text1; Text3(1)..Text3(3)
// show the scaled currents in general number form, in black.
constexpr int kThreeCurrentsRegisters = 3;
TickView threeCurrentsTick(const TickInput& in);

} // namespace rx
