/*
 * Turns the replies of the two four-wire windows into Text3 texts, through the powerTick that the
 * single-phase window uses as well. The tables give each reading its data byte and its box, and
 * plainReadings fills the boxes that both windows show the same way. The two display functions add
 * the power factor and, in one window, the phase powers. With the automatic check on, fourWireTick
 * goes by kFourWireCheck instead of its display function.
 */
#include "testwin/fourwire.h"

#include "testwin/codec.h"
#include "testwin/singlephase.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

// Where the readings are: data bytes (1-based) and boxes.
constexpr PhaseBox kVoltages[] = {{1, 1, "A相"}, {5, 3, " B相"}, {9, 5, " C相"}};
constexpr PhaseBox kCurrents[] = {{3, 2, " A相"}, {7, 4, " B相"}, {11, 6, " C相"}};
constexpr DataBox kActive{13, 7};
constexpr DataBox kReactive{15, 8};
constexpr DataBox kPowerFactor{17, 9};
constexpr DataBox kFrequency{19, 10};
// Bytes 29 to 34 lie beyond the 28 data bytes of fourteen registers, so only the
// seventeen-register tick may read them.
constexpr DataBox kPhasePowers[] = {{29, 12}, {31, 13}, {33, 14}};
constexpr EnergyLayout energies(int decimals) { return {21, 0, 25, 11, decimals}; }

// The totals' 10000 stands for the rated power of all three phases.
constexpr double kThreePhases = 3;

// The factor stays 3 here whatever kMw65Input reads. The resolution of 0.1 matches the one decimal
// that frequencyText leaves.
const PowerCheckLayout kFourWireCheck{
    .voltages = kVoltages,
    .currents = kCurrents,
    .active = kActive,
    .reactive = kReactive,
    .powerFactor = kPowerFactor,
    .frequency = kFrequency,
    .readingText = rangeReadingText,
    .ratedFactor = kThreePhases,
    .totalJudgement = ratedTotalJudgement,
    .frequencyText = frequencyText,
    .frequencyResolution = 0.1,
    .noSignal = NoSignal::VoltageBoxReadsZero,
    .revealsText5 = false,
};

// What both windows show alike, in black: the phase voltages and currents, the totals with
// the given factor and the frequency.
void plainReadings(const QByteArray& d, double totalsFactor, const TickInput& in, TickView& out)
{
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    for (const PhaseBox& v : kVoltages)
        out.text3[v.box] = rangeReadingText(d, v.dataByte, u);
    for (const PhaseBox& c : kCurrents)
        out.text3[c.box] = rangeReadingText(d, c.dataByte, i);
    for (const DataBox& total : {kActive, kReactive})
        out.text3[total.box] = powerText(d, total.dataByte, totalsFactor, u, i);
    out.text3[kFrequency.box] = frequencyText(d, kFrequency.dataByte);
    out.red.fill(false);
}

void fourWireDisplay(const QByteArray& d, const TickInput& in, TickView& out)
{
    // With U = 100 and I = 5, a raw 10000 shows 1500 at factor 3 and 500 when the input reads 1.
    plainReadings(d, in.own.value(kMw65Input) != 0 ? 1 : kThreePhases, in, out);
    // Three decimals, and a sign only when negative: "0.707", "-0.707".
    const SignMagnitude pf = signMagnitude16At(d, kPowerFactor.dataByte);
    out.text3[kPowerFactor.box] =
        (pf.sign == QLatin1String("-") ? pf.sign : QString()) + fixedText(pf.magnitude / 10000.0, 3);
}

void perPhaseDisplay(const QByteArray& d, const TickInput& in, TickView& out)
{
    plainReadings(d, kThreePhases, in, out);
    out.text3[kPowerFactor.box] = powerFactorText(d, kPowerFactor.dataByte);
    for (const DataBox& phase : kPhasePowers)
        out.text3[phase.box] = powerText(d, phase.dataByte, 1, numericValue(in.text1), numericValue(in.text2));
}

} // namespace

TickView fourWireTick(const TickInput& in)
{
    return powerTick(in, kFourWireRegisters, energies(3), fourWireDisplay, &kFourWireCheck);
}

// No check layout is handed over, so powerTick takes the display path even when the automatic
// check is on.
TickView perPhaseTick(const TickInput& in) { return powerTick(in, kPerPhaseRegisters, energies(4), perPhaseDisplay); }

} // namespace rx
