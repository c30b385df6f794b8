#pragma once
#include "testwin/view.h"

namespace rx {

// One polling tick of the frequency window (DiagnostMN24). The reply holds the frequency
// register at 0x0010: 7 bytes with address, function, count and CRC. Bits 14..0 are the
// frequency in Hz (bit 15 is dropped, no sign shown); Text3(1) shows it divided by the unit
// divisor (the window's own input kUnitDivisorInput: 1 for Hz, 1000 for kHz) in general
// number form, in black.
constexpr int kFrequencyRegisters = 1;
inline constexpr const char* kUnitDivisorInput = "unitDivisor";
TickView frequencyTick(const TickInput& in);

} // namespace rx
