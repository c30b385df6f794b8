/*
 * Builds single-phase replies from raw register values, passes them to singlePhaseTick and
 * compares the returned TickView with fixed box texts, red marks and ranges. A Registers value is
 * packed by data() and framed by reply(), so a row states readings and not bytes. The plain and
 * the checked display are covered by tables, while rewritten ranges, lasting red marks and kept
 * energy data have tests of their own. Ranges, red marks and the last reply data pass from tick to
 * tick through the caller: a test of several ticks must copy them from the TickView into the next
 * TickInput.
 */
#include <QTest>

#include "testwin/singlephase.h"
#include "tickview.h"

using namespace rx;

namespace {

using namespace rxtest;

// Boxes 0 and 7 hold the active and the reactive energy; boxes 1 to 6 hold the six 16-bit readings
// in register order.
constexpr int kBoxes = 8;

// The ten registers of a single-phase reply, as the module sends them.
struct Registers {
    // Voltage and current are read as two's complement (0xFFFF is -1), but powers and power factor
    // as a sign bit with a magnitude (0x8064 is -100). Of these, 10000 counts are the full range,
    // while frequency counts thousandths of a hertz. The zero defaults let a row name only the
    // fields it needs, in the order declared here.
    quint16 voltage = 0, current = 0, active = 0, reactive = 0, powerFactor = 0, frequency = 0;
    // Each energy fills two registers, with the sign in the top bit. 3600 counts show as 0.001 at
    // ranges of 1 and 1.
    quint32 activeEnergy = 0, reactiveEnergy = 0;

    // The payload without its frame, which is also the form in which a tick keeps it as
    // lastReplyData.
    QByteArray data() const
    {
        return registerData({voltage, current, active, reactive, powerFactor, frequency},
                            {activeEnergy, reactiveEnergy});
    }
    QByteArray reply() const { return pollReply(data()); }
};

QString reds(const TickView& v) { return boxReds(v, kBoxes); }

// The active energy is -10800 counts, so -0.003 at ranges of 1, which cannot be mistaken for the
// older data used in replyLength().
Registers fresh() { return Registers{.voltage = 10000, .activeEnergy = 0x80002A30}; }

} // namespace

// Lets Registers travel through the QTest data columns. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Registers)

class TestSinglePhase : public QObject {
    Q_OBJECT
private slots:
    void plainDisplay_data()
    {
        addPlainColumns<Registers>();
        // Active power 0x8064 is -100 of 10000, so -0.01 x 220 x 5 = -11.0000. The energies are
        // 3600 counts, so 0.001 x 1100 = 1.100 with their own signs.
        const Registers a{.voltage = 10000,
                          .current = 5000,
                          .active = 0x8064,
                          .powerFactor = 0x1B9F,
                          .frequency = 0xC350,
                          .activeEnergy = 0x80000E10,
                          .reactiveEnergy = 0x00000E10};
        QTest::newRow("scaled by the ranges")
            << a << "220"
            << "5" << QStringList{"-1.100", "220", "2.5", "-11.0000", "+0.0000", "+0.7071", "50.0", "+1.100"};
        // A set sign bit with magnitude zero must still print a minus: reactive power 0x8000 gives
        // "-0.0000".
        const Registers b{.voltage = 0xFFFF,
                          .current = 1,
                          .active = 0x0001,
                          .reactive = 0x8000,
                          .powerFactor = 0x9B9F,
                          .frequency = 0xC305,
                          .activeEnergy = 0x80000E10};
        QTest::newRow("small values, negative zero, low byte below 0x10")
            << b << "1"
            << "1" << QStringList{"-0.001", "-0.0001", "0.0001", "+0.0001", "-0.0000", "-0.7071", "49.9", "+0.000"};
        // Plain display takes an empty range as zero, so everything scaled comes out zero; power
        // factor and frequency use no range and keep their values.
        const Registers c{.voltage = 10000,
                          .current = 10000,
                          .active = 0x2710,
                          .powerFactor = 0x2710,
                          .frequency = 0xC350,
                          .activeEnergy = 0x00000E10};
        QTest::newRow("empty and zero ranges are used as they stand")
            << c << ""
            << "0" << QStringList{"+0.000", "0", "0", "+0.0000", "+0.0000", "+1", "50.0", "+0.000"};
    }
    void plainDisplay() { runPlainRow<Registers>(singlePhaseTick, 0, kBoxes); }

