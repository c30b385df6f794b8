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
    out.text3[1] = rangeReadingText(d, kVoltage, u);
    out.text3[2] = rangeReadingText(d, kCurrent, i);
    out.text3[3] = powerText(d, kActive, u, i);
    out.text3[4] = powerText(d, kReactive, u, i);
    out.text3[5] = powerFactorText(d, kPowerFactor);
    out.text3[6] = fixedText(frequencyHz(d, kFrequency), 1);
    out.red.fill(false);
}

void automaticCheck(const QByteArray& d, TickView& out)
{
    // Voltage, then current, each against the point its own reading selects.
    if (checkRangeReading(out, Channel::Voltage, 1, QString(), word16At(d, kVoltage)))
        out.text5 = QStringLiteral("A相") + QStringLiteral("电压超标");
    if (checkRangeReading(out, Channel::Current, 2, QString(), word16At(d, kCurrent)))
        out.text5 += QStringLiteral(" A相") + QStringLiteral("电流超标");
    const double u = numericValue(out.text1);
    const double i = numericValue(out.text2);

    const PhasePoint phase = selectPhasePoint(out, 5, d, kPowerFactor, kReactive);

    // Active and reactive power against the selected points.
    const double points = u * i * (entryValue(comCurrenEntries(), out.points.current) / 100)
                          * (entryValue(comVoltEntries(), out.points.volt) / 100);
    const float band = powerBand(u * i);
    out.text3[3] = powerText(d, kActive, u, i);
    if (outOfBand(numericValue(out.text3[3]), points * phase.cos, band))
        reportFailure(out, 3, " 有功功率超标");
    out.text3[4] = powerText(d, kReactive, u, i);
    if (outOfBand(numericValue(out.text3[4]), points * phase.sin, band))
        reportFailure(out, 4, " 无功功率超标");

    checkPowerFactor(out, 5, d, kPowerFactor, phase);
    checkFrequency(out, 6, d, kFrequency, out.text3[1] != QLatin1String("0"));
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

QString powerText(const QByteArray& data, int k, double u, double i)
{
    const SignMagnitude p = signMagnitude16At(data, k);
    return signedFixedText(p.sign, p.magnitude * u * i / 10000, 4);
}

QString powerFactorText(const QByteArray& data, int k)
{
    const SignMagnitude pf = signMagnitude16At(data, k);
    return pf.sign + numberText(pf.magnitude / 10000.0);
}

double frequencyHz(const QByteArray& data, int k) { return unsignedWord16At(data, k) / 1000.0; }

void markFailed(TickView& out, int box, const char* mark)
{
    out.text3[box] += QString::fromUtf8(mark);
    out.red[box] = true;
}

void reportFailure(TickView& out, int box, const char* message)
{
    out.showText5 = true;
    out.text5 += QString::fromUtf8(message);
    markFailed(out, box);
}

bool checkRangeReading(TickView& out, Channel channel, int box, const QString& sign, double value)
{
    const bool voltage = channel == Channel::Voltage;
    QString& rangeBox = voltage ? out.text1 : out.text2;
    rangeBox = checkedRange(rangeBox);
    const double range = numericValue(rangeBox);
    out.text3[box] = sign + numberText(value * range / 10000);
    const ChannelCheck c = checkChannel(channel, out.text3[box], range);
    (voltage ? out.points.volt : out.points.current) = c.point;
    if (c.outOfBand)
        markFailed(out, box);
    return c.outOfBand;
}

PhasePoint selectPhasePoint(TickView& out, int box, const QByteArray& data, int powerFactor,
                            int reactive)
{
    const SignMagnitude pf = signMagnitude16At(data, powerFactor);
    out.text3[box] = signedFixedText(pf.sign, pf.magnitude / 10000.0, 4);
    const PhasePoint phase = phasePoint(out.text3[box], signMagnitude16At(data, reactive).sign);
    if (phase.comphaseIndex >= 0)
        out.points.phase = phase.comphaseIndex;
    return phase;
}

void checkPowerFactor(TickView& out, int box, const QByteArray& data, int powerFactor,
                      const PhasePoint& phase)
{
    out.text3[box] = powerFactorText(data, powerFactor);
    if (!powerFactorPasses(phase.cos, phase.cosPositive, numericValue(out.text3[box])))
        reportFailure(out, box, " 功率因数超标");
}

void checkFrequency(TickView& out, int box, const QByteArray& data, int k, bool signalApplied)
{
    const double hz = frequencyHz(data, k);
    out.text3[box] = numberText(hz);
    if (signalApplied && frequencyOutOfRange(hz))
        markFailed(out, box, "不正常");
}

TickView powerTick(const TickInput& in, const PowerTickDecode& decode)
{
    TickView out = carriedOver(in);
    out.lastReplyData = keptData(in, decode.registers);

    // The energies come from the last full reply, scaled by the ranges as they stand.
    const double u = numericValue(in.text1);
    const double i = numericValue(in.text2);
    out.text3[decode.activeEnergyBox] =
        energyText(out.lastReplyData, decode.activeEnergy, u, i, decode.energyDecimals);
    out.text3[decode.reactiveEnergyBox] =
        energyText(out.lastReplyData, decode.reactiveEnergy, u, i, decode.energyDecimals);

    if (!completeReply(in, decode.registers))
        return out;
    out.complete = true;
    const QByteArray data = in.reply.mid(3, 2 * decode.registers);
    if (in.autoCheck)
        decode.automaticCheck(data, out);
    else
        decode.plainDisplay(data, u, i, out);
    return out;
}

TickView singlePhaseTick(const TickInput& in)
{
    static constexpr PowerTickDecode decode{kSinglePhaseRegisters, kActiveEnergy, kReactiveEnergy,
                                            0, 7, 3, plainDisplay, automaticCheck};
    return powerTick(in, decode);
}

} // namespace rx
