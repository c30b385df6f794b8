#pragma once
#include <QString>
#include <QStringList>

namespace rx {

// The automatic check of the power windows: test points chosen from the readings
// themselves, tolerance bands around them, the phase point chosen by the power factor.

// The fixed entries of the test-point combos. The voltage and current points run from 100 %
// down to 0 %, so an index means the same point in every window's list.
const QStringList& comVoltEntries();   // "100", "50", "20", "0 "
const QStringList& comCurrenEntries(); // "100", "70", "50", "20", "10", "5   ", "0 "
const QStringList& comphaseEntries();  // "0 ", "30", "45", "60", "135", "225", "315"

// The "0 " entries the combos start on.
constexpr int kVoltZeroIndex = 3;
constexpr int kCurrentZeroIndex = 6;
constexpr int kPhaseZeroIndex = 0;

// The numeric value of an entry at an index of a list ("5   " is 5).
double entryValue(const QStringList& entries, int index);

// Where a ratio text "starts with 1": at its first non-blank character, or (as one window
// has it) at its second character whatever the first, so that "-1.5" counts too.
enum class LeadingOne { FirstNonBlank, SecondCharacter };

// The voltage point (index into comVoltEntries()) selected by the ratio text of
// reading / range: by its third character, 100 for 0.9 <= r < 2, 50 for 0.4 <= r < 0.6,
// 20 for 0.1 <= r < 0.3, else 0.
int voltagePointIndex(const QString& ratio, LeadingOne one = LeadingOne::FirstNonBlank);

// The current point (index into comCurrenEntries()) selected by the ratio text, comparing its
// third and fourth characters as text: 100 for 0.98 <= r < 2, 70 for 0.68 <= r < 0.73,
// 50 for 0.48 <= r < 0.53, 20 for 0.18 <= r < 0.23, 10 for 0.08 <= r < 0.13,
// 5 for 0.04 <= r < 0.06, else 0.
int currentPointIndex(const QString& ratio, LeadingOne one = LeadingOne::FirstNonBlank);

// What a check judged a reading box by. Every automatic check reports, for each box it judged,
// the value it expected, the half-width of the band it allowed around it and whether the
// reading fell outside (the box is then marked); and, so that a judged reading can be put on
// a certificate, what the box's figure is a fraction of and the step of its last shown digit.
enum class Quantity { Voltage, Current, ActivePower, ReactivePower, PowerFactor, Frequency };

// The test points an expected value was taken at, as indices into the combo lists: a point the
// value does not depend on is kPointNotUsed; a phase point the power factor did not select
// (zero is then expected) is kPointNotSelected.
constexpr int kPointNotUsed = -1;
constexpr int kPointNotSelected = -2;

struct Judgement {
    Quantity quantity = Quantity::Voltage;
    int phase = -1;      // 0, 1, 2 for phase A, B, C; -1 for a total or the only channel
    double expected = 0; // in the box's unit
    double band = 0;     // half-width, >= 0
    bool fails = false;  // the check marked the box
    int voltPoint = kPointNotUsed;
    int currentPoint = kPointNotUsed;
    int phasePoint = kPointNotUsed;
    double fullScale = 0;  // what 10000 of the register stands for (0: no such scale)
    double resolution = 0; // the step of the shown figure

    bool operator==(const Judgement&) const = default;
};

// A reading judged against expected +/- band (outOfBand, below): expected, |band| and the
// verdict; the caller names the quantity and its points.
Judgement bandJudgement(double reading, double expected, double band);

// A reading judged between two limits in the sense of its direction (withinDirected, below):
// the limits' centre, their half-distance and the verdict.
Judgement directedJudgement(double v, double low, double high, bool positive);

// A voltage or current reading, as its box shows it, against the test point that its ratio to
// the range selects: the point's index in its combo list, the value expected there, the band
// and whether the reading lies outside it.
enum class Channel { Voltage, Current };
struct ChannelCheck {
    int point = 0;
    bool outOfBand = false;
    double expected = 0;
    float band = 0;
};
ChannelCheck checkChannel(Channel channel, const QString& shown, double range,
                          LeadingOne one = LeadingOne::FirstNonBlank);

// Tolerance of a voltage or current reading: 0.16 % of the range, held in single precision.
float rangeBand(double range);
// Tolerance of a power reading: 0.35 % of the rated power, held in single precision.
float powerBand(double ratedPower);

// A reading below expected - band or above expected + band. A negative band (a negative
// range typed in) fails every reading; a zero band passes the expected value only.
bool outOfBand(double reading, double expected, double band);

// The phase point chosen by the first four characters of the power factor's signed fixed text
// ("+0.8660" gives "+0.8") and, for the 0.7 cases, by the sign of the reactive power.
struct PhasePoint {
    int comphaseIndex = -1; // -1: the combo keeps its selection
    float cos = 0;
    float sin = 0;
    bool cosPositive = false; // the sense of the active power and of the power factor
    bool sinPositive = false; // the sense of the reactive power
};
PhasePoint phasePoint(const QString& powerFactorFixedText, const QString& reactiveSign);

// A reading between two limits taken in the sense of the quantity's direction: with a positive
// sense it passes for low <= v <= high, otherwise for high <= v <= low (the limits of a negative
// expected value, whose band is negative too, then still enclose it).
bool withinDirected(double v, double low, double high, bool positive);

// The power factor check: with a positive sense it passes for x*0.9965 <= v <= x*1.0035,
// otherwise for x*1.0035 <= v <= x*0.9965; at no recognised point (x = 0) only 0 passes.
Judgement powerFactorJudgement(float x, bool positive, double v);
bool powerFactorPasses(float x, bool positive, double v);

// A frequency below 49 Hz or above 61 Hz; judged, the window's centre and half-width.
bool frequencyOutOfRange(double hz);
Judgement frequencyJudgement(double hz);

// A frequency below 49 Hz or above 61 Hz is abnormal, unless the voltage box reads exactly
// "0" (no signal applied).
bool noSignalShown(const QString& voltageBoxText);
bool frequencyAbnormal(double hz, const QString& voltageBoxText);

// A range box that is empty or reads 0 becomes "1" before the check uses it.
QString checkedRange(const QString& rangeText);

} // namespace rx
