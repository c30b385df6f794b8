#pragma once
#include <QByteArray>

#include "input.h"
#include "testwin/view.h"

namespace rxfuzz {

// A window's tick input as a fuzzer's bytes, in this order:
//   flags: 1 automatic check, 2 "MW65" ticked, 4 kHz unit, 8 make the reply genuine
//   the address polled
//   the voltage, current and phase point selections (each taken modulo its list, -1 = none)
//   two bytes of red boxes, Text3(0) in the lowest bit
//   Text1, Text2 and the kept data bytes, each a length byte and its bytes (texts in UTF-8)
//   the reply: every byte that is left.
// "Genuine" puts the address, function 03, the byte count and the CRC into the reply, so that
// the fuzzer gets past the reply check to the decode for every length.
enum Flags : std::uint8_t { AutoCheck = 1, Mw65 = 2, KiloHertz = 4, Genuine = 8 };

rx::TickInput tickInput(Input& in);

// The bytes that read back as the given input (the reply taken as it is).
QByteArray tickInputBytes(const rx::TickInput& t);

} // namespace rxfuzz
