/*
 * Describes the single-phase module to PowerTransducer as one constant layout; measuring, counting
 * and commands are left to the base class.
 */
#include "sim/singlephase.h"

namespace rx::sim {
namespace {

const PowerLayout kSinglePhase = {
    .phases = 1,
    .activeShiftDeg = {},
    .ratedPower = 1.0,
    .phasePowers = false,
    .firstRatedCode = kRatedVoltage, // then kRatedCurrent
    .shortReply = kShortCommandReply,
    .initialPhaseReply = 16,
    .initialPhase = 0x16,
};

} // namespace

SinglePhase::SinglePhase() : PowerTransducer(kSinglePhase) {}

} // namespace rx::sim
