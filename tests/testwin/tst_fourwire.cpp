/*
 * Feeds built replies to the tick functions of the four-wire and per-phase windows and compares
 * the view they return. Registers holds the raw readings and becomes reply bytes, input() adds the
 * two range texts, and the tick turns both into box texts, red marks, selected points and a
 * failure text. Separate tables cover the plain display, the automatic check and the per-phase
 * display. The last tests follow the data kept from an earlier reply, which goes in through the
 * input and comes back in the view, so the energies can still be shown when a new reply is
 * unusable.
 */
#include <QTest>

#include "link/frames.h"
#include "testwin/fourwire.h"
#include "tickview.h"

using namespace rx;

namespace {

using namespace rxtest;

// The seventeen registers of a per-phase reply; a four-wire module sends the first fourteen.
struct Registers {
    // Fields left out stay zero, so a test row names only the readings it is about. Designated
    // initializers must keep this declaration order.
    quint16 ua = 0, ia = 0, ub = 0, ib = 0, uc = 0, ic = 0;
    quint16 active = 0, reactive = 0, powerFactor = 0, frequency = 0;
    quint32 activeEnergy = 0, reactiveEnergy = 0;
    quint16 pa = 0, pb = 0, pc = 0;

    // The two energies take two registers each, which makes 10 + 4 + 3 = 17 registers or 34 bytes.
    // Cutting to 2 * 14 = 28 bytes drops exactly the three phase powers at the end.
    QByteArray data(int registers) const
    {
        // The phase powers are appended by a second call because they follow the 32-bit energies,
        // while registerData is given its words ahead of its double words.
        return (registerData({ua, ia, ub, ib, uc, ic, active, reactive, powerFactor, frequency},
                             {activeEnergy, reactiveEnergy})
                + registerData({pa, pb, pc}, {}))
            .left(2 * registers);
    }
    // Wraps the data as a complete reply; the tests compare lastReplyData with data() alone, as
    // the view keeps the data without that wrapping.
    QByteArray reply(int registers) const { return pollReply(data(registers)); }
};

// The same voltage and current reading on all three phases.
Registers balanced(quint16 voltage, quint16 current)
{
    return Registers{.ua = voltage, .ia = current, .ub = voltage, .ib = current, .uc = voltage, .ic = current};
}

// Full scale at unity power factor and 50 Hz.
Registers fullScale()
{
    // 10000 stands for the full range in voltage, current and power and for 1 in the power factor;
    // the frequency is in thousandths of a hertz, so 0xC350 is 50.000.
    Registers r = balanced(10000, 10000);
    r.active = 10000;
    r.powerFactor = 10000;
    r.frequency = 0xC350;
    return r;
}

// u and i are the voltage and current ranges as typed texts, which scale the raw readings.
TickInput input(const QByteArray& reply, const QString& u, const QString& i) { return tickInput(reply, u, i, false); }

// Box 0 is the active energy, 1 to 6 are voltage and current of phases A, B and C in turn, 7 and 8
// the total powers, 9 the power factor, 10 the frequency and 11 the reactive energy. The per-phase
// window adds its three phase powers as 12 to 14.
constexpr int kFourWireBoxes = 12;
constexpr int kPerPhaseBoxes = 15;

} // namespace

// Test columns need the type to be known to Qt's meta-type system. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Registers)

