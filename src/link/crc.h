#pragma once
#include <QByteArray>
#include <array>
#include <cstdint>

namespace rx {

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF, no final XOR), computed byte-wise with the
// two constant lookup tables of the Modbus serial line.
std::uint8_t CRCHi(int index);
std::uint8_t CRCLo(int index);

// Element 0 is the high byte of the CRC value, element 1 the low byte. Frames carry them low
// byte first.
using CrcPair = std::array<std::uint8_t, 2>;
CrcPair CRC16(const QByteArray& bytes);

} // namespace rx
