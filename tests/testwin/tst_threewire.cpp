/*
 * Feeds register sets to threeWireTick and compares the view it returns: box texts, red marks,
 * selected points, message and kept reply data. A Registers value is packed into reply bytes and
 * joined with the two range texts and the check switch to form the input of one tick. With the
 * check off the rows cover scaling and display; with it on they also cover the choice of points
 * and the bands around the expected values. threeWireExpectation is tested directly as well. The
 * last tests cover what one tick hands to the next, namely red marks and kept reply data.
 */
#include <QTest>
#include <cmath>

#include "testwin/threewire.h"
#include "tickview.h"

using namespace rx;

namespace {

using namespace rxtest;

// Box 0 shows the active energy, 1 to 4 voltage and current of the A and then the C phase, 5 to 7
// active power, reactive power and power factor, 8 the frequency and 9 the reactive energy. The
// expected lists and red strings depend on this order.
constexpr int kBoxes = 10;

// The twelve registers of a three-wire reply, as the module sends them.
struct Registers {
    quint16 voltageA = 0, currentA = 0, voltageC = 0, currentC = 0;
    quint16 active = 0, reactive = 0, powerFactor = 0, frequency = 0;
    quint32 activeEnergy = 0, reactiveEnergy = 0;

    QByteArray data() const
    {
        // Eight 16-bit values and two 32-bit ones make 24 bytes.
        return registerData({voltageA, currentA, voltageC, currentC, active, reactive, powerFactor, frequency},
                            {activeEnergy, reactiveEnergy});
    }
    QByteArray reply() const { return pollReply(data()); }
};

QStringList texts(const TickView& v) { return boxTexts(v, kBoxes); }
// One character per box, 1 for red, so the position in the string is the box number.
QString reds(const TickView& v) { return boxReds(v, kBoxes); }

// The ranges are passed as text, as typed, which lets a test hand in an empty one.
TickInput inputFor(const Registers& regs, const QString& u, const QString& i, bool check)
{
    return tickInput(regs.reply(), u, i, check);
}

// Both phases at full scale, power factor +1 and the total active power of 3^0.5 x U x I.
Registers fullScale()
{
    // 17321 is 10000 x 3^0.5 rounded, 0x2710 is 10000 and 0xC350 is 50000, that is 50 Hz. Reactive
    // power and energies stay 0.
    return Registers{.voltageA = 10000,
                     .currentA = 10000,
                     .voltageC = 10000,
                     .currentC = 10000,
                     .active = 17321,
                     .powerFactor = 0x2710,
                     .frequency = 0xC350};
}

// The 30-degree point at full scale with U = 100 and I = 5: 750 W and 500 var expected.
Registers at30(quint16 active)
{
    // With U x I = 500 one power count is 0.05 W, so 15000 counts are the 750 W, and a caller can
    // step over the edge of the band in 0.05 W.
    Registers r = fullScale();
    r.active = active;
    r.reactive = 10000;
    r.powerFactor = 0x21D4; // +0.8660
    return r;
}

// A lagging or leading 0.7071 at full scale with U = 100 and I = 5: 612.37 W and 707.11 var
// in the senses the power factor and the reactive sign give.
Registers at45(bool activeNegative, bool reactiveNegative)
{
    Registers r = fullScale();
    // The sign bit is set on top of the magnitude; 12247 counts are 612.35 W, 0.02 W short of the
    // expected value. The power factor takes the sign of the active power.
    r.active = quint16(12247 | (activeNegative ? 0x8000 : 0));
    r.reactive = quint16(14142 | (reactiveNegative ? 0x8000 : 0));
    r.powerFactor = quint16(0x1B9F | (activeNegative ? 0x8000 : 0));
    r.frequency = 0xC305;
    return r;
}

// The active energy is -10800 counts, shown as -0.003 with both ranges at 1, which tells it apart
// from the older data in replyValidity.
Registers fresh() { return Registers{.voltageA = 10000, .activeEnergy = 0x80002A30}; }

} // namespace

// Lets a table column hold a Registers value. The macro has to stand at global scope, hence after
// the namespace is closed.
Q_DECLARE_METATYPE(Registers)

