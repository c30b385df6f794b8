#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "sim/channel.h"
#include "sim/module.h"

namespace rx::sim {

// What a power module's inputs see. Voltages and currents are shares of the module's ranges
// (1.0 = 100 %), per phase in the module's own phase order (A; A and C; A, B and C); unused
// phases are ignored. The phase angle is how far every current lags its voltage, in degrees
// (positive: inductive, reactive power positive).
struct PowerSignal {
    std::array<double, 3> voltage{1.0, 1.0, 1.0};
    std::array<double, 3> current{0.5, 0.5, 0.5};
    double phaseDeg = 45.0;
    double frequencyHz = 50.0;

    // The same voltage and current on every phase.
    static PowerSignal balanced(double voltage, double current, double phaseDeg, double frequencyHz);
};

// How one family of power modules lays out its registers and answers its private commands.
//
// Registers from 0x0010, in this order: per phase its voltage and current (two's complement
// ten-thousandths of the range); total active and reactive power (sign-magnitude
// ten-thousandths of the rated power); power factor (sign-magnitude × 10000, the sign of
// cos φ); frequency (0.001 Hz); active and reactive energy (32-bit sign-magnitude counts, high
// word first); then, where the family has them, each phase's active power (sign-magnitude
// ten-thousandths of U × I).
struct PowerLayout {
    int phases = 1;
    // Added to the phase angle in each phase's active power (the reactive power has none):
    // +30° and -30° for the two line voltages of a three-wire meter.
    std::array<double, 3> activeShiftDeg{};
    // The totals' 100 %, in units of U × I.
    double ratedPower = 1.0;
    bool phasePowers = false;
    // The rated-value calibration codes, 3 apart from this one: the voltages in phase order,
    // then the currents.
    std::uint8_t firstRatedCode = 0;
    // Reply lengths: zero points and standard values; the phase command carrying the initial
    // phase value. Every other long command gets kLongCommandReply.
    int shortReply = kShortCommandReply;
    int initialPhaseReply = kLongCommandReply;
    // The phase value that moves nothing, which the initial-phase command sends.
    int initialPhase = 0;
};

// A power transducer of any family: the channels with their calibration, the phase shift,
// the energy counters, the registers of its layout and the private calibration commands.
//
// Energy unit: one count is a thousandth of a second of U × I (the full range of the
// single-phase and three-wire totals, a third of the four-wire one), so a counter grows by
// 1000 × (power in units of U × I) per second: 353 counts a second on a single-phase module at
// 100 % voltage, 50 % current and 45°. The bench shows count × U × I / 1000 / 3600, which is
// then watt-hours for U volts and I amperes.
//
// Private commands (reply: address, 0xD3, sub-command, zero filler, CRC; lengths by layout):
//   0x30 current zero, 0x31 voltage zero: every current (voltage) channel reads 0 with the
//        signal now applied;
//   0x37 standard values: back to the factory calibration, the phase included;
//   the rated-value codes, long form with a 24-bit coefficient: the named channel is
//        calibrated as rateChannel() does;
//   0x40 phase, long form with a signed phase value v: the phase angle moves by
//        (initial - v) × 0.0182°, so that one calibration at 45° lands on 0.7071.
// Register 0x00A7: writing 0 clears both energy counters; other values are refused.
class PowerTransducer : public Behaviour {
public:
    static constexpr std::uint8_t kPhase = 0x40;
    static constexpr double kPhaseStepDeg = 0.0182;
    static constexpr std::uint16_t kEnergyClear = 0x00A7;

    // The module's measurement: voltages and currents as shares of the ranges, the phases'
    // active powers as shares of U × I, the totals as shares of the rated power.
    struct Reading {
        std::array<double, 3> voltage{};
        std::array<double, 3> current{};
        std::array<double, 3> phaseActive{};
        double phaseDeg = 0;
        double active = 0;
        double reactive = 0;
        double powerFactor = 0;
        double frequencyHz = 0;
    };

    explicit PowerTransducer(const PowerLayout& layout) : m_layout(layout) {}
    const PowerLayout& layout() const { return m_layout; }

    PowerSignal signal;
    // Per phase, in the module's phase order.
    std::array<Channel, 3> voltageChannels;
    std::array<Channel, 3> currentChannels;
    // The phase shift of the input stages, and what the phase calibration has added.
    double phaseShiftDeg = 0.0;
    double phaseCalibrationDeg = 0.0;

    Reading reading() const;
    double activeEnergy() const { return m_activeEnergy; }
    double reactiveEnergy() const { return m_reactiveEnergy; }
    // The channel a rated-value code names, or none.
    Channel* ratedChannel(std::uint8_t code);

    void update(Module& module, double seconds) override;
    std::optional<ExceptionCode> checkWrite(const Module& module, std::uint16_t reg,
                                            std::uint16_t value) const override;
    void written(Module& module, std::uint16_t reg, std::uint16_t value, double seconds) override;
    PrivateResult handlePrivate(Module& module, const PrivateCommand& command, double seconds) override;

private:
    // Counts the energy up to 'seconds' with the reading as it stands.
    void advance(double seconds);
    PrivateResult shortCommand(std::uint8_t sub);
    PrivateResult longCommand(const PrivateCommand& command);

    PowerLayout m_layout;
    double m_activeEnergy = 0;
    double m_reactiveEnergy = 0;
    std::optional<double> m_countedTo;
};

} // namespace rx::sim
