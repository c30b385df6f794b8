/*
 * Decodes the readings of a power reply into display texts and, when asked, judges them against
 * test points. powerTick is the common path of the power windows: it takes over the earlier state,
 * refreshes the energies, and for a complete reply runs either the window's display function or
 * automaticPowerCheck. The check works through voltages, currents, powers, power factor and
 * frequency in that order, because the later steps use the ranges and points that the earlier ones
 * leave in the TickView. Failures show as marked boxes, red flags and mostly a message in Text5.
 */
#include "testwin/singlephase.h"

#include <algorithm>
#include <cmath>

#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

// Appends to the box, so its reading must already be there, and must be read as a number before
// the mark is added.
void markFailed(TickView& out, int box, const char* mark = "超标")
{
    out.text3[box] += QString::fromUtf8(mark);
    out.red[box] = true;
}

// A power or power-factor failure: the box is marked and the message goes to Text5.
void reportFailure(const PowerCheckLayout& layout, TickView& out, int box, const char* message)
{
    // Only ever switches Text5 on; a layout that does not reveal it leaves an earlier true
    // standing.
    out.showText5 = out.showText5 || layout.revealsText5;
    out.text5 += QString::fromUtf8(message);
    markFailed(out, box);
}

// The phase a reading box belongs to, by its name: 0 for "A相", 1 for " B相", 2 for " C相".
int phaseOf(const PhaseBox& phase)
{
    // Trimming matters because most names begin with a space, which separates them in the joined
    // message. " B相" gives 'B' - 'A' = 1, and an empty name gives -1.
    const QString name = QString::fromUtf8(phase.name).trimmed();
    return name.isEmpty() ? -1 : name.at(0).unicode() - u'A';
}

// The voltages (or currents) of the phases, each shown and checked against the point its own
// reading selects. The names of the failing phases, then the channel's message, go to Text5.
void checkPhases(Channel channel, const QByteArray& d, std::span<const PhaseBox> phases,
                 QString (*readingText)(const QByteArray&, int, double), TickView& out)
{
    const bool voltage = channel == Channel::Voltage;
    QString& rangeBox = voltage ? out.text1 : out.text2;
    // The checked range is written back to the view, and automaticPowerCheck reads it from there
    // for the powers.
    rangeBox = checkedRange(rangeBox);
    const double range = numericValue(rangeBox);
    QString failed;
    for (const PhaseBox& phase : phases) {
        out.text3[phase.box] = readingText(d, phase.dataByte, range);
        // Judged from the text in the box, not from the raw word, so the verdict fits what is
        // shown. Each phase overwrites the point, and the last one's remains for the power check.
        const ChannelCheck c = checkChannel(channel, out.text3[phase.box], range);
        (voltage ? out.points.volt : out.points.current) = c.point;
        Judgement j = bandJudgement(numericValue(out.text3[phase.box]), c.expected, c.band);
        j.quantity = voltage ? Quantity::Voltage : Quantity::Current;
        j.phase = phaseOf(phase);
        (voltage ? j.voltPoint : j.currentPoint) = c.point;
        j.fullScale = range;
        // The value of one raw step: a range of 500 gives 0.05.
        j.resolution = std::abs(range) / 10000;
        out.judged[phase.box] = j;
        if (c.outOfBand) {
            markFailed(out, phase.box);
            failed += QString::fromUtf8(phase.name);
        }
    }
    // One message covers all the failing phases, for example "A相 C相电压超标".
    if (!failed.isEmpty())
        out.text5 += failed + (voltage ? QStringLiteral("电压超标") : QStringLiteral("电流超标"));
}

// Data bytes of the single-phase reply (1-based).
constexpr int kVoltage = 1;
constexpr int kCurrent = 3;
constexpr int kActive = 5;
constexpr int kReactive = 7;
constexpr int kPowerFactor = 9;
constexpr int kFrequency = 11;

constexpr PhaseBox kVoltages[] = {{kVoltage, 1, "A相"}};
constexpr PhaseBox kCurrents[] = {{kCurrent, 2, " A相"}};
// The frequency resolution of 0.001 goes with fullFrequencyText, which keeps the thousandths of
// the raw value.
const PowerCheckLayout kSinglePhaseCheck{
    .voltages = kVoltages,
    .currents = kCurrents,
    .active = {kActive, 3},
    .reactive = {kReactive, 4},
    .powerFactor = {kPowerFactor, 5},
    .frequency = {kFrequency, 6},
    .readingText = rangeReadingText,
    .ratedFactor = 1,
    .totalJudgement = ratedTotalJudgement,
    .frequencyText = fullFrequencyText,
    .frequencyResolution = 0.001,
    .noSignal = NoSignal::VoltageBoxReadsZero,
    .revealsText5 = true,
};
constexpr EnergyLayout kSinglePhaseEnergies{
    .activeByte = 13, .activeBox = 0, .reactiveByte = 17, .reactiveBox = 7, .decimals = 3};