class TestFourWire : public QObject {
    Q_OBJECT
private slots:
    void fourWirePlain_data()
    {
        QTest::addColumn<Registers>("regs");
        QTest::addColumn<QString>("u");
        QTest::addColumn<QString>("i");
        QTest::addColumn<bool>("mw65");
        QTest::addColumn<QStringList>("shown");

        // Mixes number forms on purpose. The voltage 0xFFFF is two's complement -1 and shows 220 *
        // -1 / 10000 = -0.022, while the reactive power 0x8000 is sign and magnitude and shows a
        // negative zero. The frequency 0xC305 is unsigned: 49925, or 49.9 Hz.
        const Registers scaled{.ua = 0x2710,
                               .ia = 0x1388,
                               .ub = 0x1388,
                               .ib = 0x2710,
                               .uc = 0xFFFF,
                               .ic = 1,
                               .active = 0x2710,
                               .reactive = 0x8000,
                               .powerFactor = 0x1B9F,
                               .frequency = 0xC305,
                               .activeEnergy = 0x80000E10,
                               .reactiveEnergy = 0x00001C20};
        // An energy is raw * U * I / 3600000: 3600 * 220 * 5 / 3600000 gives 1.100. The total
        // power is 3 * 220 * 5 = 3300 at a raw 10000, so the factor 3 applies to powers but not to
        // energies.
        QTest::newRow("220 V and 5 A ranges")
            << scaled << "220"
            << "5" << false << QStringList{"-1.100", "220",        "2.5",     "110",   "5",    "-0.022",
                                           "0.0005", "+3300.0000", "-0.0000", "0.707", "49.9", "+2.200"};

        // 0x8064 is minus 100, and 3 * 100 * 1 * 100 / 10000 gives -3.0000.
        const Registers totals{.active = 0x8064, .reactive = 0x0064, .powerFactor = 0x9B9F, .frequency = 0xC350};
        QTest::newRow("totals are of three phases")
            << totals << "100"
            << "1" << false
            << QStringList{"+0.000", "0", "0", "0", "0", "0", "0", "-3.0000", "+3.0000", "-0.707", "50.0", "+0.000"};
        Registers mw65 = totals;
        mw65.powerFactor = 0x2710;
        QTest::newRow("MW65 leaves the factor 3 out")
            << mw65 << "100"
            << "1" << true
            << QStringList{"+0.000", "0", "0", "0", "0", "0", "0", "-1.0000", "+1.0000", "1.000", "50.0", "+0.000"};

        // 0x8000 as a power factor keeps its sign with a magnitude of zero; read as two's
        // complement it would show about -3.277. 48999 is rounded to 49.0, not cut to 48.9.
        const Registers rounded{.powerFactor = 0x8000, .frequency = 0xBF67};
        QTest::newRow("frequency to one decimal, negative zero factor")
            << rounded << "1"
            << "1" << false
            << QStringList{"+0.000", "0", "0", "0", "0", "0", "0", "+0.0000", "+0.0000", "-0.000", "49.0", "+0.000"};
    }
    void fourWirePlain()
    {
        QFETCH(Registers, regs);
        QFETCH(QString, u);
        QFETCH(QString, i);
        QFETCH(bool, mw65);
        QFETCH(QStringList, shown);
        TickInput in = input(regs.reply(kFourWireRegisters), u, i);
        in.own.set(kMw65Input, mw65 ? 1 : 0);
        // All marks start red so that the comparison below proves the plain display clears them.
        in.red.fill(true);
        const TickView v = fourWireTick(in);
        QCOMPARE(boxTexts(v, kFourWireBoxes), shown);
        QCOMPARE(boxReds(v, kFourWireBoxes), QString(kFourWireBoxes, '0'));
        QCOMPARE(pointsText(v.points), pointsText(someSelection())); // the plain display leaves the combos
        QCOMPARE(v.text5, QString());
        QVERIFY(v.complete);
        QCOMPARE(v.lastReplyData, regs.data(kFourWireRegisters));
    }

