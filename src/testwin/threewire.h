#pragma once
#include "testwin/checks.h"
#include "testwin/view.h"

namespace rx {

// One polling tick of the three-wire window, from the reply it got to what it shows.
// The reply holds twelve registers from 0x0010: 29 bytes with address, function, count and CRC.
// Text3(0) and Text3(9) are the active and reactive energies; Text3(1) to Text3(4) the A-phase
// voltage and current and the C-phase voltage and current; Text3(5) and Text3(6) the total
// active and reactive power, Text3(7) the power factor and Text3(8) the frequency.
constexpr int kThreeWireRegisters = 12;
TickView threeWireTick(const TickInput& in);

// What the automatic check expects of the total powers of a three-wire meter, in single
// precision. With K = U x I x current point x voltage point (as fractions) and the phase
// angle f of the phase point: active = K x (E + F), band U x I x (E + F) x 0.35 %; reactive
// = K x 2 x G, band U x I x 2 x G x 0.35 %; E = cos(30 + f), F = cos(30 - f), G = cos(90 - f)
// (0 at the 0 point), degrees taken to radians with pi as 3.14159. A phase point that was not
// recognised expects 0 of both with no band.
struct ThreeWireExpectation {
    float active = 0;
    float activeBand = 0;
    float reactive = 0;
    float reactiveBand = 0;
};
ThreeWireExpectation threeWireExpectation(double u, double i, const TestPoints& points, const PhasePoint& phase);

} // namespace rx
