#pragma once
#include <cstdint>

namespace rx::sim {

// Register forms of measured values. A share is a fraction of the range (1.0 = 100 %).

// 16-bit two's complement in ten-thousandths of the range, clamped: 1.0 gives 10000.
std::uint16_t shareWord(double share);
// 16-bit sign-magnitude (bit 15 set for negative values) in ten-thousandths, magnitude
// clamped to 0x7FFF; a magnitude that rounds to 0 has no sign.
std::uint16_t signMagnitude16(double share);
// 32-bit sign-magnitude (bit 31 the sign) of a count, its magnitude truncated and clamped to
// 0x7FFFFFFF; a magnitude below 1 has no sign.
std::uint32_t signMagnitude32(double count);
// 16-bit unsigned, rounded and clamped to 0..65535.
std::uint16_t unsignedWord(double value);

} // namespace rx::sim