    // With the check on, each reading picks the nearest test point that fits, and the readings are
    // compared with values expected there. Failures add a suffix to the box, a red mark and
    // usually a phrase in text5. In these rows the power factor has up to four decimals without
    // trailing zeros and a sign, unlike the three fixed decimals of the plain display.
    void fourWireCheck_data()
    {
        QTest::addColumn<Registers>("regs");
        QTest::addColumn<QString>("u");
        QTest::addColumn<QString>("i");
        QTest::addColumn<bool>("mw65");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("red");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("text5");

        const QStringList fullShown{"+0.000", "220",        "5",       "220", "5",    "220",
                                    "5",      "+3300.0000", "+0.0000", "+1",  "50.0", "+0.000"};
        // The points read voltage percent, current percent and phase angle. The blanks in texts
        // such as "0 " and "5   " are part of the comparison.
        QTest::newRow("full scale at unity passes") << fullScale() << "220"
                                                    << "5" << false << fullShown << "000000000000"
                                                    << "100/100/0 "
                                                    << "";
        // The power stays 3300 with the box ticked, so the check keeps the factor 3 that the plain
        // display leaves out for MW65.
        QTest::newRow("MW65 is not consulted") << fullScale() << "220"
                                               << "5" << true << fullShown << "000000000000"
                                               << "100/100/0 "
                                               << "";

        // 1060.65 W and var of 1500 VA at power factor 0.7071.
        Registers at45 = balanced(10000, 10000);
        // 0x1B9F is 7071. The four rows from here combine the sign of the power factor with that
        // of the reactive power, because cos 45 and cos 315 are equal and only the reactive sign
        // separates them; 135 and 225 are separated the same way.
        at45.active = 0x1B9F;
        at45.reactive = 0x1B9F;
        at45.powerFactor = 0x1B9F;
        at45.frequency = 0xC305;
        QTest::newRow("+0.7 with positive reactive power selects 45")
            << at45 << "100"
            << "5" << false << QStringList{"+0.000", "100",        "5",          "100",     "5",    "100",
                                           "5",      "+1060.6500", "+1060.6500", "+0.7071", "49.9", "+0.000"}
            << "000000000000"
            << "100/100/45"
            << "";
        Registers at315 = at45;
        at315.reactive = 0x9B9F;
        QTest::newRow("+0.7 with negative reactive power selects 315")
            << at315 << "100"
            << "5" << false << QStringList{"+0.000", "100",        "5",          "100",     "5",    "100",
                                           "5",      "+1060.6500", "-1060.6500", "+0.7071", "49.9", "+0.000"}
            << "000000000000"
            << "100/100/315"
            << "";
        Registers at135 = at45;
        at135.active = 0x9B9F;
        at135.powerFactor = 0x9B9F;
        QTest::newRow("-0.7 with positive reactive power selects 135")
            << at135 << "100"
            << "5" << false << QStringList{"+0.000", "100",        "5",          "100",     "5",    "100",
                                           "5",      "-1060.6500", "+1060.6500", "-0.7071", "49.9", "+0.000"}
            << "000000000000"
            << "100/100/135"
            << "";
        Registers at225 = at135;
        at225.reactive = 0x9B9F;
        QTest::newRow("-0.7 with negative reactive power selects 225")
            << at225 << "100"
            << "5" << false << QStringList{"+0.000", "100",        "5",          "100",     "5",    "100",
                                           "5",      "-1060.6500", "-1060.6500", "-0.7071", "49.9", "+0.000"}
            << "000000000000"
            << "100/100/225"
            << "";

        // 100 % voltage, 50 % current, 45 degrees: 3536 of 10000, top byte 0x0D.
        Registers half = balanced(10000, 5000);
        half.active = 0x0DD0;
        half.reactive = 0x0DD0;
        half.powerFactor = 0x1B9F;
        half.frequency = 0xC350;
        // The expected power is 3 * 100 * 2.5 * 0.7071, about 530.3, and the reading is 530.4. A
        // top byte of 0x0D has its sign bit clear, so the reactive power must come out positive
        // and select 45, not 315.
        QTest::newRow("reactive top byte 0x0D is positive")
            << half << "100"
            << "5" << false << QStringList{"+0.000", "100",       "2.5",       "100",     "2.5",  "100",
                                           "2.5",    "+530.4000", "+530.4000", "+0.7071", "50.0", "+0.000"}
            << "000000000000"
            << "100/50/45"
            << "";

        // Phases A and B at 100 %, C at 50 %: the powers are expected at C's 50 %.
        Registers lastPhase = fullScale();
        lastPhase.uc = 5000;
        lastPhase.active = 5000;
        // Real loads of 100 %, 100 % and 50 % would add up to 1250 W at these ranges, yet 750 W
        // passes, because the last phase's points are applied to all three. Each voltage is still
        // judged at its own point, so no box is red.
        QTest::newRow("the powers use the points of phase C")
            << lastPhase << "100"
            << "5" << false
            << QStringList{"+0.000", "100", "5", "100", "5", "50", "5", "+750.0000", "+0.0000", "+1", "50.0", "+0.000"}
            << "000000000000"
            << "50/100/0 "
            << "";

        // 50 % at 220 V: expected 110 within 0.352.
        Registers band = fullScale();
        band.ua = 4995; // 109.89
        band.ub = 4982; // 109.604
        band.uc = 4985; // 109.67
        band.active = 5000;
        // 109.604 misses 110 by 0.396 and fails, while 109.67 misses it by 0.33 and passes. The
        // blank at the start of the message belongs to the phase B text and stays even when phase
        // A has no failure.
        QTest::newRow("phase B voltage out of band")
            << band << "220"
            << "5" << false << QStringList{"+0.000", "109.89",     "5",       "109.604超标", "5",    "109.67",
                                           "5",      "+1650.0000", "+0.0000", "+1",          "50.0", "+0.000"}
            << "000100000000"
            << "50/100/0 "
            << " B相电压超标";
        Registers bandA = band;
        bandA.ua = 4982;
        bandA.ub = 4995;
        QTest::newRow("phase A voltage out of band")
            << bandA << "220"
            << "5" << false << QStringList{"+0.000", "109.604超标", "5",       "109.89", "5",    "109.67",
                                           "5",      "+1650.0000",  "+0.0000", "+1",     "50.0", "+0.000"}
            << "010000000000"
            << "50/100/0 "
            << "A相电压超标";

        Registers mixed = fullScale();
        mixed.ua = 9000; // 0.9 at the 100 % point
        mixed.ib = 7300; // 0.73: between the 70 % and the 50 % points
        mixed.ic = 9000; // 0.9: no current point
        // Phase C decides the points for the powers, and its missing current point makes the
        // expected power zero; the active power must be zero too, or this row would fail on it as
        // well.
        mixed.active = 0;
        // Phase names are gathered before the word for the quantity, so B and C share one ending
        // for the current. The angle is 0 because the power factor is 1.
        QTest::newRow("voltage and currents of several phases")
            << mixed << "1"
            << "1" << false << QStringList{"+0.000",  "0.9超标", "1",       "1",  "0.73超标", "1",
                                           "0.9超标", "+0.0000", "+0.0000", "+1", "50.0",     "+0.000"}
            << "010010100000"
            << "100/0 /0 "
            << "A相电压超标 B相 C相电流超标";

        Registers r03 = balanced(3000, 3000);
        r03.powerFactor = 10000;
        r03.frequency = 0xC350;
        // 0.3 lies near neither a voltage nor a current point, so all six boxes fail. The active
        // power is left at zero, which is what the missing points lead the check to expect. The
        // second group of names starts with a blank even for phase A.
        QTest::newRow("r = 0.3 selects no point")
            << r03 << "1"
            << "1" << false << QStringList{"+0.000",  "0.3超标", "0.3超标", "0.3超标", "0.3超标", "0.3超标",
                                           "0.3超标", "+0.0000", "+0.0000", "+1",      "50.0",    "+0.000"}
            << "011111100000"
            << "0 /0 /0 "
            << "A相 B相 C相电压超标 A相 B相 C相电流超标";
        Registers r05 = balanced(5000, 5000);
        r05.active = 2500;
        r05.powerFactor = 10000;
        r05.frequency = 0xC350;
        // The power is the product of both points: 0.5 * 0.5 is a raw 2500, shown as 3 * 0.25 =
        // 0.7500.
        QTest::newRow("r = 0.5 selects 50 and 50")
            << r05 << "1"
            << "1" << false << QStringList{"+0.000", "0.5",     "0.5",     "0.5", "0.5",  "0.5",
                                           "0.5",    "+0.7500", "+0.0000", "+1",  "50.0", "+0.000"}
            << "000000000000"
            << "50/50/0 "
            << "";
        Registers r005 = fullScale();
        r005.ia = r005.ib = r005.ic = 500;
        r005.active = 500;
        QTest::newRow("r = 0.05 selects current 5")
            << r005 << "1"
            << "1" << false << QStringList{"+0.000", "1",       "0.05",    "1",  "0.05", "1",
                                           "0.05",   "+0.1500", "+0.0000", "+1", "50.0", "+0.000"}
            << "000000000000"
            << "100/5   /0 "
            << "";
        Registers r10002 = fullScale();
        r10002.ua = r10002.ub = r10002.uc = r10002.ia = r10002.ib = r10002.ic = 10002;
        // A reading slightly above full range still belongs to the 100 point and passes there.
        QTest::newRow("r = 1.0002 selects 100 and 100")
            << r10002 << "1"
            << "1" << false << QStringList{"+0.000", "1.0002",  "1.0002",  "1.0002", "1.0002", "1.0002",
                                           "1.0002", "+3.0000", "+0.0000", "+1",     "50.0",   "+0.000"}
            << "000000000000"
            << "100/100/0 "
            << "";

        // The band is 0.35 % of 3 x U x I: 5.25 W of 1500 W.
        Registers inBand = fullScale();
        inBand.active = 9980;
        QTest::newRow("active power 3 W low passes")
            << inBand << "100"
            << "5" << false << QStringList{"+0.000", "100",        "5",       "100", "5",    "100",
                                           "5",      "+1497.0000", "+0.0000", "+1",  "50.0", "+0.000"}
            << "000000000000"
            << "100/100/0 "
            << "";
        Registers outOfBand = fullScale();
        // 0x8028 is minus 40 in sign and magnitude, so the reactive power is 3 * 100 * 5 * 40 /
        // 10000 = 6 var below the expected zero, just outside the 5.25 band; the active power is 6
        // W low.
        outOfBand.active = 9960;
        outOfBand.reactive = 0x8028;
        QTest::newRow("active power 6 W low and reactive power 6 var fail")
            << outOfBand << "100"
            << "5" << false << QStringList{"+0.000",         "100",         "5",  "100",  "5",     "100", "5",
                                           "+1494.0000超标", "-6.0000超标", "+1", "50.0", "+0.000"}
            << "000000011000"
            << "100/100/0 "
            << " 有功功率超标 无功功率超标";

        // +900 W, +1200 var at power factor +0.6: no phase point, so 0 is expected of all three.
        Registers nopoint = fullScale();
        nopoint.active = 0x1770;
        nopoint.reactive = 0x1F40;
        nopoint.powerFactor = 0x1770;
        // The angle still reads 45 although no phase point was met, so the angle shown does not
        // prove a match. The expected power factor is zero as well, which marks 0.6 as failed.
        QTest::newRow("power factor 0.6 selects no point")
            << nopoint << "100"
            << "5" << false
            << QStringList{"+0.000",         "100",      "5",    "100",   "5", "100", "5", "+900.0000超标",
                           "+1200.0000超标", "+0.6超标", "50.0", "+0.000"}
            << "000000011100"
            << "100/100/45"
            << " 有功功率超标 无功功率超标 功率因数超标";

        Registers at48999 = fullScale();
        at48999.frequency = 0xBF67;
        // Together with the next row this brackets the lower limit: 48.999 shows as 49.0 and
        // passes, 48.900 fails.
        QTest::newRow("48.999 Hz shows 49.0 and passes")
            << at48999 << "220"
            << "5" << false << QStringList{"+0.000", "220",        "5",       "220", "5",    "220",
                                           "5",      "+3300.0000", "+0.0000", "+1",  "49.0", "+0.000"}
            << "000000000000"
            << "100/100/0 "
            << "";
        Registers at489 = fullScale();
        at489.frequency = 0xBF04;
        // The frequency has its own suffix and its red mark, but adds no phrase to text5, which
        // stays empty.
        QTest::newRow("48.900 Hz is abnormal")
            << at489 << "220"
            << "5" << false << QStringList{"+0.000", "220",        "5",       "220", "5",          "220",
                                           "5",      "+3300.0000", "+0.0000", "+1",  "48.9不正常", "+0.000"}
            << "000000000010"
            << "100/100/0 "
            << "";
        // With no points selected zero is expected, so zero voltages, currents, powers and power
        // factor pass. A zero frequency is the exception among low ones: it is shown as 0.0
        // without a mark.
        QTest::newRow("no signal: zero passes, zero frequency not marked")
            << Registers{} << "220"
            << "5" << false
            << QStringList{"+0.000", "0", "0", "0", "0", "0", "0", "+0.0000", "+0.0000", "+0", "0.0", "+0.000"}
            << "000000000000"
            << "0 /0 /45"
            << "";
    }
    void fourWireCheck()
    {
        QFETCH(Registers, regs);
        QFETCH(QString, u);
        QFETCH(QString, i);
        QFETCH(bool, mw65);
        QFETCH(QStringList, shown);
        QFETCH(QString, red);
        QFETCH(QString, points);
        QFETCH(QString, text5);
        TickInput in = input(regs.reply(kFourWireRegisters), u, i);
        in.autoCheck = true;
        in.own.set(kMw65Input, mw65 ? 1 : 0);
        const TickView v = fourWireTick(in);
        QCOMPARE(boxTexts(v, kFourWireBoxes), shown);
        QCOMPARE(boxReds(v, kFourWireBoxes), red);
        QCOMPARE(pointsText(v.points), points);
        QCOMPARE(v.text5, text5);
        // The failure text is filled in but the flag for showing it stays off, even in the rows
        // with failures.
        QVERIFY(!v.showText5);
        QVERIFY(v.complete);
    }

