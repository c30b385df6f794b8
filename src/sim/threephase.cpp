/*
 * Supplies the constants that turn the shared PowerTransducer into a three-wire or a four-wire
 * module; each constructor hands its layout to the base class and adds no behaviour of its own.
 */
#include "sim/threephase.h"

namespace rx::sim {
namespace {

const PowerLayout kThreeWire = {
    .phases = 2,
    .activeShiftDeg = {30.0, -30.0, 0.0},
    .ratedPower = 1.0,
    .phasePowers = false,
    .firstRatedCode = 0x60,
    .shortReply = 16,
    .initialPhaseReply = 16,
    .initialPhase = 0x18,
};

const PowerLayout kFourWire = {
    .phases = 3,
    .activeShiftDeg = {},
    .ratedPower = 3.0,
    .phasePowers = false,
    .firstRatedCode = 0x6C,
    .shortReply = 22,
    .initialPhaseReply = kLongCommandReply,
    .initialPhase = 0x18,
};

// Works on its own copy of the layout, so kFourWire itself keeps phasePowers false for FourWire.
PowerLayout withPhasePowers(PowerLayout layout)
{
    layout.phasePowers = true;
    return layout;
}

} // namespace

ThreeWire::ThreeWire() : PowerTransducer(kThreeWire) {}
FourWire::FourWire() : PowerTransducer(kFourWire) {}
PerPhase::PerPhase() : PowerTransducer(withPhasePowers(kFourWire)) {}

} // namespace rx::sim
