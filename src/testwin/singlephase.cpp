#include "testwin/singlephase.h"

#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

void markFailed(TickView& out, int box, const char* mark = "超标")
{
    out.text3[box] += QString::fromUtf8(mark);
    out.red[box] = true;
}

// A power or power-factor failure: the box is marked and the message goes to Text5.
void reportFailure(const PowerCheckLayout& layout, TickView& out, int box, const char* message)
{
    out.showText5 = out.showText5 || layout.revealsText5;
    out.text5 += QString::fromUtf8(message);
    markFailed(out, box);
}

// The voltages (or currents) of the phases, each shown and checked against the point its own
// reading selects. The names of the failing phases, then the channel's message, go to Text5.
void checkPhases(Channel channel, const QByteArray& d, std::span<const PhaseBox> phases,
                 TickView& out)
{
    const bool voltage = channel == Channel::Voltage;
    QString& rangeBox = voltage ? out.text1 : out.text2;
    rangeBox = checkedRange(rangeBox);
    const double range = numericValue(rangeBox);
    QString failed;
    for (const PhaseBox& phase : phases) {
        out.text3[phase.box] = rangeReadingText(d, phase.dataByte, range);
        const ChannelCheck c = checkChannel(channel, out.text3[phase.box], range);
        (voltage ? out.points.volt : out.points.current) = c.point;
        if (c.outOfBand) {
            markFailed(out, phase.box);
            failed += QString::fromUtf8(phase.name);
        }
    }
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
const PowerCheckLayout kSinglePhaseCheck{
    .voltages = kVoltages,
    .currents = kCurrents,
    .active = {kActive, 3},
    .reactive = {kReactive, 4},
    .powerFactor = {kPowerFactor, 5},
    .frequency = {kFrequency, 6},
    .ratedFactor = 1,
    .frequencyText = fullFrequencyText,
    .revealsText5 = true,
};
constexpr EnergyLayout kSinglePhaseEnergies{
    .activeByte = 13, .activeBox = 0, .reactiveByte = 17, .reactiveBox = 7, .decimals = 3};

void plainDisplay(const QByteArray& d, double u, double i, TickView& out)
{
    out.text3[1] = rangeReadingText(d, kVoltage, u);
    out.text3[2] = rangeReadingText(d, kCurrent, i);
    out.text3[3] = powerText(d, kActive, 1, u, i);
    out.text3[4] = powerText(d, kReactive, 1, u, i);
    out.text3[5] = powerFactorText(d, kPowerFactor);
    out.text3[6] = frequencyText(d, kFrequency);
    out.red.fill(false);
}

void singlePhaseDisplay(const QByteArray& d, const TickInput& in, TickView& out)
{
    if (in.autoCheck)
        automaticPowerCheck(d, kSinglePhaseCheck, out);
    else
        plainDisplay(d, numericValue(in.text1), numericValue(in.text2), out);
}

} // namespace

QString energyText(const QByteArray& data, int k, double u, double i, int decimals)
{
    const SignMagnitude e = signMagnitude32At(data, k);
    return signedFixedText(e.sign, e.magnitude * u * i / 1000 / 3600, decimals);
}

QString rangeReadingText(const QByteArray& data, int k, double range)
{
    return numberText(word16At(data, k) * range / 10000);
}

QString powerFactorText(const QByteArray& data, int k)
{
    const SignMagnitude pf = signMagnitude16At(data, k);
    return pf.sign + numberText(pf.magnitude / 10000.0);
}

QString frequencyText(const QByteArray& data, int k)
{
    return fixedText(unsignedWord16At(data, k) / 1000.0, 1);
}

QString fullFrequencyText(const QByteArray& data, int k)
{
    return numberText(unsignedWord16At(data, k) / 1000.0);
}

QString powerText(const QByteArray& data, int k, double factor, double u, double i)
{
    const SignMagnitude p = signMagnitude16At(data, k);
    return signedFixedText(p.sign, p.magnitude * factor * u * i / 10000, 4);
}

TickView powerTick(const TickInput& in, int registers, const EnergyLayout& energies,
                   PowerDisplay display)
{
    TickView out = carriedOver(in);
    out.lastReplyData = keptData(in, registers);

    // The energies come from the last full reply, scaled by the ranges as they stand.
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    out.text3[energies.activeBox] = energyText(out.lastReplyData, energies.activeByte, u, i, energies.decimals);
    out.text3[energies.reactiveBox] =
        energyText(out.lastReplyData, energies.reactiveByte, u, i, energies.decimals);

    if (!completeReply(in, registers))
        return out;
    out.complete = true;
    display(in.reply.mid(3, 2 * registers), in, out);
    return out;
}

void automaticPowerCheck(const QByteArray& d, const PowerCheckLayout& layout, TickView& out)
{
    checkPhases(Channel::Voltage, d, layout.voltages, out);
    checkPhases(Channel::Current, d, layout.currents, out);
    const double u = numericValue(out.text1);
    const double i = numericValue(out.text2);

    // Phase point from the power factor and the sign of the reactive power.
    const int pfBox = layout.powerFactor.box;
    const SignMagnitude pf = signMagnitude16At(d, layout.powerFactor.dataByte);
    out.text3[pfBox] = signedFixedText(pf.sign, pf.magnitude / 10000.0, 4);
    const PhasePoint phase = phasePoint(out.text3[pfBox], signMagnitude16At(d, layout.reactive.dataByte).sign);
    if (phase.comphaseIndex >= 0)
        out.points.phase = phase.comphaseIndex;

    // Active and reactive power against the points selected (those of the last phase).
    const double rated = layout.ratedFactor * u * i;
    const double points = rated * (entryValue(comCurrenEntries(), out.points.current) / 100)
                          * (entryValue(comVoltEntries(), out.points.volt) / 100);
    const float band = powerBand(rated);
    const auto checkPower = [&](const DataBox& power, float factor, const char* message) {
        out.text3[power.box] = powerText(d, power.dataByte, layout.ratedFactor, u, i);
        if (outOfBand(numericValue(out.text3[power.box]), points * factor, band))
            reportFailure(layout, out, power.box, message);
    };
    checkPower(layout.active, phase.cos, " 有功功率超标");
    checkPower(layout.reactive, phase.sin, " 无功功率超标");

    // Power factor.
    out.text3[pfBox] = powerFactorText(d, layout.powerFactor.dataByte);
    if (!powerFactorPasses(phase.cos, phase.cosPositive, numericValue(out.text3[pfBox])))
        reportFailure(layout, out, pfBox, " 功率因数超标");

    // Frequency, as its box shows it; not marked while the first voltage box reads "0".
    const int hzBox = layout.frequency.box;
    out.text3[hzBox] = layout.frequencyText(d, layout.frequency.dataByte);
    if (frequencyAbnormal(numericValue(out.text3[hzBox]), out.text3[layout.voltages.front().box]))
        markFailed(out, hzBox, "不正常");
}

TickView singlePhaseTick(const TickInput& in)
{
    return powerTick(in, kSinglePhaseRegisters, kSinglePhaseEnergies, singlePhaseDisplay);
}

} // namespace rx