    // An empty or zero range would make the scaled values useless, so both become 1 and the new
    // texts are returned in the view. Full scale then shows 3 * 1 * 1 = 3.0000.
    void checkLeavesRedAndRewritesEmptyRanges()
    {
        TickInput in = input(fullScale().reply(kFourWireRegisters), "", "0");
        in.autoCheck = true;
        // Box 4 passes in this reply, yet its mark must remain: the check adds red marks without
        // removing old ones, while the plain display clears them.
        in.red[4] = true; // from an earlier failure
        const TickView v = fourWireTick(in);
        QCOMPARE(v.text1, QString("1"));
        QCOMPARE(v.text2, QString("1"));
        QCOMPARE(v.text3[1], QString("1"));
        QCOMPARE(v.text3[7], QString("+3.0000"));
        QCOMPARE(v.text5, QString());
        QCOMPARE(boxReds(v, kFourWireBoxes), QString("000010000000"));
    }

    // The per-phase window shows energies with four decimals and never runs the check. Its power
    // factor has the short signed form that the four-wire window uses only while checking.
    void perPhase_data()
    {
        QTest::addColumn<Registers>("regs");
        QTest::addColumn<bool>("ticked"); // MW65 and the check ticked
        QTest::addColumn<QStringList>("shown");

        Registers phases = balanced(10000, 10000);
        // The total still carries the factor 3: minus 100 gives 3 * 500 * 100 / 10000 = -15 W. A
        // single phase does not, so 0x1388, which is 5000, gives 250 W and 0x9388 gives -250 W.
        phases.active = 0x8064;
        phases.powerFactor = 0x1B9F;
        phases.frequency = 0xC305;
        phases.activeEnergy = 0x00000E10;
        // The smallest negative energy: 1 * 100 * 5 / 3600000 is about 0.00014, which four
        // decimals still show as -0.0001.
        phases.reactiveEnergy = 0x80000001;
        phases.pa = 0x1388;
        phases.pb = 0x9388;
        QTest::newRow("phase powers without the factor 3")
            << phases << false
            << QStringList{"+0.5000", "100",     "5",    "100",     "5",         "100",       "5",      "-15.0000",
                           "+0.0000", "+0.7071", "49.9", "-0.0001", "+250.0000", "-250.0000", "+0.0000"};

        Registers unity = fullScale();
        unity.ub = 9000; // out of band, were it checked
        unity.pa = unity.pb = unity.pc = 0x2710;
        // 90 V would be out of band in a check but stays plain and unmarked, and the total keeps
        // its factor 3 although the MW65 input is set.
        QTest::newRow("never checked, MW65 not consulted")
            << unity << true
            << QStringList{"+0.0000", "100", "5",    "90",      "5",         "100",       "5",        "+1500.0000",
                           "+0.0000", "+1",  "50.0", "+0.0000", "+500.0000", "+500.0000", "+500.0000"};
        Registers lagging = unity;
        lagging.powerFactor = 0x9388;
        QTest::newRow("negative power factor")
            << lagging << false
            << QStringList{"+0.0000", "100",  "5",    "90",      "5",         "100",       "5",        "+1500.0000",
                           "+0.0000", "-0.5", "50.0", "+0.0000", "+500.0000", "+500.0000", "+500.0000"};
    }
    void perPhase()
    {
        QFETCH(Registers, regs);
        QFETCH(bool, ticked);
        QFETCH(QStringList, shown);
        TickInput in = input(regs.reply(kPerPhaseRegisters), "100", "5");
        in.own.set(kMw65Input, ticked ? 1 : 0);
        in.autoCheck = ticked;
        // Starting with every mark red shows that this window clears them even when the check is
        // ticked.
        in.red.fill(true);
        const TickView v = perPhaseTick(in);
        QCOMPARE(boxTexts(v, kPerPhaseBoxes), shown);
        QCOMPARE(boxReds(v, kPerPhaseBoxes), QString(kPerPhaseBoxes, '0'));
        QCOMPARE(pointsText(v.points), pointsText(someSelection()));
        QCOMPARE(v.text1, QString("100"));
        QCOMPARE(v.text5, QString());
        QVERIFY(v.complete);
        QCOMPARE(v.lastReplyData, regs.data(kPerPhaseRegisters));
    }

