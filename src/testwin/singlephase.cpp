#include "testwin/singlephase.h"

#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

// Data bytes of the single-phase reply (1-based).
constexpr int kVoltage = 1;
constexpr int kCurrent = 3;
constexpr int kActive = 5;
constexpr int kReactive = 7;
constexpr int kPowerFactor = 9;
constexpr int kFrequency = 11;
constexpr int kActiveEnergy = 13;
constexpr int kReactiveEnergy = 17;

void plainDisplay(const QByteArray& d, double u, double i, TickView& out)
{
    out.text3[1] = numberText(word16At(d, kVoltage) * u / 10000);
    out.text3[2] = numberText(word16At(d, kCurrent) * i / 10000);
    const SignMagnitude p = signMagnitude16At(d, kActive);
    out.text3[3] = signedFixedText(p.sign, p.magnitude * u * i / 10000, 4);
    const SignMagnitude q = signMagnitude16At(d, kReactive);
    out.text3[4] = signedFixedText(q.sign, q.magnitude * u * i / 10000, 4);
    const SignMagnitude pf = signMagnitude16At(d, kPowerFactor);
    out.text3[5] = pf.sign + numberText(pf.magnitude / 10000.0);
    out.text3[6] = fixedText(unsignedWord16At(d, kFrequency) / 1000.0, 1);
    out.red.fill(false);
}

void markFailed(TickView& out, int box, const char* mark = "超标")
{
    out.text3[box] += QString::fromUtf8(mark);
    out.red[box] = true;
}

// A power or power-factor failure: the box is marked and Text5 shown with the message.
void reportFailure(TickView& out, int box, const char* message)
{
    out.showText5 = true;
    out.text5 += QString::fromUtf8(message);
    markFailed(out, box);
}

void automaticCheck(const QByteArray& d, TickView& out)
{
    // Voltage, then current, each against the point its own reading selects.
    out.text1 = checkedRange(out.text1);
    const double u = numericValue(out.text1);
    out.text3[1] = numberText(word16At(d, kVoltage) * u / 10000);
    const ChannelCheck voltage = checkChannel(Channel::Voltage, out.text3[1], u);
    out.points.volt = voltage.point;
    if (voltage.outOfBand) {
        out.text5 = QStringLiteral("A相");
        markFailed(out, 1);
        out.text5 += QStringLiteral("电压超标");
    }

    out.text2 = checkedRange(out.text2);
    const double i = numericValue(out.text2);
    out.text3[2] = numberText(word16At(d, kCurrent) * i / 10000);
    const ChannelCheck current = checkChannel(Channel::Current, out.text3[2], i);
    out.points.current = current.point;
    if (current.outOfBand) {
        markFailed(out, 2);
        out.text5 += QStringLiteral(" A相") + QStringLiteral("电流超标");
    }

    // Phase point from the power factor and the sign of the reactive power.
    const SignMagnitude pf = signMagnitude16At(d, kPowerFactor);
    const SignMagnitude q = signMagnitude16At(d, kReactive);
    out.text3[5] = signedFixedText(pf.sign, pf.magnitude / 10000.0, 4);
    const PhasePoint phase = phasePoint(out.text3[5], q.sign);
    if (phase.comphaseIndex >= 0)
        out.points.phase = phase.comphaseIndex;

    // Active and reactive power against the selected points.
    const double points = u * i * (entryValue(comCurrenEntries(), current.point) / 100)
                          * (entryValue(comVoltEntries(), voltage.point) / 100);
    const float band = powerBand(u * i);
    const SignMagnitude p = signMagnitude16At(d, kActive);
    out.text3[3] = signedFixedText(p.sign, p.magnitude * u * i / 10000, 4);
    if (outOfBand(numericValue(out.text3[3]), points * phase.cos, band))
        reportFailure(out, 3, " 有功功率超标");
    out.text3[4] = signedFixedText(q.sign, q.magnitude * u * i / 10000, 4);
    if (outOfBand(numericValue(out.text3[4]), points * phase.sin, band))
        reportFailure(out, 4, " 无功功率超标");

    // Power factor.
    out.text3[5] = pf.sign + numberText(pf.magnitude / 10000.0);
    if (!powerFactorPasses(phase.cos, phase.cosPositive, numericValue(out.text3[5])))
        reportFailure(out, 5, " 功率因数超标");

    // Frequency.
    const double hz = unsignedWord16At(d, kFrequency) / 1000.0;
    out.text3[6] = numberText(hz);
    if (frequencyAbnormal(hz, out.text3[1]))
        markFailed(out, 6, "不正常");
}

} // namespace

QString energyText(const QByteArray& data, int k, double u, double i, int decimals)
{
    const SignMagnitude e = signMagnitude32At(data, k);
    return signedFixedText(e.sign, e.magnitude * u * i / 1000 / 3600, decimals);
}

TickView singlePhaseTick(const TickInput& in)
{
    TickView out = carriedOver(in);
    out.lastReplyData = keptData(in, kSinglePhaseRegisters);

    // The energies come from the last full reply, scaled by the ranges as they stand.
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    out.text3[0] = energyText(out.lastReplyData, kActiveEnergy, u, i, 3);
    out.text3[7] = energyText(out.lastReplyData, kReactiveEnergy, u, i, 3);

    if (!completeReply(in, kSinglePhaseRegisters))
        return out;
    out.complete = true;
    const QByteArray data = in.reply.mid(3, 2 * kSinglePhaseRegisters);
    if (in.autoCheck)
        automaticCheck(data, out);
    else
        plainDisplay(data, u, i, out);
    return out;
}

} // namespace rx
