/*
 * Tests the single-channel voltage decode, which either just displays a reading or also checks it
 * against a test point. The word is sign and magnitude, scaled by range / 10000 and shown with a
 * sign and four decimals. With the check on, the function picks a point from the reading, compares
 * the two and marks failures in red and in words. It keeps nothing between calls: the caller feeds
 * the marks and the point of one view into the next input.
 */
#include <QTest>

#include "modules/singlechannel.h"
#include "tickview.h"

using namespace rx;
using rxtest::pollReply;
using rxtest::registerData;

namespace {

// Builds a genuine one-register reply from address 1; points and red marks keep their defaults
// until a test sets them.
TickInput poll(std::uint16_t word, const QString& range, bool autoCheck)
{
    TickInput in;
    in.address = 1;
    in.reply = pollReply(registerData({word}));
    in.text1 = range;
    in.autoCheck = autoCheck;
    return in;
}

// The view holds an index into the entry list. An index outside the list gives "?", so a bad one
// fails the comparison readably.
QString point(const TickView& v) { return singleChannelVoltEntries().value(v.points.volt, "?"); }

} // namespace

class TestSingleChannel : public QObject {
    Q_OBJECT
private slots:
    void entriesAreThePowerWindowsPoints()
    {
        QCOMPARE(singleChannelVoltEntries(), QStringList({"100", "50", "20", "0"}));
        // The entries are compared by value at the same index, so an index means the same voltage
        // point in both lists even if their texts were to differ.
        for (int k = 0; k < singleChannelVoltEntries().size(); ++k)
            QCOMPARE(entryValue(singleChannelVoltEntries(), k), entryValue(comVoltEntries(), k));
    }

