#include "sim/singlephase.h"

#include <cmath>
#include <numbers>

#include "sim/encoding.h"

namespace rx::sim {
namespace {

constexpr double kCountsPerSecond = 1000.0;
constexpr int kShortReply = 10;
constexpr int kLongReply = 8;
constexpr int kInitialPhaseReply = 16;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

SinglePhase::Reading SinglePhase::reading() const
{
    Reading r;
    r.voltage = (signal.voltage * hardware.voltageGain + hardware.voltageOffset + calibration.voltageOffset)
        * calibration.voltageGain;
    r.current = (signal.current * hardware.currentGain + hardware.currentOffset + calibration.currentOffset)
        * calibration.currentGain;
    r.phaseDeg = signal.phaseDeg + hardware.phaseDeg + calibration.phaseDeg;
    r.powerFactor = std::cos(radians(r.phaseDeg));
    r.active = r.voltage * r.current * r.powerFactor;
    r.reactive = r.voltage * r.current * std::sin(radians(r.phaseDeg));
    r.frequencyHz = signal.frequencyHz;
    return r;
}

void SinglePhase::advance(double seconds)
{
    if (m_countedTo && seconds > *m_countedTo) {
        const Reading r = reading();
        const double dt = seconds - *m_countedTo;
        m_activeEnergy += kCountsPerSecond * r.active * dt;
        m_reactiveEnergy += kCountsPerSecond * r.reactive * dt;
    }
    if (!m_countedTo || seconds > *m_countedTo)
        m_countedTo = seconds;
}

void SinglePhase::update(Module& module, double seconds)
{
    advance(seconds);
    const Reading r = reading();
    module.setReg(0x0010, shareWord(r.voltage));
    module.setReg(0x0011, shareWord(r.current));
    module.setReg(0x0012, signMagnitude16(r.active));
    module.setReg(0x0013, signMagnitude16(r.reactive));
    module.setReg(0x0014, signMagnitude16(r.powerFactor));
    module.setReg(0x0015, unsignedWord(r.frequencyHz * 1000.0));
    module.setReg32(0x0016, signMagnitude32(m_activeEnergy));
    module.setReg32(0x0018, signMagnitude32(m_reactiveEnergy));
}

std::optional<ExceptionCode> SinglePhase::checkWrite(const Module&, std::uint16_t reg,
                                                     std::uint16_t value) const
{
    if (reg == kEnergyClear && value != 0)
        return ExceptionCode::IllegalDataValue;
    return std::nullopt;
}

void SinglePhase::written(Module&, std::uint16_t reg, std::uint16_t, double seconds)
{
    if (reg != kEnergyClear)
        return;
    advance(seconds);
    m_activeEnergy = 0;
    m_reactiveEnergy = 0;
}

PrivateResult SinglePhase::handlePrivate(Module&, const PrivateCommand& command, double seconds)
{
    // Energy counted so far was counted with the calibration as it was.
    advance(seconds);
    if (!command.isLong()) {
        switch (command.sub) {
        case kCurrentZero:
            calibration.currentOffset = -(signal.current * hardware.currentGain + hardware.currentOffset);
            return PrivateResult::reply(kShortReply);
        case kVoltageZero:
            calibration.voltageOffset = -(signal.voltage * hardware.voltageGain + hardware.voltageOffset);
            return PrivateResult::reply(kShortReply);
        case kStandardValues:
            calibration = Adjustment{};
            return PrivateResult::reply(kShortReply);
        default:
            return PrivateResult::refuse(ExceptionCode::IllegalFunction);
        }
    }
    switch (command.sub) {
    case kRatedVoltage:
    case kRatedCurrent: {
        if (command.value() == 0)
            return PrivateResult::refuse(ExceptionCode::IllegalDataValue);
        double& gain = command.sub == kRatedVoltage ? calibration.voltageGain : calibration.currentGain;
        gain *= double(command.value()) / kUnity;
        return PrivateResult::reply(kLongReply);
    }
    case kPhase: {
        const int v = std::int8_t(command.data[0]);
        calibration.phaseDeg += (kInitialPhase - v) * kPhaseStepDeg;
        return PrivateResult::reply(v == kInitialPhase ? kInitialPhaseReply : kLongReply);
    }
    default:
        return PrivateResult::refuse(ExceptionCode::IllegalFunction);
    }
}

} // namespace rx::sim