    void automaticCheck_data()
    {
        addCheckColumns<Registers>();

        const Registers full{
            .voltage = 10000, .current = 10000, .active = 0x2710, .powerFactor = 0x2710, .frequency = 0xC350};
        QTest::newRow("full scale at unity passes")
            << full << "220"
            << "5" << QStringList{"+0.000", "220", "5", "+1100.0000", "+0.0000", "+1", "50", "+0.000"} << "00000000"
            << "100/100/0 "
            << "" << false;

        Registers vi = full;
        vi.voltage = 4982; // 109.604 V of 220: the 50 % point, 0.044 below its band
        vi.current = 7300; // 0.73: between the 70 % and the 50 % points
        // The current matches no point, so zero active power is expected, and this zero keeps the
        // power box unmarked.
        vi.active = 0;
        QTest::newRow("voltage and current out of band")
            << vi << "220"
            << "1" << QStringList{"+0.000", "109.604超标", "0.73超标", "+0.0000", "+0.0000", "+1", "50", "+0.000"}
            << "01100000"
            << "50/0 /0 "
            << "A相电压超标 A相电流超标" << false;

        Registers current = vi;
        current.voltage = 10000;
        // The voltage part of the message is empty here, but the space after it stays, so the
        // expected text starts with a blank.
        QTest::newRow("current alone") << current << "1"
                                       << "1" << QStringList{"+0.000",  "1",  "0.73超标", "+0.0000",
                                                             "+0.0000", "+1", "50",       "+0.000"}
                                       << "00100000"
                                       << "100/0 /0 "
                                       << " A相电流超标" << false;

        Registers over = full;
        over.voltage = 15000;  // 1.5 of the range: the point "100" by the ratio text's point
        over.current = 0xEC78; // -0.5: the point "50" by its third character
        // Power is judged at the selected points, not at the readings: 100 % x 50 % at unity
        // expects 0.5, so this passes although the voltage reads 1.5.
        over.active = 5000;
        QTest::newRow("over range and negative")
            << over << "1"
            << "1" << QStringList{"+0.000", "1.5超标", "-0.5超标", "+0.5000", "+0.0000", "+1", "50", "+0.000"}
            << "01100000"
            << "100/50/0 "
            << "A相电压超标 A相电流超标" << false;

        // +353.55 W and -353.55 var of 500 VA at power factor +0.7071.
        const Registers lagging{.voltage = 10000,
                                .current = 10000,
                                .active = 0x1B9F,
                                .reactive = 0x9B9F,
                                .powerFactor = 0x1B9F,
                                .frequency = 0xC305};
        QTest::newRow("negative reactive power selects 315")
            << lagging << "100"
            << "5" << QStringList{"+0.000", "100", "5", "+353.5500", "-353.5500", "+0.7071", "49.925", "+0.000"}
            << "00000000"
            << "100/100/315"
            << "" << false;

        // A power factor of +0.7071 fits both 45 and 315 degrees; the sign of the reactive power
        // alone decides between them.
        Registers leading = lagging;
        leading.reactive = 0x1B9F;
        QTest::newRow("positive reactive power selects 45")
            << leading << "100"
            << "5" << QStringList{"+0.000", "100", "5", "+353.5500", "+353.5500", "+0.7071", "49.925", "+0.000"}
            << "00000000"
            << "100/100/45"
            << "" << false;

        // Both powers must be negative to pass at 225 degrees: 500 x -0.7071 = -353.55 for each.
        Registers reversed = lagging;
        reversed.active = 0x9B9F;
        reversed.powerFactor = 0x9B9F;
        QTest::newRow("-0.7 with negative reactive power selects 225")
            << reversed << "100"
            << "5" << QStringList{"+0.000", "100", "5", "-353.5500", "-353.5500", "-0.7071", "49.925", "+0.000"}
            << "00000000"
            << "100/100/225"
            << "" << false;

        // +300 W, +400 var at power factor +0.6: no phase point, so 0 is expected of all three.
        const Registers nopoint{.voltage = 10000,
                                .current = 10000,
                                .active = 0x1770,
                                .reactive = 0x1F40,
                                .powerFactor = 0x1770,
                                .frequency = 0xC350};
        // The "45" in the points text does not mean that the 45 degree point was selected: the
        // three boxes are judged against zero and fail.
        QTest::newRow("power factor 0.6 selects no point")
            << nopoint << "100"
            << "5" << QStringList{"+0.000", "100", "5", "+300.0000超标", "+400.0000超标", "+0.6超标", "50", "+0.000"}
            << "00011100"
            << "100/100/45"
            << " 有功功率超标 无功功率超标 功率因数超标" << true;

        // A power factor of 0 selects no phase point either, but here the zero expected is also
        // the zero read, so nothing is marked.
        const Registers idle;
        QTest::newRow("no signal: zero passes, zero frequency not marked")
            << idle << "220"
            << "5" << QStringList{"+0.000", "0", "0", "+0.0000", "+0.0000", "+0", "0", "+0.000"} << "00000000"
            << "0 /0 /45"
            << "" << false;

        Registers low = full;
        low.frequency = 0xBF04; // 48.9 Hz
        // A frequency out of its window marks the box with its own suffix but adds nothing to the
        // message text.
        QTest::newRow("low frequency") << low << "220"
                                       << "5" << QStringList{"+0.000",  "220", "5",          "+1100.0000",
                                                             "+0.0000", "+1",  "48.9不正常", "+0.000"}
                                       << "00000010"
                                       << "100/100/0 "
                                       << "" << false;

        Registers edge = full;
        // The checked display keeps three decimals; the plain one would show this as 49.0 or 48.9
        // and hide how close it is to the limit.
        edge.frequency = 0xBF67; // 48.999 Hz
        QTest::newRow("frequency just below 49")
            << edge << "220"
            << "5" << QStringList{"+0.000", "220", "5", "+1100.0000", "+0.0000", "+1", "48.999不正常", "+0.000"}
            << "00000010"
            << "100/100/0 "
            << "" << false;
    }
    void automaticCheck() { runCheckRow<Registers>(singlePhaseTick, 0, kBoxes); }

