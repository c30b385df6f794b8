#include "testwin/threewire.h"

#include <cmath>

#include "testwin/codec.h"
#include "testwin/singlephase.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

// Where the readings are: data bytes (1-based) and boxes. The A phase comes first, so that
// the combos end on the C phase's points.
constexpr PhaseBox kVoltages[] = {{1, 1, "A相"}, {5, 3, " C相"}};
constexpr PhaseBox kCurrents[] = {{3, 2, " A相"}, {7, 4, " C相"}};
constexpr DataBox kActive{9, 5};
constexpr DataBox kReactive{11, 6};
constexpr DataBox kPowerFactor{13, 7};
constexpr DataBox kFrequency{15, 8};
constexpr EnergyLayout kEnergies{.activeByte = 17, .activeBox = 0, .reactiveByte = 21, .reactiveBox = 9, .decimals = 3};

// Degrees to radians with pi taken as 3.14159.
constexpr double kDegree = 0.017453277777777776;

// A total power against what a three-wire meter gives at the points: the band is taken in the
// sense of the quantity's direction, in single precision.
Judgement threeWireTotalJudgement(const TotalReading& r)
{
    const ThreeWireExpectation x = threeWireExpectation(r.u, r.i, r.points, r.phase);
    const float expected = r.reactive ? x.reactive : x.active;
    const float band = r.reactive ? x.reactiveBand : x.activeBand;
    const auto reading = static_cast<float>(r.reading);
    const float low = expected - band;
    const float high = expected + band;
    return directedJudgement(reading, low, high, r.reactive ? r.phase.sinPositive : r.phase.cosPositive);
}

// In the check the phase readings are signed-magnitude words, and the box of a zero voltage
// reads "+0", so the signal is judged by the register.
const PowerCheckLayout kThreeWireCheck{
    .voltages = kVoltages,
    .currents = kCurrents,
    .active = kActive,
    .reactive = kReactive,
    .powerFactor = kPowerFactor,
    .frequency = kFrequency,
    .readingText = signedRangeReadingText,
    .ratedFactor = 1,
    .totalJudgement = threeWireTotalJudgement,
    .frequencyText = fullFrequencyText,
    .frequencyResolution = 0.001,
    .noSignal = NoSignal::VoltageMagnitudeIsZero,
    .revealsText5 = true,
};

void plainDisplay(const QByteArray& d, const TickInput& in, TickView& out)
{
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    for (const PhaseBox& v : kVoltages)
        out.text3[v.box] = rangeReadingText(d, v.dataByte, u);
    for (const PhaseBox& c : kCurrents)
        out.text3[c.box] = rangeReadingText(d, c.dataByte, i);
    for (const DataBox& total : {kActive, kReactive})
        out.text3[total.box] = powerText(d, total.dataByte, 1, u, i);
    out.text3[kPowerFactor.box] = powerFactorText(d, kPowerFactor.dataByte);
    out.text3[kFrequency.box] =
        out.text3[kVoltages[0].box] == QLatin1String("0") ? QStringLiteral("0") : frequencyText(d, kFrequency.dataByte);
    out.red.fill(false);
}

} // namespace

ThreeWireExpectation threeWireExpectation(double u, double i, const TestPoints& points, const PhasePoint& phase)
{
    if (phase.comphaseIndex < 0)
        return {};
    const double angle = entryValue(comphaseEntries(), phase.comphaseIndex);
    const auto e = static_cast<float>(std::cos((30 + angle) * kDegree));
    const auto f = static_cast<float>(std::cos((30 - angle) * kDegree));
    const float g =
        phase.comphaseIndex == kPhaseZeroIndex ? 0.0f : static_cast<float>(std::cos((90 - angle) * kDegree));
    // K in full: held as a rounded 16-bit integer it would overflow above 32767 and, for
    // small ranges, move the expected value by more than the band.
    const double k = u * i * (entryValue(comCurrenEntries(), points.current) / 100)
                     * (entryValue(comVoltEntries(), points.volt) / 100);
    ThreeWireExpectation x;
    x.active = static_cast<float>(k * e + k * f);
    x.activeBand = static_cast<float>(u * i * (e + f) * 0.35 / 100);
    x.reactive = static_cast<float>(k * g * 2);
    x.reactiveBand = static_cast<float>(u * i * 2 * g * 0.35 / 100);
    return x;
}

TickView threeWireTick(const TickInput& in)
{
    return powerTick(in, kThreeWireRegisters, kEnergies, plainDisplay, &kThreeWireCheck);
}

} // namespace rx
