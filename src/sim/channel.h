#pragma once
#include <cstdint>

namespace rx::sim {

// One measuring input of a module (a voltage or a current) in shares of its range
// (1.0 = 100 %). Its input stage has a gain and an offset of its own, which calibration is
// there to correct: the channel reads (applied × hardwareGain + hardwareOffset + offset) × gain.
struct Channel {
    // A rated-value coefficient of 4194304 (0x400000) stands for 1.0.
    static constexpr double kUnity = 4194304.0;

    double hardwareGain = 1.0;
    double hardwareOffset = 0.0;
    // What calibration sets; the factory values change nothing.
    double gain = 1.0;
    double offset = 0.0;

    double read(double applied) const;
    // Zero point: the channel reads 0 with this applied.
    void zero(double applied);
    // Rated-value calibration: the gain is multiplied by coefficient / 4194304.
    void calibrate(std::uint32_t coefficient);
    // Back to the factory calibration.
    void reset();
};

} // namespace rx::sim
