#pragma once
#include <QByteArray>
#include <QString>
#include <span>

#include "testwin/checks.h"
#include "testwin/view.h"

namespace rx {

// Pieces of a power window's polling tick that every power window uses.

// An energy counter from data bytes k..k+3 (32-bit signed-magnitude): the sign and
// magnitude x U x I / 1000 / 3600 with the given decimals ("-0.001").
QString energyText(const QByteArray& data, int k, double u, double i, int decimals);

// A voltage or current from the 16-bit two's complement word at data bytes k, k+1, in
// ten-thousandths of its range: the number text of raw x range / 10000 ("219.978", "0.5").
QString rangeReadingText(const QByteArray& data, int k, double range);

// The same from the 16-bit signed-magnitude word, as the three-wire check reads it: the sign
// followed by the number text of magnitude x range / 10000 ("+220", "-0.0001").
QString signedRangeReadingText(const QByteArray& data, int k, double range);

// A power factor from the 16-bit signed-magnitude word at data bytes k, k+1, 10000 standing
// for 1: the sign and the number text of the magnitude ("+0.7071", "+1", "-0.5").
QString powerFactorText(const QByteArray& data, int k);

// A frequency from the unsigned word at data bytes k, k+1, in 0.001 Hz: with one decimal
// ("50.0", "49.9"), or in full ("49.925", "50").
QString frequencyText(const QByteArray& data, int k);
QString fullFrequencyText(const QByteArray& data, int k);

// A power from the 16-bit signed-magnitude word at data bytes k, k+1, where 10000 stands for
// factor x U x I: the sign and the scaled magnitude with four decimals ("-3.0000").
QString powerText(const QByteArray& data, int k, double factor, double u, double i);

// Where a power window keeps its two energy counters and how many decimals it shows.
struct EnergyLayout {
    int activeByte; // data byte of the active energy's top byte (1-based)
    int activeBox;  // Text3 box it is shown in
    int reactiveByte;
    int reactiveBox;
    int decimals;
};

// A power window's plain display of the data bytes of a complete reply.
using PowerDisplay = void (*)(const QByteArray& data, const TickInput& in, TickView& out);

struct PowerCheckLayout;

// The course of every power window's tick: the view carried over, the data bytes kept (a
// genuine reply's replace the last ones), the energies shown from the kept data with the
// ranges as they stand, and, only for a complete reply of 'registers' registers, the window's
// automatic check of its data bytes (below) when the window has one and it is ticked, else
// its plain display.
TickView powerTick(const TickInput& in, int registers, const EnergyLayout& energies, PowerDisplay display,
                   const PowerCheckLayout* check = nullptr);

// The automatic check of a power window, described by where its readings are.
struct DataBox {
    int dataByte; // first data byte (1-based)
    int box;      // Text3 box
};
struct PhaseBox {
    int dataByte;
    int box;
    const char* name; // collected into Text5 when the reading fails: "A相", " B相"
};

// A total power reading as the check judges it at the points selected.
struct TotalReading {
    bool reactive = false; // the total reactive power, else the total active power
    double reading = 0;    // the numeric value of its box
    double u = 0;          // the ranges as the check uses them
    double i = 0;
    double ratedFactor = 1;
    TestPoints points; // the points selected (those of the last phase)
    PhasePoint phase;
};

// The single-phase and four-wire test: rated power ratedFactor x U x I, expected rated x
// current point x voltage point x cos (sin for the reactive power) of the phase point, band
// 0.35 % of the rated power.
Judgement ratedTotalJudgement(const TotalReading& r);

// Where the frequency check looks to see that no signal is applied (it then marks nothing).
enum class NoSignal {
    VoltageBoxReadsZero,    // the first voltage box reads exactly "0"
    VoltageMagnitudeIsZero, // the first voltage's signed-magnitude register is 0
};

struct PowerCheckLayout {
    std::span<const PhaseBox> voltages; // in the order checked; the last one's point stays
    std::span<const PhaseBox> currents;
    DataBox active;
    DataBox reactive;
    DataBox powerFactor;
    DataBox frequency;
    // How the phase readings are decoded in the check: rangeReadingText or signedRangeReadingText.
    QString (*readingText)(const QByteArray& data, int k, double range);
    double ratedFactor;                                      // totals shown as of ratedFactor x U x I
    Judgement (*totalJudgement)(const TotalReading& r);      // the test of the total powers
    QString (*frequencyText)(const QByteArray& data, int k); // the frequency box's form
    double frequencyResolution;                              // its last digit, in Hz
    NoSignal noSignal;
    bool revealsText5; // a power or power-factor failure shows Text5
};

// Checks every reading against the point it selects, in this order: the voltages and the
// currents of the phases (each against the point its own reading selects; the combos keep the
// points of the last phase; the failing phases' names, then "电压超标" or "电流超标", go to
// Text5), the phase point from the power factor and the reactive sign, the active and reactive
// power at the selected points, the power factor and the frequency. Failing boxes turn red and
// get "超标" ("不正常" for the frequency); nothing turns black. Empty or zero ranges are
// rewritten to "1" first. Every judged box gets its judgement; the frequency is not judged
// while no signal is applied.
void automaticPowerCheck(const QByteArray& data, const PowerCheckLayout& layout, TickView& out);

// One polling tick of the single-phase window, from the reply it got to what it shows.
// The reply holds ten registers from 0x0010: 25 bytes with address, function, count and CRC.
// Text3(0) and Text3(7) are the energies, Text3(1)..Text3(6) the readings.
constexpr int kSinglePhaseRegisters = 10;
TickView singlePhaseTick(const TickInput& in);

} // namespace rx