    void plainDisplay_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full scale") << 0x2710 << "10"
                                    << "+10.0000";
        QTest::newRow("smallest negative") << 0x8001 << "1"
                                           << "-0.0001";
        // The sign comes from bit 15 and not from the number, so a zero magnitude can still show a
        // minus.
        QTest::newRow("negative zero") << 0x8000 << "1"
                                       << "-0.0000";
        QTest::newRow("largest magnitude") << 0x7FFF << "1"
                                           << "+3.2767";
        // Bit 15 is the sign and the rest is the magnitude: 0xFFFF is -32767, and 32767 x 2 /
        // 10000 = 6.5534. Read as two's complement it would be -1.
        QTest::newRow("largest negative") << 0xFFFF << "2"
                                          << "-6.5534";
        QTest::newRow("half of 220") << 0x1388 << "220"
                                     << "+110.0000";
        // 1 x 0.5 / 10000 = 0.00005 rounds up in the fourth decimal.
        QTest::newRow("rounded to four decimals") << 0x0001 << "0.5"
                                                  << "+0.0001";
        QTest::newRow("empty range reads 0") << 0x1388 << ""
                                             << "+0.0000";
        // Text that is not a number scales by 0, but the set top bit of 0x9388 still puts a minus
        // in front.
        QTest::newRow("text range reads 0, sign kept") << 0x9388 << "abc"
                                                       << "-0.0000";
    }
    void plainDisplay()
    {
        QFETCH(int, word);
        QFETCH(QString, range);
        QFETCH(QString, shown);
        TickInput in = poll(std::uint16_t(word), range, false);
        // Red marks are set beforehand to show that the plain display removes them.
        in.red.fill(true);
        in.points.volt = 1;
        const TickView v = singleChannelTick(in);
        QVERIFY(v.complete);
        QCOMPARE(v.text3[1], shown);
        QVERIFY(!v.red[1]);
        QCOMPARE(v.points.volt, 1); // the plain display leaves the point alone
        QCOMPARE(v.text1, range);   // and the range as typed
        QCOMPARE(v.text5, QString());
    }

    void automaticCheck_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("checkedRange");

        QTest::newRow("half in band") << 0x1388 << "1"
                                      << "+0.5000"
                                      << "50"
                                      << "1";
        // 0x13A0 = 5024 gives 0.5024, which is 0.0024 from the 0.5 point and beyond the band of
        // about 0.0016.
        QTest::newRow("0.5024 out") << 0x13A0 << "1"
                                    << "+0.5024超标"
                                    << "50"
                                    << "1";
        QTest::newRow("exactly 100 %") << 0x2710 << "1"
                                       << "+1.0000"
                                       << "100"
                                       << "1";
        // The point is not simply the nearest entry: 30 % is closer to 20 but falls to 0, so the
        // reading is 0.3 away from its point and fails.
        QTest::newRow("30 % is the 0 point") << 0x0BB8 << "1"
                                             << "+0.3000超标"
                                             << "0"
                                             << "1";
        QTest::newRow("zero") << 0x0000 << "1"
                              << "+0.0000"
                              << "0"
                              << "1";
        QTest::newRow("20 %") << 0x07D0 << "1"
                              << "+0.2000"
                              << "20"
                              << "1";
        QTest::newRow("12 % is the 20 point") << 0x04B0 << "1"
                                              << "+0.1200超标"
                                              << "20"
                                              << "1";
        QTest::newRow("99 % is the 100 point") << 0x26AC << "1"
                                               << "+0.9900超标"
                                               << "100"
                                               << "1";
        // Readings above full scale still belong to the 100 point and fail there by their
        // distance, 0.5 in this row.
        QTest::newRow("150 % is the 100 point") << 0x3A98 << "1"
                                                << "+1.5000超标"
                                                << "100"
                                                << "1";
        // The magnitude selects the 50 point, but the comparison keeps the sign: -0.5 is 1.0 away
        // from +0.5, so it fails.
        QTest::newRow("negative half is the 50 point") << 0x9388 << "1"
                                                       << "-0.5000超标"
                                                       << "50"
                                                       << "1";

        // The band is 0.16 % of the range held in single precision: just below 0.0016 at
        // range 1, just above 0.016 at range 10.
        QTest::newRow("0.5016 at range 1 out") << 0x1398 << "1"
                                               << "+0.5016超标"
                                               << "50"
                                               << "1";
        QTest::newRow("0.4984 at range 1 out") << 0x1378 << "1"
                                               << "+0.4984超标"
                                               << "50"
                                               << "1";
        QTest::newRow("0.5015 at range 1 in") << 0x1397 << "1"
                                              << "+0.5015"
                                              << "50"
                                              << "1";
        // The deviation of 0.016 equals the nominal band at range 10 and passes, while the same
        // word at range 1 fails. Computing the band in double precision could change either
        // result.
        QTest::newRow("5.016 at range 10 in") << 0x1398 << "10"
                                              << "+5.0160"
                                              << "50"
                                              << "10";
        QTest::newRow("4.984 at range 10 in") << 0x1378 << "10"
                                              << "+4.9840"
                                              << "50"
                                              << "10";
        QTest::newRow("5.017 at range 10 out") << 0x1399 << "10"
                                               << "+5.0170超标"
                                               << "50"
                                               << "10";

        // The check puts "1" into an empty or zero range before scaling.
        QTest::newRow("empty range") << 0x2710 << ""
                                     << "+1.0000"
                                     << "100"
                                     << "1";
        // The replacement is written back to the range box, so 5000 / 10000 x 1 = 0.5 is shown and
        // later ticks see "1".
        QTest::newRow("zero range") << 0x1388 << "0.0"
                                    << "+0.5000"
                                    << "50"
                                    << "1";
        QTest::newRow("text range") << 0x1388 << "V"
                                    << "+0.5000"
                                    << "50"
                                    << "1";
    }
    void automaticCheck()
    {
        QFETCH(int, word);
        QFETCH(QString, range);
        QFETCH(QString, shown);
        QFETCH(QString, point);
        QFETCH(QString, checkedRange);
        TickInput in = poll(std::uint16_t(word), range, true);
        // The start is index 2, the 20 entry, so rows that expect another point prove that the
        // check itself moves the selection.
        in.points.volt = 2;
        const TickView v = singleChannelTick(in);
        QVERIFY(v.complete);
        QCOMPARE(v.text3[1], shown);
        // The fetched column hides the helper of the same name, so the leading colons are needed
        // to reach the function.
        QCOMPARE(::point(v), point);
        QCOMPARE(v.text1, checkedRange);
        // The failure suffix on the text is the source for the other two expectations: the red
        // mark and the message must agree with it.
        const bool failed = shown.endsWith("超标");
        QCOMPARE(v.red[1], failed);
        QCOMPARE(v.text5, failed ? QString("电压超标") : QString());
        QVERIFY(!v.showText5); // Text5 is in view on this window
    }

    void redStaysRedWhileTheCheckIsOn()
    {
        TickInput in = poll(0x13A0, "1", true);
        TickView v = singleChannelTick(in);
        QVERIFY(v.red[1]);

        // Handing the marks back plays the part of the window between two ticks; without this step
        // the next call could not know that the box was red.
        in.red = v.red;
        in.reply = pollReply(registerData({0x1388}));
        v = singleChannelTick(in);
        QCOMPARE(v.text3[1], QString("+0.5000"));
        QCOMPARE(v.text5, QString());
        // A good reading clears the message but not the mark, so an earlier failure stays visible
        // while the check runs.
        QVERIFY(v.red[1]);

        in.red = v.red;
        // An empty reply blanks the reading and also leaves the mark alone.
        in.reply.clear();
        v = singleChannelTick(in);
        QCOMPARE(v.text3[1], QString());
        QVERIFY(v.red[1]);

        in.red = v.red;
        // Switching the check off is what releases the mark, at the next genuine reply.
        in.autoCheck = false;
        in.reply = pollReply(registerData({0x1388}));
        v = singleChannelTick(in);
        QVERIFY(!v.red[1]);
    }

    // Only the genuine 7-byte answer counts; anything else leaves the boxes empty and the
    // window as it stands, even with the check on and an empty range.
    void onlyAGenuineReplyCounts_data() { rxtest::addReplyRows(pollReply(registerData({0x13A0}))); }
    void onlyAGenuineReplyCounts()
    {
        QFETCH(bool, complete);
        // The row supplies the reply, while range and check setting come from the base input: the
        // genuine row shows 0.5024 and not the 0 passed to poll.
        TickInput in = rxtest::rowInput(poll(0, "", true));
        in.red[1] = true;
        in.points.volt = 1;
        const TickView v = singleChannelTick(in);
        QCOMPARE(v.complete, complete);
        QCOMPARE(v.text3[1], complete ? QString("+0.5024超标") : QString());
        QCOMPARE(v.text5, complete ? QString("电压超标") : QString());
        // The "1" is put into the empty range only once a reply has been accepted; otherwise the
        // box stays empty.
        QCOMPARE(v.text1, complete ? QString("1") : QString());
        // Mark and point end the same in both cases. A genuine 0.5024 fails at the 50 point, index
        // 1, and a rejected reply keeps the red mark and the index 1 set above.
        QVERIFY(v.red[1]);
        QCOMPARE(v.points.volt, 1);
    }
};

QTEST_APPLESS_MAIN(TestSingleChannel)
#include "tst_singlechannel.moc"