    // Only a genuine reply counts (see addReplyRows), and not the other window's. A longer reply
    // whose first bytes are genuine refreshes the kept data but shows no readings.
    void fourWireReplyLength_data() { replyRows(kFourWireRegisters, kPerPhaseRegisters); }
    void fourWireReplyLength() { checkReplyLength(fourWireTick, kFourWireRegisters, kFourWireBoxes, ""); }
    void perPhaseReplyLength_data() { replyRows(kPerPhaseRegisters, kFourWireRegisters); }
    void perPhaseReplyLength() { checkReplyLength(perPhaseTick, kPerPhaseRegisters, kPerPhaseBoxes, "0"); }

    // Two bytes are no usable reply and nothing was kept before, so the energies must come out as
    // a signed zero with the window's own number of decimals, and the kept data must stay empty.
    void energiesBeforeAnyFullReply()
    {
        const TickInput in = input(QByteArray::fromHex("0103"), "220", "5");
        const TickView four = fourWireTick(in);
        QCOMPARE(four.text3[0], QString("+0.000"));
        QCOMPARE(four.text3[11], QString("+0.000"));
        QVERIFY(four.lastReplyData.isEmpty());
        const TickView per = perPhaseTick(in);
        QCOMPARE(per.text3[0], QString("+0.0000"));
        QCOMPARE(per.text3[11], QString("+0.0000"));
        QVERIFY(per.lastReplyData.isEmpty());
    }

private:
    // A reply that differs from the kept one in its energies: -10800 and 0.
    static Registers fresh() { return Registers{.ua = 10000, .activeEnergy = 0x80002A30}; }

