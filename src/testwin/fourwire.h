#pragma once
#include "testwin/view.h"

namespace rx {

// Polling ticks of the three-phase four-wire windows, from the reply they got to what they
// show. Both read from register 0x0010: Text3(0) active energy, Text3(1)..Text3(6) the A, B and
// C phase voltage and current, Text3(7), Text3(8) total active and reactive power (10000 is
// 100 % of 3 x U x I), Text3(9) power factor, Text3(10) frequency, Text3(11) reactive energy.

// Fourteen registers: a complete reply has 33 bytes. The totals drop the factor 3 when MW65 is
// ticked (the window's own input kMw65Input reads 1); the automatic check, over all three
// phases, never does.
constexpr int kFourWireRegisters = 14;
inline constexpr const char* kMw65Input = "mw65";
TickView fourWireTick(const TickInput& in);

// Seventeen registers (39 bytes): the fourteen and the A, B and C phase active power in
// Text3(12)..Text3(14), where 10000 is 100 % of U x I. Display only; it never checks.
constexpr int kPerPhaseRegisters = 17;
TickView perPhaseTick(const TickInput& in);

} // namespace rx
