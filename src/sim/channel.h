#pragma once
#include <cstdint>

#include "sim/module.h"

namespace rx::sim {

// One measuring channel of a module. The signal applied to it is a share of its range
// (1.0 = 100 %); it reads (signal × hardware gain + hardware offset + calibration offset) ×
// calibration gain.
struct Channel {
    struct Stage {
        double gain = 1.0;
        double offset = 0.0; // a share of the range
    };
    // What the input stage does to the signal, which calibration is there to correct.
    Stage hardware;
    // What the calibration commands set; the factory values change nothing.
    Stage calibration;

    double read(double signal) const;
    // Zero point: the channel reads 0 with this signal applied.
    void zero(double signal);
    // Standard values: back to the factory calibration.
    void standard() { calibration = {}; }
};

// Sub-commands of the private function that the models share: the short-form zero points of
// current and voltage and the standard values, the long-form rated-value calibration of a
// voltage and of a current channel.
constexpr std::uint8_t kCurrentZero = 0x30;
constexpr std::uint8_t kVoltageZero = 0x31;
constexpr std::uint8_t kStandardValues = 0x37;
constexpr std::uint8_t kRatedVoltage = 0x54;
constexpr std::uint8_t kRatedCurrent = 0x57;

// Reply lengths of the private commands, CRC included: the short form's zero points and
// standard values (of the single-channel and single-phase modules; the three-phase power
// modules reply longer), and the long form's calibrations (rated value, phase).
constexpr int kShortCommandReply = 10;
constexpr int kLongCommandReply = 8;
// The rated-value coefficient that stands for 1.0.
constexpr double kUnityCoefficient = 4194304.0;

// Rated-value calibration of a channel by a long command: its calibration gain is multiplied
// by coefficient / 4194304. A coefficient of 0 is refused and changes nothing.
PrivateResult rateChannel(Channel& channel, const PrivateCommand& command);

} // namespace rx::sim
