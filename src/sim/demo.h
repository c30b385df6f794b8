#pragma once

namespace rx::sim {

class VirtualLine;

// The modules of the demonstration line: 1 W247, 2 W647, 3 W847, 4 W947, 5 L247, 6 Q657,
// 7 N247, 8 D905, all at speed code 6. The power modules see 100 % voltage, 50 % current on
// every phase, 45° lagging, 50 Hz: linearity points of the bench's check. The W247 reads its
// voltage 0.2 % low (99.8 %) and the W847 its B-phase voltage 0.3 % high (100.3 %, outside
// the 0.16 % band) until calibrated; every other power reading passes. The L247 sees 50 % and
// reads 0.2 % high (50.1 %); the Q657 sees 100, 50 and 20 % and reads phase A 0.3 % high
// (100.3 %); the N247 sees 50 Hz; the D905 has inputs 1, 3, 6 and 8 closed (0xA5).
void addDemoModules(VirtualLine& line);

} // namespace rx::sim
