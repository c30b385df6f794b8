#pragma once
#include <cstdint>
#include <optional>

#include "sim/channel.h"
#include "sim/module.h"

namespace rx::sim {

// The signal applied to a single-phase module. Voltage and current are shares of the
// module's ranges (1.0 = 100 %); the phase angle is how far the current lags the voltage, in
// degrees (positive: inductive, reactive power positive).
struct SinglePhaseSignal {
    double voltage = 1.0;
    double current = 0.5;
    double phaseDeg = 45.0;
    double frequencyHz = 50.0;
};

// The single-phase power transducers W247 and W257.
//
// Registers from 0x0010: voltage and current (two's complement ten-thousandths of the range),
// active and reactive power (sign-magnitude ten-thousandths of U × I), power factor
// (sign-magnitude × 10000, the sign of cos φ), frequency (0.001 Hz), then active and reactive
// energy as 32-bit sign-magnitude counts, high word first.
//
// Energy unit: one count is a thousandth of a second of full-range power, so a counter
// grows by 1000 × (power share) per second: 353 counts a second at 100 % voltage, 50 %
// current and 45°. The bench shows count × U × I / 1000 / 3600, which is then watt-hours
// for U volts and I amperes; at 220 V and 5 A and that signal about 6.5 a minute.
//
// Private commands (reply: address, 0xD3, sub-command, zero filler, CRC):
//   0x30 current zero, 0x31 voltage zero: the channel reads 0 with the signal now applied
//        (10 bytes);
//   0x37 standard values: back to the factory calibration (10 bytes);
//   0x54 voltage, 0x57 current rated-value calibration, long form with a 24-bit coefficient
//        (4194304 = 1.0): the channel's gain is multiplied by coefficient / 4194304 (8 bytes);
//   0x40 phase, long form with a signed phase value v: the phase reading moves by
//        (22 - v) × 0.0182°, so that one calibration at 45° lands on 0.7071; v = 22, the
//        initial phase value, moves nothing and gets the long 16-byte reply, any other value
//        an 8-byte one.
// Register 0x00A7: writing 0 clears both energy counters; other values are refused.
class SinglePhase : public Behaviour {
public:
    static constexpr std::uint8_t kPhase = 0x40;
    static constexpr int kInitialPhase = 0x16;
    static constexpr double kPhaseStepDeg = 0.0182;
    static constexpr std::uint16_t kEnergyClear = 0x00A7;

    // The module's measurement, as shares of the ranges and of U × I.
    struct Reading {
        double voltage = 0;
        double current = 0;
        double phaseDeg = 0;
        double active = 0;
        double reactive = 0;
        double powerFactor = 0;
        double frequencyHz = 0;
    };

    SinglePhaseSignal signal;
    Channel voltage;
    Channel current;
    // The phase shift of the input stages and the one the phase calibration sets, degrees.
    double hardwarePhaseDeg = 0.0;
    double calibrationPhaseDeg = 0.0;

    Reading reading() const;
    double activeEnergy() const { return m_activeEnergy; }
    double reactiveEnergy() const { return m_reactiveEnergy; }

    void update(Module& module, double seconds) override;
    std::optional<ExceptionCode> checkWrite(const Module& module, std::uint16_t reg,
                                            std::uint16_t value) const override;
    void written(Module& module, std::uint16_t reg, std::uint16_t value, double seconds) override;
    PrivateResult handlePrivate(Module& module, const PrivateCommand& command,
                                double seconds) override;

private:
    // Counts the energy up to 'seconds' with the reading as it stands.
    void advance(double seconds);

    double m_activeEnergy = 0;
    double m_reactiveEnergy = 0;
    std::optional<double> m_countedTo;
};

} // namespace rx::sim