class TestThreeWire : public QObject {
    Q_OBJECT
private slots:
    void plainDisplay_data()
    {
        addPlainColumns<Registers>();
        // With the check off voltages and currents are read as two's complement: 0xFFFF is -1 and
        // shows -1 x 220 / 10000 = -0.022, and 0x8000 is -32768 and shows -16.384. The powers use
        // a sign bit instead, so 0x8064 shows -100 x 1100 / 10000 = -11. An energy of 3600 counts
        // shows 3600 x 1100 / 3600000 = 1.1.
        const Registers a{.voltageA = 10000,
                          .currentA = 5000,
                          .voltageC = 0xFFFF,
                          .currentC = 0x8000,
                          .active = 0x8064,
                          .reactive = 0x0064,
                          .powerFactor = 0x1B9F,
                          .frequency = 0xC350,
                          .activeEnergy = 0x80000E10,
                          .reactiveEnergy = 0x00000E10};
        QTest::newRow("two's complement without sign, scaled by the ranges")
            << a << "220"
            << "5" << QStringList{"-1.100",   "220",      "2.5",     "-0.022", "-16.384",
                                  "-11.0000", "+11.0000", "+0.7071", "50.0",   "+1.100"};
        // The frequency register still holds 49.925 Hz; it is the zero voltage of the A phase that
        // makes the box show 0.
        Registers b = fullScale();
        b.voltageA = 0;
        b.frequency = 0xC305;
        QTest::newRow("zero A-phase voltage shows frequency 0")
            << b << "220"
            << "5" << QStringList{"+0.000", "0", "5", "220", "5", "+1905.3100", "+0.0000", "+1", "0", "+0.000"};
        Registers c = b;
        c.voltageA = 10000;
        QTest::newRow("frequency with one decimal")
            << c << "220"
            << "5" << QStringList{"+0.000", "220", "5", "220", "5", "+1905.3100", "+0.0000", "+1", "49.9", "+0.000"};
        // With the check off an empty range counts as 0. Voltages and powers vanish, and the
        // frequency with them although the A-phase register holds 10000; the currents keep their
        // own range.
        Registers d = c;
        d.activeEnergy = 0x00000E10;
        QTest::newRow("empty voltage range: zero readings, frequency 0")
            << d << ""
            << "5" << QStringList{"+0.000", "0", "5", "0", "5", "+0.0000", "+0.0000", "+1", "0", "+0.000"};
    }
    void plainDisplay() { runPlainRow<Registers>(threeWireTick, 0, kBoxes); }