    // The check replaces an empty or zero range by "1" before it scales the readings, but the
    // energies of the same tick are still computed from the ranges as entered. The 3600 counts
    // therefore show +0.000 on the first tick and +0.001 on the second.
    void checkRewritesEmptyRangesButEnergiesUseThemAsTheyStand()
    {
        const Registers r{.voltage = 10000,
                          .current = 10000,
                          .active = 0x2710,
                          .powerFactor = 0x2710,
                          .frequency = 0xC350,
                          .activeEnergy = 0x00000E10};
        TickInput in;
        in.address = 1;
        in.reply = r.reply();
        in.text1 = "";
        in.text2 = "0";
        in.autoCheck = true;
        TickView v = singlePhaseTick(in);
        QCOMPARE(v.text1, QString("1"));
        QCOMPARE(v.text2, QString("1"));
        QCOMPARE(v.text3[0], QString("+0.000"));
        QCOMPARE(v.text3[1], QString("1"));
        QCOMPARE(v.text3[3], QString("+1.0000"));
        QCOMPARE(v.text5, QString());
        // The next tick finds the rewritten ranges.
        in.text1 = v.text1;
        in.text2 = v.text2;
        v = singlePhaseTick(in);
        QCOMPARE(v.text3[0], QString("+0.001"));
    }

