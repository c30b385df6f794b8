#pragma once
#include "sim/power.h"

namespace rx::sim {

// The three-phase three-wire power transducers W647 and W657: the two line voltages A and C
// with their currents, as a three-wire meter measures.
//
// Registers from 0x0010: A voltage, A current, C voltage, C current; total active power
// uA × iA × cos(φ + 30°) + uC × iC × cos(φ - 30°) and total reactive power
// (uA × iA + uC × iC) × sin φ, both of U × I (at a balanced signal K × (E + F) and K × 2 × G of
// the bench's check); power factor, frequency; active and reactive energy (0x0018..0x001B).
//
// Rated-value codes 0x60 Ua, 0x63 Uc, 0x66 Ia, 0x69 Ic. Replies: zero points and standard
// values 16 bytes; rated-value and phase calibration 8; the phase command with the initial
// phase value 24 (0x18) 16.
class ThreeWire : public PowerTransducer {
public:
    ThreeWire();
};

// The three-phase four-wire power transducers W658, W847, W857 and 7068.
//
// Registers from 0x0010: voltage and current of A, B and C; total active and reactive power
// of 3 × U × I; power factor, frequency; active and reactive energy (0x001A..0x001D).
//
// Rated-value codes 0x6C Ua, 0x6F Ub, 0x72 Uc, 0x75 Ia, 0x78 Ib, 0x7B Ic. Replies: zero points
// and standard values 22 bytes; every long command 8, the initial phase value 24 (0x18)
// included.
class FourWire : public PowerTransducer {
public:
    FourWire();
};

// The four-wire power transducers with per-phase power, W947 and W957: the registers of the
// four-wire ones, then the active power of A, B and C (of U × I) in 0x001E..0x0020. Register
// 0x0020 thus reads as the C-phase power; a write of it still sets the address and speed. The
// private commands are those of the four-wire modules.
class PerPhase : public PowerTransducer {
public:
    PerPhase();
};

} // namespace rx::sim