    void automaticCheck_data()
    {
        addCheckColumns<Registers>(); // the texts of Text3(1) to Text3(8)

        // A row holds the registers, both ranges, eight texts, the red string, the selected points
        // as voltage/current/phase, the message and a flag. The texts start at box 1 but the red
        // string at box 0, so red position 1 belongs to the first text. The flag is true in the
        // rows where a power or the power factor is marked and false in the others, including
        // those that mark just a voltage, a current or the frequency.
        const Registers full = fullScale();
        QTest::newRow("full scale at unity passes, 220 V shows +220")
            << full << "220"
            << "5" << QStringList{"+220", "+5", "+220", "+5", "+1905.3100", "+0.0000", "+1", "50"} << "0000000000"
            << "100/100/0 "
            << "" << false;

        // The powers of the voltage point of the C phase: 50 % of 1100 VA x 3^0.5.
        Registers bothVolt = full;
        // Each phase is judged at its own point, but the C phase gives the point that is named and
        // used for the power. 0.5 x 1100 x 3^0.5 is 952.6 W, just what 8660 counts show, so the
        // power passes while both voltages fail.
        bothVolt.voltageA = 9000; // 198 V at the 100 % point
        bothVolt.voltageC = 4982; // 109.604 V at the 50 % point, 0.044 below its band
        bothVolt.active = 8660;
        QTest::newRow("both voltages out of band")
            << bothVolt << "220"
            << "5" << QStringList{"+198超标", "+5", "+109.604超标", "+5", "+952.6000", "+0.0000", "+1", "50"}
            << "0101000000"
            << "50/100/0 "
            << "A相 C相电压超标" << false;

        // The A phase at full range stays unmarked although the selected voltage point is 50.
        Registers cVolt = bothVolt;
        cVolt.voltageA = 10000;
        QTest::newRow("only the C-phase voltage out of band")
            << cVolt << "220"
            << "5" << QStringList{"+220", "+5", "+109.604超标", "+5", "+952.6000", "+0.0000", "+1", "50"}
            << "0001000000"
            << "50/100/0 "
            << " C相电压超标" << false;

        Registers bothCurrent = full;
        // With the check on, currents are read with a sign bit: 0x9388 is -5000 counts or -2.5 A.
        // As two's complement it would be about -13.9 A.
        bothCurrent.currentA = 7300;   // 0.73: between the 70 % and the 50 % points
        bothCurrent.currentC = 0x9388; // -0.5: the 50 % point by its ratio text, then out
        bothCurrent.active = 8660;
        QTest::newRow("both currents out of band, the C one negative")
            << bothCurrent << "220"
            << "5" << QStringList{"+220", "+3.65超标", "+220", "-2.5超标", "+952.6000", "+0.0000", "+1", "50"}
            << "0010100000"
            << "100/50/0 "
            << " A相 C相电流超标" << false;

        Registers cCurrent = bothCurrent;
        cCurrent.currentA = 10000;
        QTest::newRow("only the C-phase current out of band")
            << cCurrent << "220"
            << "5" << QStringList{"+220", "+5", "+220", "-2.5超标", "+952.6000", "+0.0000", "+1", "50"} << "0000100000"
            << "100/50/0 "
            << " C相电流超标" << false;

        // The message is put together from parts, and the blank before the current part is there
        // even when no voltage part precedes it. The expected strings have to keep these blanks.
        Registers mixed = cCurrent;
        mixed.voltageA = 9000;
        QTest::newRow("A voltage and C current")
            << mixed << "220"
            << "5" << QStringList{"+198超标", "+5", "+220", "-2.5超标", "+952.6000", "+0.0000", "+1", "50"}
            << "0100100000"
            << "100/50/0 "
            << "A相电压超标 C相电流超标" << false;

        // 0x0BB8 is 3000 counts, or 30 V here. At the 0 voltage point the expected active power is
        // 0 as well, so the zero register passes and only the voltages are marked.
        Registers low = full;
        low.voltageA = 0x0BB8; // 30 % of the range: the 0 point
        low.voltageC = 0x0BB8;
        low.currentA = 0x07D0; // 20 %
        low.currentC = 0x07D0;
        low.active = 0;
        QTest::newRow("a top byte below 0x10 counts in full")
            << low << "100"
            << "5" << QStringList{"+30超标", "+1", "+30超标", "+1", "+0.0000", "+0.0000", "+1", "50"} << "0101000000"
            << "0 /20/0 "
            << "A相 C相电压超标" << false;

        // At the 0 phase point both the expected reactive power and its band are 0, so a single
        // count, 1 x 1100 / 10000 = 0.11 var, is already too much.
        Registers reactive = full;
        reactive.reactive = 1;
        QTest::newRow("at unity any reactive power fails")
            << reactive << "220"
            << "5" << QStringList{"+220", "+5", "+220", "+5", "+1905.3100", "+0.1100超标", "+1", "50"} << "0000001000"
            << "100/100/0 "
            << " 无功功率超标" << true;

        // The magnitude is exactly right; the sign alone makes it fail.
        Registers reversed = full;
        reversed.active = 0x8000 | 17321;
        QTest::newRow("reversed active power at unity fails")
            << reversed << "220"
            << "5" << QStringList{"+220", "+5", "+220", "+5", "-1905.3100超标", "+0.0000", "+1", "50"} << "0000010000"
            << "100/100/0 "
            << " 有功功率超标" << true;

        // 750 W expected within 2.625 W.
        QTest::newRow("30 degrees") << at30(15000) << "100"
                                    << "5"
                                    << QStringList{"+100", "+5", "+100", "+5", "+750.0000", "+500.0000", "+0.866", "50"}
                                    << "0000000000"
                                    << "100/100/30"
                                    << "" << false;
        // The band reaches from 747.375 to 752.625 W. 15052 counts are 752.60 W and pass, 15053
        // are 752.65 W and fail; below, 14948 counts are 747.40 W and pass, 14947 are 747.35 W and
        // fail.
        QTest::newRow("30 degrees, just inside above")
            << at30(15052) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+752.6000", "+500.0000", "+0.866", "50"} << "0000000000"
            << "100/100/30"
            << "" << false;
        QTest::newRow("30 degrees, just outside above")
            << at30(15053) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+752.6500超标", "+500.0000", "+0.866", "50"}
            << "0000010000"
            << "100/100/30"
            << " 有功功率超标" << true;
        QTest::newRow("30 degrees, just inside below")
            << at30(14948) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+747.4000", "+500.0000", "+0.866", "50"} << "0000000000"
            << "100/100/30"
            << "" << false;
        QTest::newRow("30 degrees, just outside below")
            << at30(14947) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+747.3500超标", "+500.0000", "+0.866", "50"}
            << "0000010000"
            << "100/100/30"
            << " 有功功率超标" << true;

        // Negative expected values with negative bands: the limits swap with the sense.
        QTest::newRow("+0.7 with negative reactive power selects 315")
            << at45(false, true) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+612.3500", "-707.1000", "+0.7071", "49.925"}
            << "0000000000"
            << "100/100/315"
            << "" << false;
        // The signs of power factor and reactive power pick the quadrant together: plus and minus
        // give 315, minus and plus 135, minus and minus 225.
        QTest::newRow("-0.7 with positive reactive power selects 135")
            << at45(true, false) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "-612.3500", "+707.1000", "-0.7071", "49.925"}
            << "0000000000"
            << "100/100/135"
            << "" << false;
        QTest::newRow("-0.7 with negative reactive power selects 225")
            << at45(true, true) << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "-612.3500", "-707.1000", "-0.7071", "49.925"}
            << "0000000000"
            << "100/100/225"
            << "" << false;
        Registers wrongSense = at45(true, false);
        // The phase point comes from the power factor and the reactive sign, not from the active
        // power, so 135 stays selected and +612.35 W is held against -612.37 W.
        wrongSense.active = 12247; // positive where 135 degrees expects it negative
        QTest::newRow("135 with positive active power fails")
            << wrongSense << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+612.3500超标", "+707.1000", "-0.7071", "49.925"}
            << "0000010000"
            << "100/100/135"
            << " 有功功率超标" << true;

        // 8660 counts are 433.0 W, matching 500 x 3^0.5 x cos 60 degrees; 17321 counts are 866.05
        // var, next to 2 x 500 x sin 60 degrees = 866.03.
        Registers sixty = fullScale();
        sixty.active = 8660;
        sixty.reactive = 17321;
        sixty.powerFactor = 0x1388; // +0.5000
        QTest::newRow("60 degrees") << sixty << "100"
                                    << "5"
                                    << QStringList{"+100", "+5", "+100", "+5", "+433.0000", "+866.0500", "+0.5", "50"}
                                    << "0000000000"
                                    << "100/100/60"
                                    << "" << false;

        // +300 W, +400 var at power factor +0.6: no phase point, so 0 is expected of all three.
        Registers nopoint = full;
        // 0x1770 is 6000 counts, giving 300 W here and 0.6 as power factor; 0x1F40 is 8000 counts
        // or 400 var. The points still end in 45 although no phase matched, so that text alone
        // does not show that 45 degrees was recognised.
        nopoint.active = 0x1770;
        nopoint.reactive = 0x1F40;
        nopoint.powerFactor = 0x1770;
        QTest::newRow("power factor 0.6 selects no point")
            << nopoint << "100"
            << "5" << QStringList{"+100", "+5", "+100", "+5", "+300.0000超标", "+400.0000超标", "+0.6超标", "50"}
            << "0000011100"
            << "100/100/45"
            << " 有功功率超标 无功功率超标 功率因数超标" << true;

        // All registers are 0, and zero readings agree with the 0 points and an expected power of
        // 0.
        const Registers idle;
        QTest::newRow("no signal: +0 voltage, zero frequency not marked")
            << idle << "220"
            << "5" << QStringList{"+0", "+0", "+0", "+0", "+0.0000", "+0.0000", "+0", "0"} << "0000000000"
            << "0 /0 /45"
            << "" << false;
        Registers negativeZero = idle;
        // As sign and magnitude 0x8000 is a zero with a minus: the text keeps the sign, but the
        // zero frequency is still accepted. With the check off the same register would read as
        // -32768.
        negativeZero.voltageA = 0x8000;
        QTest::newRow("negative zero voltage counts as no signal")
            << negativeZero << "220"
            << "5" << QStringList{"-0", "+0", "+0", "+0", "+0.0000", "+0.0000", "+0", "0"} << "0000000000"
            << "0 /0 /45"
            << "" << false;
        Registers tiny = idle;
        tiny.voltageA = 1; // 0.022 V passes at the 0 point, but it is a signal
        QTest::newRow("smallest A-phase voltage marks a zero frequency")
            << tiny << "220"
            << "5" << QStringList{"+0.022", "+0", "+0", "+0", "+0.0000", "+0.0000", "+0", "0不正常"} << "0000000010"
            << "0 /0 /45"
            << "" << false;
        // Only the A phase decides whether a zero frequency is a fault. Its own zero voltage is
        // judged at the 0 point and stays unmarked, although the C phase selects 100.
        Registers cOnly = idle;
        cOnly.voltageC = 10000;
        QTest::newRow("a C-phase voltage alone does not count")
            << cOnly << "220"
            << "5" << QStringList{"+0", "+0", "+220", "+0", "+0.0000", "+0.0000", "+0", "0"} << "0000000000"
            << "100/0 /45"
            << "" << false;

        Registers lowHz = full;
        // The limit applies to the full value, and the box shows three decimals here; with one
        // decimal it would read 49.0 and look acceptable. A bad frequency marks its box but adds
        // nothing to the message.
        lowHz.frequency = 0xBF67; // 48.999 Hz
        QTest::newRow("frequency just below 49")
            << lowHz << "220"
            << "5" << QStringList{"+220", "+5", "+220", "+5", "+1905.3100", "+0.0000", "+1", "48.999不正常"}
            << "0000000010"
            << "100/100/0 "
            << "" << false;

        // Small and large ranges: the expected active power uses K in full.
        Registers half = full;
        // Half of 1 V times half of 1 A gives K = 0.25 and an expected power of 0.433 W. Cutting K
        // to a whole number would make it 0 and fail this row.
        half.voltageA = half.voltageC = half.currentA = half.currentC = 5000;
        half.active = 4330; // 0.25 x 3^0.5
        QTest::newRow("ranges 1 V and 1 A at the 50 % points")
            << half << "1"
            << "1" << QStringList{"+0.5", "+0.5", "+0.5", "+0.5", "+0.4330", "+0.0000", "+1", "50"} << "0000000000"
            << "50/50/0 "
            << "" << false;
        Registers halfCurrent = full;
        halfCurrent.currentA = halfCurrent.currentC = 5000;
        halfCurrent.active = 8660; // 0.5 x 3^0.5
        QTest::newRow("ranges 1 V and 1 A at 100 % and 50 %")
            << halfCurrent << "1"
            << "1" << QStringList{"+1", "+0.5", "+1", "+0.5", "+0.8660", "+0.0000", "+1", "50"} << "0000000000"
            << "100/50/0 "
            << "" << false;
        // 17321 x 40000 / 10000 is 69284 W, about 2 W above the expected value and well within the
        // band.
        QTest::newRow("400 V x 100 A") << full << "400"
                                       << "100" << QStringList{"+400",        "+100",    "+400", "+100",
                                                               "+69284.0000", "+0.0000", "+1",   "50"}
                                       << "0000000000"
                                       << "100/100/0 "
                                       << "" << false;
        Registers high = full;
        high.active = 17200; // 68800 W, 482 W under the 69282 W expected
        QTest::newRow("400 V x 100 A, low active power fails")
            << high << "400"
            << "100" << QStringList{"+400", "+100", "+400", "+100", "+68800.0000超标", "+0.0000", "+1", "50"}
            << "0000010000"
            << "100/100/0 "
            << " 有功功率超标" << true;
    }
    void automaticCheck() { runCheckRow<Registers>(threeWireTick, 1, kBoxes); }

    // The "30" point with U = 100, I = 5 and both points at 100 %: K = 500, E = cos 60 degrees,
    // F = cos 0 degrees.
    void expectationAt30Degrees()
    {
        // The phase point is looked up from the signed power factor text and the sign of the
        // reactive power. Its index is passed on below instead of a fixed number, so the test
        // follows the order of the entries.
        const PhasePoint phase = phasePoint("+0.8660", "+");
        QCOMPARE(comphaseEntries()[phase.comphaseIndex], QString("30"));
        // The braces hold the indices of the voltage, current and phase points; index 0 means 100
        // % for the first two.
        const ThreeWireExpectation x = threeWireExpectation(100, 5, {0, 0, phase.comphaseIndex}, phase);
        // 500 x (0.5 + 1) is 750 W. Both bands are 0.35 % of their value: 2.625 of 750 and 1.75 of
        // 500.
        QVERIFY(qAbs(x.active - 750.0f) < 0.001f);
        QVERIFY(qAbs(x.activeBand - 2.625f) < 0.0001f);
        QVERIFY(qAbs(x.reactive - 500.0f) < 0.001f);
        QVERIFY(qAbs(x.reactiveBand - 1.75f) < 0.0001f);
        // pi taken as 3.14159 leaves the cosine of 60 degrees a little above one half.
        QVERIFY(x.active > 750.0f);
    }

    void expectationHoldsKInFull_data()
    {
        // volt and current are list indices, not percentages: voltage 0, 1 and 2 stand for 100, 50
        // and 20 %, current 0, 1, 2 and 5 for 100, 70, 50 and 5 %. k is u x i times both shares,
        // for example 690 x 200 x 0.5 x 0.7 = 48300.
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("i");
        QTest::addColumn<int>("volt");
        QTest::addColumn<int>("current");
        QTest::addColumn<double>("k");
        QTest::newRow("1 V x 1 A at 50 % and 50 %") << 1.0 << 1.0 << 1 << 2 << 0.25;
        QTest::newRow("1 V x 1 A at 100 % and 50 %") << 1.0 << 1.0 << 0 << 2 << 0.5;
        QTest::newRow("1 V x 1 A at 20 % and 5 %") << 1.0 << 1.0 << 2 << 5 << 0.01;
        QTest::newRow("400 V x 100 A") << 400.0 << 100.0 << 0 << 0 << 40000.0;
        QTest::newRow("690 V x 200 A at 50 % and 70 %") << 690.0 << 200.0 << 1 << 1 << 48300.0;
    }
    void expectationHoldsKInFull()
    {
        QFETCH(double, u);
        QFETCH(double, i);
        QFETCH(int, volt);
        QFETCH(int, current);
        QFETCH(double, k);
        const PhasePoint unity = phasePoint("+1.0000", "+");
        const ThreeWireExpectation x = threeWireExpectation(u, i, {volt, current, 0}, unity);
        // At the 0 phase point both cosines are taken at 30 degrees and add up to about 1.732. The
        // factor is 3.14159 / 180, the same shortened pi as in the expectation.
        const double sum = 2 * std::cos(30 * 0.017453277777777776);
        // The tolerance is relative because K runs from 0.01 to 48300; a fixed one would be too
        // loose at one end or too tight at the other.
        QVERIFY2(qAbs(x.active - k * sum) <= k * sum * 1e-6, qPrintable(QString::number(x.active)));
        QCOMPARE(x.reactive, 0.0f); // G is 0 at the 0 point
        QCOMPARE(x.reactiveBand, 0.0f);
    }

    void expectationWithoutPoint()
    {
        const PhasePoint none = phasePoint("+0.6000", "+");
        // A phase index is passed, yet without a matching phase point the values and their bands
        // are all 0, so any power at all lies outside.
        const ThreeWireExpectation x = threeWireExpectation(220, 5, {0, 0, 2}, none);
        QCOMPARE(x.active, 0.0f);
        QCOMPARE(x.activeBand, 0.0f);
        QCOMPARE(x.reactive, 0.0f);
        QCOMPARE(x.reactiveBand, 0.0f);
    }

    void emptyRangesCountAsOne()
    {
        // With the check on an empty range and a 0 both become 1 and are written back into the
        // range boxes, unlike the plain display, where an empty range gives zero readings. The
        // active power then shows 17321 / 10000 = 1.7321.
        const TickView v = threeWireTick(inputFor(fullScale(), "", "0", true));
        QCOMPARE(QStringList({v.text1, v.text2}), QStringList({"1", "1"}));
        QCOMPARE(texts(v).mid(1, 5), QStringList({"+1", "+1", "+1", "+1", "+1.7321"}));
        QCOMPARE(v.text5, QString());
    }

    void redStaysRedWhileTheCheckIsOn()
    {
        TickInput in = inputFor(fullScale(), "220", "5", true);
        // All readings are within their bands, so the red in the result can only be carried over
        // from the input.
        in.red.fill(true);
        QCOMPARE(reds(threeWireTick(in)), QString(kBoxes, QLatin1Char('1')));
    }

    // Only a genuine reply of exactly 29 bytes shows readings; a longer one whose first 29
    // bytes form one still renews the kept data.
    void replyValidity_data()
    {
        // The 24 data bytes and five bytes of framing; the length is pinned here because the rows
        // are built from this reply.
        QCOMPARE(fresh().reply().size(), 29);
        addReplyRows(fresh().reply());
    }
    void replyValidity()
    {
        QFETCH(bool, keeps);
        QFETCH(bool, complete);
        // These energies show as +0.001 and -0.002, the fresh ones as -0.003 and +0.000, so the
        // texts reveal which data was used.
        const Registers old{.activeEnergy = 0x00000E10, .reactiveEnergy = 0x80001C20};

        TickInput in = rowInput(inputFor(old, "1", "1", false));
        in.lastReplyData = old.data();
        in.red[4] = true;
        const TickView v = threeWireTick(in);
        QCOMPARE(v.complete, complete);
        QCOMPARE(v.lastReplyData, keeps ? fresh().data() : old.data());
        // The energies always come from the kept data.
        QCOMPARE(v.text3[0], keeps ? QString("-0.003") : QString("+0.001"));
        QCOMPARE(v.text3[9], keeps ? QString("+0.000") : QString("-0.002"));
        // Boxes 1 to 8 show the present reply only and are blank when it is not complete.
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(v.text3[k].isEmpty(), !complete);
        // The check is off here, so a complete reply clears the red mark; otherwise the mark
        // stays.
        QCOMPARE(v.red[4], !complete);
    }

    void energiesFromTheKeptData()
    {
        // The energies are scaled by the ranges as they stand, also after a missed reply.
        const Registers kept{.activeEnergy = 0x80000E10, .reactiveEnergy = 0x00001C20};
        // The two-byte reply set next is too short to use, so the energies come from the kept data
        // with the present ranges: 3600 x 1100 / 3600000 = 1.1 and twice that for 7200 counts.
        TickInput in = inputFor(kept, "220", "5", true);
        in.reply = QByteArray::fromHex("0103");
        in.lastReplyData = kept.data();
        TickView v = threeWireTick(in);
        QCOMPARE(v.text3[0], QString("-1.100"));
        QCOMPARE(v.text3[9], QString("+2.200"));
        QVERIFY(!v.complete);

        // With nothing kept the energies show as zero with a plus, and the short reply is not
        // stored in its place.
        in.lastReplyData.clear();
        v = threeWireTick(in);
        QCOMPARE(v.text3[0], QString("+0.000"));
        QCOMPARE(v.text3[9], QString("+0.000"));
        QVERIFY(v.lastReplyData.isEmpty());
    }
};

// Runs without an application object, since a tick takes its input and returns its view as plain
// values.
QTEST_APPLESS_MAIN(TestThreeWire)
#include "tst_threewire.moc"
