#pragma once
#include <QByteArray>
#include <array>
#include <cstdint>

#include "sim/channel.h"
#include "sim/module.h"

namespace rx::sim {

// The single-channel transducers L247, H257, H247 and Q257: one AC voltage, DC voltage or AC
// current. The signal is a share of the range (1.0 = 100 %, negative for a reversed DC
// voltage).
//
// Register 0x0010: the reading in ten-thousandths of the range, 16-bit sign-magnitude (bit 15
// the sign), magnitude clamped to 32767.
//
// Private commands (reply: address, 0xD3, sub-command, zero filler, CRC). The module has one
// channel, so the voltage and the current form of a command act on the same channel:
//   0x30 current zero, 0x31 voltage zero: the channel reads 0 with the signal now applied
//        (10 bytes);
//   0x37 standard values: back to the factory calibration (10 bytes);
//   0x54, 0x57 rated-value calibration, long form with a 24-bit coefficient (4194304 = 1.0):
//        the gain is multiplied by coefficient / 4194304 (8 bytes).
class SingleChannel : public Behaviour {
public:
    // Whether a single-channel model measures a current (Q257, as the current family's codes
    // start with Q) rather than a voltage.
    static bool measuresCurrent(const QByteArray& model) { return model.startsWith('Q'); }

    double signal = 0.5;
    Channel channel;

    double reading() const { return channel.read(signal); }

    void update(Module& module, double seconds) override;
    PrivateResult handlePrivate(Module& module, const PrivateCommand& command, double seconds) override;
};

// The three-phase current transducer Q657.
//
// Registers 0x0010..0x0012: the currents of phases A, B and C in ten-thousandths of the range,
// 16-bit two's complement, clamped.
//
// Private commands: 0x75, 0x78, 0x7B rated-value calibration of phase A, B, C, long form with
// a 24-bit coefficient as on the single-channel module (8 bytes). No others.
class ThreePhaseCurrent : public Behaviour {
public:
    static constexpr std::array<std::uint8_t, 3> kRated{0x75, 0x78, 0x7B};

    // Phases A, B, C.
    std::array<double, 3> signal{1.0, 0.5, 0.2};
    std::array<Channel, 3> phases;

    double reading(int phase) const { return phases.at(std::size_t(phase)).read(signal.at(std::size_t(phase))); }

    void update(Module& module, double seconds) override;
    PrivateResult handlePrivate(Module& module, const PrivateCommand& command, double seconds) override;
};

// The frequency transducer N247.
//
// Register 0x0010: the frequency in whole hertz in bits 14..0, rounded and clamped to
// 0..32767; bit 15 is zero. No private commands.
class Frequency : public Behaviour {
public:
    double hertz = 50.0;

    void update(Module& module, double seconds) override;
};

} // namespace rx::sim
