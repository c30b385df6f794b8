#pragma once
#include "sim/power.h"

namespace rx::sim {

// The single-phase power transducers W247 and W257.
//
// Registers from 0x0010: voltage, current, active and reactive power (of U × I), power
// factor, frequency, active and reactive energy (0x0016..0x0019).
//
// Rated-value codes 0x54 voltage, 0x57 current. Replies: zero points and standard values 10
// bytes; rated-value and phase calibration 8; the phase command with the initial phase
// value 22 (0x16) 16.
class SinglePhase : public PowerTransducer {
public:
    SinglePhase();
};

} // namespace rx::sim
