/*
 * Computes what a power transducer measures from an applied signal and puts it into the module's
 * registers. reading() derives all momentary values from the signal, the channels and the phase
 * calibration, while advance() adds them up over time into the two energy counters. Energy is
 * brought up to date only when something happens, so a read, a clear and a private command each
 * call advance() before they use or change that state.
 */
#include "sim/power.h"

#include <cmath>
#include <numbers>

#include "sim/encoding.h"

namespace rx::sim {
namespace {

constexpr double kCountsPerSecond = 1000.0;
constexpr int kFirstMeasurement = 0x0010;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

PowerSignal PowerSignal::balanced(double voltage, double current, double phaseDeg, double frequencyHz)
{
    return {{voltage, voltage, voltage}, {current, current, current}, phaseDeg, frequencyHz};
}

// Active and reactive power are summed over the phases and then divided by ratedPower: three
// phases of 1 * 1 at 0 degrees, without shifts and with a ratedPower of 3, give 1.0. The layout's
// shift enters the active power only, and phaseActive stays undivided.
PowerTransducer::Reading PowerTransducer::reading() const
{
    Reading r;
    r.phaseDeg = signal.phaseDeg + phaseShiftDeg + phaseCalibrationDeg;
    double active = 0;
    double reactive = 0;
    for (std::size_t k = 0; k < std::size_t(m_layout.phases); ++k) {
        r.voltage[k] = voltageChannels[k].read(signal.voltage[k]);
        r.current[k] = currentChannels[k].read(signal.current[k]);
        const double apparent = r.voltage[k] * r.current[k];
        r.phaseActive[k] = apparent * std::cos(radians(r.phaseDeg + m_layout.activeShiftDeg[k]));
        active += r.phaseActive[k];
        reactive += apparent * std::sin(radians(r.phaseDeg));
    }
    r.active = active / m_layout.ratedPower;
    r.reactive = reactive / m_layout.ratedPower;
    r.powerFactor = std::cos(radians(r.phaseDeg));
    r.frequencyHz = signal.frequencyHz;
    return r;
}

// Codes go up in steps of three, voltages first. With three phases, offsets 0, 3 and 6 are the
// voltage channels and 9, 12 and 15 the current channels; 18 is past the end and 4 falls between
// two codes.
Channel* PowerTransducer::ratedChannel(std::uint8_t code)
{
    const int offset = code - m_layout.firstRatedCode;
    if (offset < 0 || offset % 3 != 0 || offset / 3 >= 2 * m_layout.phases)
        return nullptr;
    const int k = offset / 3;
    return k < m_layout.phases ? &voltageChannels[std::size_t(k)] : &currentChannels[std::size_t(k - m_layout.phases)];
}

// The reading at the time of the call stands for the whole interval. At half the rated power and a
// ratedPower of 1, two seconds add 1000 * 1 * 2 * 0.5 = 1000 counts. The first call only sets the
// starting point, and a time that is not later changes nothing.
void PowerTransducer::advance(double seconds)
{
    if (m_countedTo && seconds > *m_countedTo) {
        const Reading r = reading();
        const double counts = kCountsPerSecond * m_layout.ratedPower * (seconds - *m_countedTo);
        m_activeEnergy += counts * r.active;
        m_reactiveEnergy += counts * r.reactive;
    }
    if (!m_countedTo || seconds > *m_countedTo)
        m_countedTo = seconds;
}

void PowerTransducer::update(Module& module, double seconds)
{
    advance(seconds);
    const Reading r = reading();
    // The addresses follow from the number of phases. One phase puts the powers at 0x0012 and the
    // energies at 0x0016; three phases put them at 0x0016 and 0x001A, and their phase powers at
    // 0x001E to 0x0020, where the last one covers the identity register.
    int reg = kFirstMeasurement;
    for (std::size_t k = 0; k < std::size_t(m_layout.phases); ++k) {
        module.setReg(reg++, shareWord(r.voltage[k]));
        module.setReg(reg++, shareWord(r.current[k]));
    }
    module.setReg(reg++, signMagnitude16(r.active));
    module.setReg(reg++, signMagnitude16(r.reactive));
    module.setReg(reg++, signMagnitude16(r.powerFactor));
    module.setReg(reg++, unsignedWord(r.frequencyHz * 1000.0));
    module.setReg32(reg, signMagnitude32(m_activeEnergy));
    module.setReg32(reg + 2, signMagnitude32(m_reactiveEnergy));
    reg += 4;
    if (m_layout.phasePowers)
        for (std::size_t k = 0; k < std::size_t(m_layout.phases); ++k)
            module.setReg(reg++, signMagnitude16(r.phaseActive[k]));
}

std::optional<ExceptionCode> PowerTransducer::checkWrite(const Module&, std::uint16_t reg, std::uint16_t value) const
{
    if (reg == kEnergyClear && value != 0)
        return ExceptionCode::IllegalDataValue;
    return std::nullopt;
}

void PowerTransducer::written(Module&, std::uint16_t reg, std::uint16_t, double seconds)
{
    if (reg != kEnergyClear)
        return;
    // Moves the counting time up to now before the counters are zeroed; otherwise the next
    // advance() would add the time before the clear to the new count.
    advance(seconds);
    m_activeEnergy = 0;
    m_reactiveEnergy = 0;
}

PrivateResult PowerTransducer::handlePrivate(Module&, const PrivateCommand& command, double seconds)
{
    // Energy counted so far was counted with the calibration as it was.
    advance(seconds);
    return command.isLong() ? longCommand(command) : shortCommand(command.sub);
}

// The zero commands hand each channel the input applied to its own phase at this moment, so the
// signal must be set beforehand. Standard values also drop the phase calibration.
PrivateResult PowerTransducer::shortCommand(std::uint8_t sub)
{
    const auto phases = std::size_t(m_layout.phases);
    switch (sub) {
    case kCurrentZero:
        for (std::size_t k = 0; k < phases; ++k)
            currentChannels[k].zero(signal.current[k]);
        break;
    case kVoltageZero:
        for (std::size_t k = 0; k < phases; ++k)
            voltageChannels[k].zero(signal.voltage[k]);
        break;
    case kStandardValues:
        for (std::size_t k = 0; k < phases; ++k) {
            voltageChannels[k].standard();
            currentChannels[k].standard();
        }
        phaseCalibrationDeg = 0.0;
        break;
    default: return PrivateResult::refuse(ExceptionCode::IllegalFunction);
    }
    return PrivateResult::reply(m_layout.shortReply);
}

PrivateResult PowerTransducer::longCommand(const PrivateCommand& command)
{
    if (command.sub == kPhase) {
        // The data byte is signed, so 0xFF means -1. With an initialPhase of 5, a byte of 3 adds
        // two steps and 0xFF adds six. The steps accumulate, so sending the same byte twice shifts
        // twice; a byte equal to initialPhase adds nothing and has its own reply length.
        const int v = std::int8_t(command.data[0]);
        phaseCalibrationDeg += (m_layout.initialPhase - v) * kPhaseStepDeg;
        return PrivateResult::reply(v == m_layout.initialPhase ? m_layout.initialPhaseReply : kLongCommandReply);
    }
    Channel* channel = ratedChannel(command.sub);
    if (!channel)
        return PrivateResult::refuse(ExceptionCode::IllegalFunction);
    return rateChannel(*channel, command);
}

} // namespace rx::sim
