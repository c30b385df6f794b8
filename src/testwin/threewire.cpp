#include "testwin/threewire.h"

#include <cmath>

#include "testwin/codec.h"
#include "testwin/singlephase.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

// Data bytes of the three-wire reply (1-based).
constexpr int kAVoltage = 1;
constexpr int kACurrent = 3;
constexpr int kCVoltage = 5;
constexpr int kCCurrent = 7;
constexpr int kActive = 9;
constexpr int kReactive = 11;
constexpr int kPowerFactor = 13;
constexpr int kFrequency = 15;
constexpr int kActiveEnergy = 17;
constexpr int kReactiveEnergy = 21;

// Degrees to radians with pi taken as 3.14159.
constexpr double kDegree = 0.017453277777777776;

void plainDisplay(const QByteArray& d, double u, double i, TickView& out)
{
    out.text3[1] = rangeReadingText(d, kAVoltage, u);
    out.text3[2] = rangeReadingText(d, kACurrent, i);
    out.text3[3] = rangeReadingText(d, kCVoltage, u);
    out.text3[4] = rangeReadingText(d, kCCurrent, i);
    out.text3[5] = powerText(d, kActive, u, i);
    out.text3[6] = powerText(d, kReactive, u, i);
    out.text3[7] = powerFactorText(d, kPowerFactor);
    out.text3[8] = out.text3[1] == QLatin1String("0") ? QStringLiteral("0")
                                                       : fixedText(frequencyHz(d, kFrequency), 1);
    out.red.fill(false);
}

// The A and C phases of one channel, A first, so that the combo ends on the C phase's point.
// The failing phases are named in Text5, followed by the failure.
void checkPhases(const QByteArray& d, TickView& out, Channel channel, int aByte, int aBox,
                 int cByte, int cBox, const char* aName, const char* failure)
{
    QString failed;
    const SignMagnitude a = signMagnitude16At(d, aByte);
    if (checkRangeReading(out, channel, aBox, a.sign, a.magnitude))
        failed += QString::fromUtf8(aName);
    const SignMagnitude c = signMagnitude16At(d, cByte);
    if (checkRangeReading(out, channel, cBox, c.sign, c.magnitude))
        failed += QStringLiteral(" C相");
    if (!failed.isEmpty())
        out.text5 += failed + QString::fromUtf8(failure);
}

// A total power box against its expected value; the band's sense follows the direction flag.
void checkTotal(TickView& out, int box, float expected, float band, bool positive,
                const char* message)
{
    const auto reading = static_cast<float>(numericValue(out.text3[box]));
    const float low = expected - band;
    const float high = expected + band;
    if (!withinDirected(reading, low, high, positive))
        reportFailure(out, box, message);
}

void automaticCheck(const QByteArray& d, TickView& out)
{
    checkPhases(d, out, Channel::Voltage, kAVoltage, 1, kCVoltage, 3, "A相", "电压超标");
    checkPhases(d, out, Channel::Current, kACurrent, 2, kCCurrent, 4, " A相", "电流超标");
    const double u = numericValue(out.text1);
    const double i = numericValue(out.text2);

    const PhasePoint phase = selectPhasePoint(out, 7, d, kPowerFactor, kReactive);
    const ThreeWireExpectation x = threeWireExpectation(u, i, out.points, phase);
    out.text3[5] = powerText(d, kActive, u, i);
    checkTotal(out, 5, x.active, x.activeBand, phase.cosPositive, " 有功功率超标");
    out.text3[6] = powerText(d, kReactive, u, i);
    checkTotal(out, 6, x.reactive, x.reactiveBand, phase.sinPositive, " 无功功率超标");

    checkPowerFactor(out, 7, d, kPowerFactor, phase);
    // The box of a zero voltage reads "+0" here, so the signal is judged by the value.
    checkFrequency(out, 8, d, kFrequency, signMagnitude16At(d, kAVoltage).magnitude != 0);
}

} // namespace

ThreeWireExpectation threeWireExpectation(double u, double i, const TestPoints& points,
                                          const PhasePoint& phase)
{
    if (phase.comphaseIndex < 0)
        return {};
    const double angle = entryValue(comphaseEntries(), phase.comphaseIndex);
    const auto e = static_cast<float>(std::cos((30 + angle) * kDegree));
    const auto f = static_cast<float>(std::cos((30 - angle) * kDegree));
    const float g = phase.comphaseIndex == kPhaseZeroIndex
                        ? 0.0f
                        : static_cast<float>(std::cos((90 - angle) * kDegree));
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
    static constexpr PowerTickDecode decode{kThreeWireRegisters, kActiveEnergy, kReactiveEnergy,
                                            0, 9, 3, plainDisplay, automaticCheck};
    return powerTick(in, decode);
}

} // namespace rx