    // Four ticks in sequence: a failing reading, a good one, a missing reply and a plain display.
    // Only the last may clear the mark.
    void redStaysRedWhileTheCheckIsOn()
    {
        // 0.9 of the range at the 100 % point.
        const Registers bad{
            .voltage = 9000, .current = 10000, .active = 0x2710, .powerFactor = 0x2710, .frequency = 0xC350};
        Registers good = bad;
        good.voltage = 10000;

        TickInput in;
        in.address = 1;
        in.text1 = "1";
        in.text2 = "1";
        in.autoCheck = true;
        in.reply = bad.reply();
        TickView v = singlePhaseTick(in);
        QCOMPARE(v.text3[1], QString("0.9超标"));
        QCOMPARE(reds(v), QString("01000000"));

        // The tick knows of earlier marks only through this copy; without it the good reading
        // would start from black and the test would prove nothing.
        in.red = v.red;
        in.reply = good.reply();
        v = singlePhaseTick(in);
        QCOMPARE(v.text3[1], QString("1"));
        QCOMPARE(v.text5, QString());
        QCOMPARE(reds(v), QString("01000000"));

        // A missed reply touches no colour either.
        in.red = v.red;
        in.reply = QByteArray();
        v = singlePhaseTick(in);
        QCOMPARE(reds(v), QString("01000000"));

        // The plain display turns it black again.
        in.red = v.red;
        in.autoCheck = false;
        in.reply = good.reply();
        v = singlePhaseTick(in);
        QCOMPARE(reds(v), QString("00000000"));
    }

    void replyLength_data() { addReplyRows(fresh().reply()); }
    // Keeping the data and being complete are separate outcomes of a reply, so each row states
    // both: the energies follow the first, the other boxes and the colours the second.
    void replyLength()
    {
        QFETCH(bool, keeps);
        QFETCH(bool, complete);
        // Values of 3600 and -7200 counts give +0.001 and -0.002, so the energy boxes tell which
        // data they came from.
        const Registers old{.activeEnergy = 0x00000E10, .reactiveEnergy = 0x80001C20};

        TickInput in = rowInput();
        in.lastReplyData = old.data();
        in.text1 = "1";
        in.text2 = "1";
        // Set beforehand to show whether the tick touched the colours: a complete reply clears it,
        // an incomplete one leaves it.
        in.red[2] = true;
        const TickView v = singlePhaseTick(in);
        QCOMPARE(v.complete, complete);
        QCOMPARE(v.lastReplyData, keeps ? fresh().data() : old.data());
        // The energies always come from the kept data.
        QCOMPARE(v.text3[0], keeps ? QString("-0.003") : QString("+0.001"));
        QCOMPARE(v.text3[7], keeps ? QString("+0.000") : QString("-0.002"));
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(v.text3[k].isEmpty(), !complete);
        QCOMPARE(v.red[2], !complete);
    }

    // With a reply cut short and no data kept from before, the energies show a signed zero instead
    // of staying empty, and the fragment is not kept.
    void energiesBeforeAnyFullReply()
    {
        TickInput in;
        in.address = 1;
        in.reply = QByteArray::fromHex("0103");
        in.text1 = "220";
        in.text2 = "5";
        const TickView v = singlePhaseTick(in);
        QCOMPARE(v.text3[0], QString("+0.000"));
        QCOMPARE(v.text3[7], QString("+0.000"));
        QVERIFY(v.lastReplyData.isEmpty());
    }

    void energyBytes()
    {
        // The last argument is the number of decimals, and the two before it are the ranges. The
        // sign comes from the top bit even when the magnitude is zero, and missing bytes count as
        // positive zero.
        QCOMPARE(energyText(QByteArray::fromHex("80000E10"), 1, 1, 1, 3), QString("-0.001"));
        QCOMPARE(energyText(QByteArray::fromHex("00000E10"), 1, 220, 5, 3), QString("+1.100"));
        QCOMPARE(energyText(QByteArray::fromHex("80000000"), 1, 1, 1, 4), QString("-0.0000"));
        QCOMPARE(energyText(QByteArray(), 1, 1, 1, 3), QString("+0.000"));
    }
};

QTEST_APPLESS_MAIN(TestSinglePhase)
#include "tst_singlephase.moc"
