#include "sim/singlephase.h"

#include <cmath>
#include <numbers>

#include "sim/encoding.h"

namespace rx::sim {
namespace {

constexpr double kCountsPerSecond = 1000.0;
constexpr int kInitialPhaseReply = 16;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

SinglePhase::Reading SinglePhase::reading() const
{
    Reading r;
    r.voltage = voltage.read(signal.voltage);
    r.current = current.read(signal.current);
    r.phaseDeg = signal.phaseDeg + hardwarePhaseDeg + calibrationPhaseDeg;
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
            current.zero(signal.current);
            return PrivateResult::reply(kShortCommandReply);
        case kVoltageZero:
            voltage.zero(signal.voltage);
            return PrivateResult::reply(kShortCommandReply);
        case kStandardValues:
            voltage.standard();
            current.standard();
            calibrationPhaseDeg = 0.0;
            return PrivateResult::reply(kShortCommandReply);
        default:
            return PrivateResult::refuse(ExceptionCode::IllegalFunction);
        }
    }
    switch (command.sub) {
    case kRatedVoltage: return rateChannel(voltage, command);
    case kRatedCurrent: return rateChannel(current, command);
    case kPhase: {
        const int v = std::int8_t(command.data[0]);
        calibrationPhaseDeg += (kInitialPhase - v) * kPhaseStepDeg;
        return PrivateResult::reply(v == kInitialPhase ? kInitialPhaseReply : kLongCommandReply);
    }
    default:
        return PrivateResult::refuse(ExceptionCode::IllegalFunction);
    }
}

} // namespace rx::sim
