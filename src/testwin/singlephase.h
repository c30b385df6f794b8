#pragma once
#include <QByteArray>
#include <QString>

#include "testwin/checks.h"
#include "testwin/view.h"

namespace rx {

// Pieces of a power window's polling tick that every power window uses. Data bytes are
// counted from 1, as the reply's register map numbers them.

// An energy counter from data bytes k..k+3 (32-bit signed-magnitude): the sign and
// magnitude x U x I / 1000 / 3600 with the given decimals ("-0.001").
QString energyText(const QByteArray& data, int k, double u, double i, int decimals);

// A voltage or current register (16-bit two's complement, ten-thousandths of the range) as
// the plain display shows it: the number text of word x range / 10000 ("220", "-0.0001").
QString rangeReadingText(const QByteArray& data, int k, double range);

// A power register (16-bit signed-magnitude, ten-thousandths of U x I): the sign and
// magnitude x U x I / 10000 with four decimals ("-11.0000").
QString powerText(const QByteArray& data, int k, double u, double i);

// The power factor register (16-bit signed-magnitude, ten-thousandths): the sign followed by
// the number text of the magnitude ("+0.866", "+1").
QString powerFactorText(const QByteArray& data, int k);

// The frequency register (16-bit unsigned, 0.001 Hz) in Hz.
double frequencyHz(const QByteArray& data, int k);

// A box marked: the mark appended and the text red.
void markFailed(TickView& out, int box, const char* mark = "超标");

// A power or power-factor failure: the box is marked and Text5 shown with the message.
void reportFailure(TickView& out, int box, const char* message);

// A voltage or current reading in the automatic check, 'value' in ten-thousandths of its
// range. The range box (Text1 for voltage, Text2 for current) becomes "1" when empty or 0; the
// box shows 'sign' followed by the number text of value x range / 10000; the combo takes the
// point the reading selects; a reading outside the point's band is marked. Returns whether
// it was.
bool checkRangeReading(TickView& out, Channel channel, int box, const QString& sign,
                       double value);

// The phase point of the automatic check: the power factor box shows the signed fixed text
// with four decimals, whose first characters and the sign of the reactive power select the
// point; a recognised point is selected in the phase combo.
PhasePoint selectPhasePoint(TickView& out, int box, const QByteArray& data, int powerFactor,
                            int reactive);

// The power factor box rewritten as sign and number text and checked against the phase point.
void checkPowerFactor(TickView& out, int box, const QByteArray& data, int powerFactor,
                      const PhasePoint& phase);

// The frequency box in the automatic check: the number text in Hz ("49.925"), marked
// "不正常" outside 49 to 61 Hz when a signal is applied.
void checkFrequency(TickView& out, int box, const QByteArray& data, int k, bool signalApplied);

// How a power window's tick reads its reply: the registers polled from 0x0010, where the
// energies lie, the boxes that show them, and the window's plain display and automatic check
// of a complete reply's data bytes.
struct PowerTickDecode {
    int registers = 0;
    int activeEnergy = 0;       // data bytes of the two energy counters
    int reactiveEnergy = 0;
    int activeEnergyBox = 0;
    int reactiveEnergyBox = 0;
    int energyDecimals = 3;
    void (*plainDisplay)(const QByteArray& data, double u, double i, TickView& out) = nullptr;
    void (*automaticCheck)(const QByteArray& data, TickView& out) = nullptr;
};

// One polling tick of a power window: the data kept from the last genuine reply, the
// energies from them scaled by the ranges as they stand, and, for a complete reply, the
// plain display or (when ticked) the automatic check.
TickView powerTick(const TickInput& in, const PowerTickDecode& decode);

// One polling tick of the single-phase window, from the reply it got to what it shows.
// The reply holds ten registers from 0x0010: 25 bytes with address, function, count and CRC.
// Text3(0) and Text3(7) are the energies, Text3(1)..Text3(6) the readings.
constexpr int kSinglePhaseRegisters = 10;
TickView singlePhaseTick(const TickInput& in);

} // namespace rx
