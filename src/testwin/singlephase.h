#pragma once
#include <QByteArray>
#include <QString>

#include "testwin/view.h"

namespace rx {

// Pieces of a power window's polling tick that every power window uses.

// An energy counter from data bytes k..k+3 (32-bit signed-magnitude): the sign and
// magnitude x U x I / 1000 / 3600 with the given decimals ("-0.001").
QString energyText(const QByteArray& data, int k, double u, double i, int decimals);

// One polling tick of the single-phase window, from the reply it got to what it shows.
// The reply holds ten registers from 0x0010: 25 bytes with address, function, count and CRC.
// Text3(0) and Text3(7) are the energies, Text3(1)..Text3(6) the readings.
constexpr int kSinglePhaseRegisters = 10;
TickView singlePhaseTick(const TickInput& in);

} // namespace rx