    static void replyRows(int registers, int otherWindows)
    {
        addReplyRows(fresh().reply(registers));
        // Both expectations are false: the reply is genuine in itself but carries the wrong number
        // of registers. The four-wire window gets a longer one here and must not take it for its
        // own reply with extra bytes behind it.
        QTest::newRow("the other window's reply") << fresh().reply(otherWindows) << false << false;
    }

    // The energies always come from the kept data, with the window's decimals: 'more' is what
    // the window shows beyond three.
    static void checkReplyLength(Tick tick, int registers, int boxes, const QString& more)
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, keeps);
        QFETCH(bool, complete);
        // At ranges of 1, 3600 and 7200 give 0.001 and 0.002, and the 10800 of fresh() gives
        // 0.003. The signs differ as well, so old and new data cannot be confused.
        const Registers old{.activeEnergy = 0x00000E10, .reactiveEnergy = 0x80001C20};

        TickInput in = input(reply, "1", "1");
        in.lastReplyData = old.data(registers);
        // A mark set beforehand tells the two outcomes apart: an incomplete reply carries it over,
        // a complete one clears it.
        in.red[2] = true;
        const TickView v = tick(in);
        QCOMPARE(v.complete, complete);
        QCOMPARE(v.lastReplyData, (keeps ? fresh() : old).data(registers));
        const QStringList energies = keeps ? QStringList{"-0.003", "+0.000"} : QStringList{"+0.001", "-0.002"};
        // Appending "0" works for the per-phase window because these energies are whole
        // thousandths, so their fourth decimal is zero.
        QCOMPARE(v.text3[0], energies[0] + more);
        QCOMPARE(v.text3[11], energies[1] + more);
        // Box 0 is skipped by the start of the loop and box 11 by the test inside it, since
        // energies are shown either way. The other boxes must be empty exactly when the reply is
        // not complete.
        for (int k = 1; k < boxes; ++k)
            if (k != 11)
                QCOMPARE(v.text3[k].isEmpty(), !complete);
        QCOMPARE(v.red[2], !complete);
    }
};

// The ticks take an input and return a view without touching widgets, so no application object is
// needed.
QTEST_APPLESS_MAIN(TestFourWire)
#include "tst_fourwire.moc"
