/*
 * Turns measured values into register words, clamping before each integer cast because casting an
 * out-of-range double is undefined.
 */
#include "sim/encoding.h"

#include <algorithm>
#include <cmath>

namespace rx::sim {

std::uint16_t shareWord(double share)
{
    const double raw = std::clamp(std::round(share * 10000.0), -32768.0, 32767.0);
    // A share of -0.5 gives -5000, sent as 0xEC78.
    return std::uint16_t(std::int16_t(raw));
}

std::uint16_t signMagnitude16(double share)
{
    const auto magnitude = std::uint16_t(std::min(std::round(std::fabs(share) * 10000.0), 32767.0));
    // Here -0.5 gives 0x9388.
    return magnitude != 0 && share < 0 ? std::uint16_t(0x8000 | magnitude) : magnitude;
}

std::uint32_t signMagnitude32(double count)
{
    // Truncates towards zero: -2.9 gives 0x80000002.
    const auto magnitude = std::uint32_t(std::min(std::floor(std::fabs(count)), 2147483647.0));
    return magnitude != 0 && count < 0 ? 0x80000000u | magnitude : magnitude;
}

std::uint16_t unsignedWord(double value) { return std::uint16_t(std::clamp(std::round(value), 0.0, 65535.0)); }

} // namespace rx::sim