void plainDisplay(const QByteArray& d, const TickInput& in, TickView& out)
{
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    out.text3[1] = rangeReadingText(d, kVoltage, u);
    out.text3[2] = rangeReadingText(d, kCurrent, i);
    out.text3[3] = powerText(d, kActive, 1, u, i);
    out.text3[4] = powerText(d, kReactive, 1, u, i);
    out.text3[5] = powerFactorText(d, kPowerFactor);
    out.text3[6] = frequencyText(d, kFrequency);
    // No verdict is given on this path, so no box may stay red.
    out.red.fill(false);
}

} // namespace

QString energyText(const QByteArray& data, int k, double u, double i, int decimals)
{
    const SignMagnitude e = signMagnitude32At(data, k);
    // Dividing by 1000 and 3600 turns watt-seconds into kilowatt-hours. A magnitude of 3600000
    // with U = 220 and I = 5 gives 1100.
    return signedFixedText(e.sign, e.magnitude * u * i / 1000 / 3600, decimals);
}

QString rangeReadingText(const QByteArray& data, int k, double range)
{
    // A raw 10000 stands for the full range: 5000 at a range of 200 reads 100.
    return numberText(word16At(data, k) * range / 10000);
}

QString signedRangeReadingText(const QByteArray& data, int k, double range)
{
    // The sign is decoded apart from the magnitude and put in front of the scaled number.
    const SignMagnitude v = signMagnitude16At(data, k);
    return v.sign + numberText(v.magnitude * range / 10000);
}

QString powerFactorText(const QByteArray& data, int k)
{
    const SignMagnitude pf = signMagnitude16At(data, k);
    return pf.sign + numberText(pf.magnitude / 10000.0);
}

// Read as unsigned because 50 Hz arrives as 50000, more than a signed 16-bit word can hold. One
// decimal is left, so 49987 shows as 50.0.
QString frequencyText(const QByteArray& data, int k) { return fixedText(unsignedWord16At(data, k) / 1000.0, 1); }

// Unlike frequencyText it does not round to one decimal: 49987 gives 49.987.
QString fullFrequencyText(const QByteArray& data, int k) { return numberText(unsignedWord16At(data, k) / 1000.0); }

QString powerText(const QByteArray& data, int k, double factor, double u, double i)
{
    const SignMagnitude p = signMagnitude16At(data, k);
    // A raw 10000 is factor * U * I. With factor 1, U = 220 and I = 5, a raw 5000 gives 550, shown
    // with four decimals.
    return signedFixedText(p.sign, p.magnitude * factor * u * i / 10000, 4);
}

TickView powerTick(const TickInput& in, int registers, const EnergyLayout& energies, PowerDisplay display,
                   const PowerCheckLayout* check)
{
    // Whatever is not written below stays as carriedOver sets it, which is what an incomplete
    // reply shows apart from its energies.
    TickView out = carriedOver(in);
    out.lastReplyData = keptData(in, registers);

    // The energies come from the last full reply, scaled by the ranges as they stand.
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    out.text3[energies.activeBox] = energyText(out.lastReplyData, energies.activeByte, u, i, energies.decimals);
    out.text3[energies.reactiveBox] = energyText(out.lastReplyData, energies.reactiveByte, u, i, energies.decimals);

    if (!completeReply(in, registers))
        return withinBounds(std::move(out));
    out.complete = true;
    // Skips the three bytes before the data and cuts off what follows it. Fourteen registers give
    // 28 bytes, and the layouts' byte 1 is the first of them.
    const QByteArray data = in.reply.mid(3, 2 * registers);
    // The display function also runs when the automatic check is on but the window has no check
    // layout.
    if (check && in.autoCheck)
        automaticPowerCheck(data, *check, out);
    else
        display(data, in, out);
    return withinBounds(std::move(out));
}

Judgement ratedTotalJudgement(const TotalReading& r)
{
    // With factor 3, U = 100 and I = 5 the rated power is 1500. At the 50 % current and 100 %
    // voltage points and a cosine of 0.5, 375 is expected. The band is taken from the rated power,
    // so it does not narrow at small points.
    const double rated = r.ratedFactor * r.u * r.i;
    const double points = rated * (entryValue(comCurrenEntries(), r.points.current) / 100)
                          * (entryValue(comVoltEntries(), r.points.volt) / 100);
    return bandJudgement(r.reading, points * (r.reactive ? r.phase.sin : r.phase.cos), powerBand(rated));
}

