/*
 * Judges readings of the power windows against tolerance bands. For voltage and current,
 * checkChannel turns the shown text into a number, picks a test point from the characters of its
 * ratio to the range, and derives the expected value and band from the range. Power factor limits
 * follow from the phase point's cosine, and frequency limits are constants. The functions keep no
 * changing state, but the range serves as a divisor, so it has to pass through checkedRange first.
 */
#include "testwin/checks.h"

#include <cmath>

#include "testwin/textforms.h"

namespace rx {
namespace {

bool startsWithOne(const QString& ratio, LeadingOne one)
{
    if (one == LeadingOne::SecondCharacter)
        return ratio.mid(1, 1) == QLatin1String("1");
    const QString rest = ratio.trimmed();
    return rest.startsWith(QLatin1Char('1'));
}

// The frequencies a module may report with a signal applied.
constexpr double kLowestFrequency = 49;
constexpr double kHighestFrequency = 61;

// The order is by character code, not by number, so a one-digit text still falls inside a
// two-digit pair: "5" lies between "48" and "52".
bool between(const QString& low, const QString& d, const QString& high)
{
    return QString::compare(low, d) <= 0 && QString::compare(d, high) <= 0;
}

} // namespace

const QStringList& comVoltEntries()
{
    // The order is fixed: voltagePointIndex returns positions in this list and kVoltZeroIndex
    // names the last one, so moving an entry changes the expected values.
    static const QStringList entries{QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("20"),
                                     QStringLiteral("0 ")};
    return entries;
}

const QStringList& comCurrenEntries()
{
    static const QStringList entries{QStringLiteral("100"), QStringLiteral("70"), QStringLiteral("50"),
                                     QStringLiteral("20"),  QStringLiteral("10"), QStringLiteral("5   "),
                                     QStringLiteral("0 ")};
    return entries;
}

const QStringList& comphaseEntries()
{
    static const QStringList entries{QStringLiteral("0 "), QStringLiteral("30"),  QStringLiteral("45"),
                                     QStringLiteral("60"), QStringLiteral("135"), QStringLiteral("225"),
                                     QStringLiteral("315")};
    return entries;
}

double entryValue(const QStringList& entries, int index)
{
    // An index outside the list, such as -1 for no selection, gives 0 without reading an entry.
    return index >= 0 && index < entries.size() ? numericValue(entries[index]) : 0;
}

int voltagePointIndex(const QString& ratio, LeadingOne one)
{
    // In " .52" this is the first decimal, "5". A text that is too short gives an empty string,
    // which matches none of the digits.
    const QString c = ratio.mid(2, 1);
    if (c == QLatin1String("5") || c == QLatin1String("4"))
        return 1;
    if (c == QLatin1String("2") || c == QLatin1String("1"))
        return 2;
    if (c == QLatin1String("9") || startsWithOne(ratio, one))
        return 0;
    // A ratio between the points also ends here: 30 on a range of 100 is then judged against 0 and
    // fails.
    return kVoltZeroIndex;
}

int currentPointIndex(const QString& ratio, LeadingOne one)
{
    // For " 1.5" this is ".5", which sorts before "0" and so misses the pairs below, leaving the
    // leading 1 to select the 100 % point.
    const QString d = ratio.mid(2, 2);
    if (between(QStringLiteral("68"), d, QStringLiteral("72")))
        return 1;
    if (between(QStringLiteral("48"), d, QStringLiteral("52")))
        return 2;
    if (between(QStringLiteral("18"), d, QStringLiteral("22")))
        return 3;
    if (between(QStringLiteral("08"), d, QStringLiteral("12")) || d == QLatin1String("1"))
        return 4;
    if (between(QStringLiteral("04"), d, QStringLiteral("05")))
        return 5;
    if (startsWithOne(ratio, one) || QString::compare(d, QStringLiteral("98")) >= 0)
        return 0;
    return kCurrentZeroIndex;
}

ChannelCheck checkChannel(Channel channel, const QString& shown, double range, LeadingOne one)
{
    const double reading = numericValue(shown);
    const QString ratio = ratioText(reading / range);
    const bool voltage = channel == Channel::Voltage;
    ChannelCheck c;
    c.point = voltage ? voltagePointIndex(ratio, one) : currentPointIndex(ratio, one);
    const double point = entryValue(voltage ? comVoltEntries() : comCurrenEntries(), c.point);
    // With a range of 100 and 50.1 shown, the 50 % point gives 50 with a band of 0.16, so the
    // reading passes.
    c.expected = range * point / 100;
    c.band = rangeBand(range);
    c.outOfBand = outOfBand(reading, c.expected, c.band);
    return c;
}

float rangeBand(double range) { return static_cast<float>(range * 0.16 / 100); }

float powerBand(double ratedPower) { return static_cast<float>(ratedPower * 0.35 / 100); }

bool outOfBand(double reading, double expected, double band)
{
    return reading < expected - band || reading > expected + band;
}

Judgement bandJudgement(double reading, double expected, double band)
{
    Judgement j;
    j.expected = expected;
    // The verdict below uses the signed band, so a negative one still fails the reading although
    // the stored half-width is positive.
    j.band = std::abs(band);
    j.fails = outOfBand(reading, expected, band);
    return j;
}

Judgement directedJudgement(double v, double low, double high, bool positive)
{
    Judgement j;
    j.expected = (low + high) / 2;
    j.band = std::abs(high - low) / 2;
    j.fails = !withinDirected(v, low, high, positive);
    return j;
}

PhasePoint phasePoint(const QString& powerFactorFixedText, const QString& reactiveSign)
{
    // The text is cut, not rounded, so "+0.8999" still selects the 30 degree point.
    const QString s = powerFactorFixedText.left(4);
    const bool reactivePlus = reactiveSign == QLatin1String("+");
    constexpr float c45 = 0.7071f;
    if (s == QLatin1String("+0.9") || s == QLatin1String("+1.0"))
        return {0, 1.0f, 0.0f, true, true};
    if (s == QLatin1String("+0.8"))
        return {1, 0.866f, 0.5f, true, true};
    if (s == QLatin1String("+0.7"))
        return reactivePlus ? PhasePoint{2, c45, c45, true, true} : PhasePoint{6, c45, -c45, true, false};
    if (s == QLatin1String("+0.5"))
        return {3, 0.5f, 0.866f, true, true};
    if (s == QLatin1String("-0.7"))
        return reactivePlus ? PhasePoint{4, -c45, c45, false, true} : PhasePoint{5, -c45, -c45, false, false};
    // No match, as for "+0.6" or "-0.9", leaves index -1 with zero cosine and sine.
    return {};
}

bool withinDirected(double v, double low, double high, bool positive)
{
    return positive ? low <= v && v <= high : high <= v && v <= low;
}

Judgement powerFactorJudgement(float x, bool positive, double v)
{
    // For x = -0.7071 the limits are about -0.7046 and -0.7096, so low is the greater one and
    // positive must be false for a reading between them to pass.
    Judgement j = directedJudgement(v, x * 0.9965, x * 1.0035, positive);
    j.quantity = Quantity::PowerFactor;
    return j;
}

bool powerFactorPasses(float x, bool positive, double v) { return !powerFactorJudgement(x, positive, v).fails; }

bool frequencyOutOfRange(double hz) { return hz < kLowestFrequency || hz > kHighestFrequency; }

Judgement frequencyJudgement(double hz)
{
    Judgement j;
    j.quantity = Quantity::Frequency;
    // Works out as 55 Hz with a half-width of 6 Hz; the limits themselves pass.
    j.expected = (kLowestFrequency + kHighestFrequency) / 2;
    j.band = (kHighestFrequency - kLowestFrequency) / 2;
    j.fails = frequencyOutOfRange(hz);
    return j;
}

bool noSignalShown(const QString& voltageBoxText) { return voltageBoxText == QLatin1String("0"); }

bool frequencyAbnormal(double hz, const QString& voltageBoxText)
{
    return !noSignalShown(voltageBoxText) && frequencyOutOfRange(hz);
}

QString checkedRange(const QString& rangeText)
{
    return rangeText.isEmpty() || numericValue(rangeText) == 0 ? QStringLiteral("1") : rangeText;
}

} // namespace rx