void automaticPowerCheck(const QByteArray& d, const PowerCheckLayout& layout, TickView& out)
{
    // Voltages and currents go first: they settle the ranges in text1 and text2 and the points
    // that the powers are judged by.
    checkPhases(Channel::Voltage, d, layout.voltages, layout.readingText, out);
    checkPhases(Channel::Current, d, layout.currents, layout.readingText, out);
    const double u = numericValue(out.text1);
    const double i = numericValue(out.text2);

    // Phase point from the power factor and the sign of the reactive power.
    const int pfBox = layout.powerFactor.box;
    const SignMagnitude pf = signMagnitude16At(d, layout.powerFactor.dataByte);
    // This four-decimal text is what phasePoint reads. The box gets its final form further down,
    // when the power factor itself is judged.
    out.text3[pfBox] = signedFixedText(pf.sign, pf.magnitude / 10000.0, 4);
    const PhasePoint phase = phasePoint(out.text3[pfBox], signMagnitude16At(d, layout.reactive.dataByte).sign);
    // A negative index means that no phase point fits; the selection then stays as it was, and the
    // judgements record kPointNotSelected.
    if (phase.comphaseIndex >= 0)
        out.points.phase = phase.comphaseIndex;

    // Active and reactive power against the points selected (those of the last phase).
    const int phaseJudged = phase.comphaseIndex >= 0 ? phase.comphaseIndex : kPointNotSelected;
    // Shows and judges one total. It copies out.points at the time of the call, so it may only run
    // once the points have been set above.
    const auto checkPower = [&](const DataBox& power, bool reactive, const char* message) {
        out.text3[power.box] = powerText(d, power.dataByte, layout.ratedFactor, u, i);
        const TotalReading r{.reactive = reactive,
                             .reading = numericValue(out.text3[power.box]),
                             .u = u,
                             .i = i,
                             .ratedFactor = layout.ratedFactor,
                             .points = out.points,
                             .phase = phase};
        Judgement j = layout.totalJudgement(r);
        j.quantity = reactive ? Quantity::ReactivePower : Quantity::ActivePower;
        j.voltPoint = out.points.volt;
        j.currentPoint = out.points.current;
        j.phasePoint = phaseJudged;
        j.fullScale = layout.ratedFactor * u * i;
        // Never finer than 0.0001, the last of the four decimals powerText shows, even where the
        // ranges are tiny or zero.
        j.resolution = std::max(std::abs(j.fullScale) / 10000, 0.0001);
        out.judged[power.box] = j;
        if (j.fails)
            reportFailure(layout, out, power.box, message);
    };
    checkPower(layout.active, false, " 有功功率超标");
    checkPower(layout.reactive, true, " 无功功率超标");

    // Power factor.
    out.text3[pfBox] = powerFactorText(d, layout.powerFactor.dataByte);
    // The number is read before reportFailure appends its mark to the same box.
    Judgement pfJudged = powerFactorJudgement(phase.cos, phase.cosPositive, numericValue(out.text3[pfBox]));
    pfJudged.phasePoint = phaseJudged;
    pfJudged.fullScale = 1;
    pfJudged.resolution = 0.0001;
    out.judged[pfBox] = pfJudged;
    if (pfJudged.fails)
        reportFailure(layout, out, pfBox, " 功率因数超标");

    // Frequency, as its box shows it; not marked while no signal is applied.
    const int hzBox = layout.frequency.box;
    out.text3[hzBox] = layout.frequencyText(d, layout.frequency.dataByte);
    const double hz = numericValue(out.text3[hzBox]);
    // The layout must list at least one voltage, since front() on an empty span is undefined.
    const PhaseBox& firstVoltage = layout.voltages.front();
    // Depending on the layout, a signal is recognised by the text in the first voltage box or by a
    // raw magnitude other than zero.
    const bool signal = layout.noSignal == NoSignal::VoltageBoxReadsZero
                            ? !noSignalShown(out.text3[firstVoltage.box])
                            : signMagnitude16At(d, firstVoltage.dataByte).magnitude != 0;
    // The frequency text is already in its box; only the judgement and the mark are left out.
    if (!signal)
        return;
    Judgement hzJudged = frequencyJudgement(hz);
    hzJudged.resolution = layout.frequencyResolution;
    out.judged[hzBox] = hzJudged;
    // Marks the box alone: a frequency failure adds no message to Text5 and does not reveal it.
    if (hzJudged.fails)
        markFailed(out, hzBox, "不正常");
}

TickView singlePhaseTick(const TickInput& in)
{
    return powerTick(in, kSinglePhaseRegisters, kSinglePhaseEnergies, plainDisplay, &kSinglePhaseCheck);
}

} // namespace rx
