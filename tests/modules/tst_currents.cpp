/*
 * Tests the three-current decode as a plain function from a tick's input to a view, with no
 * window, line or application object. A reply, a range text and the previous red marks go in; the
 * three texts, the marks and the completeness flag come out. Each shown value is the signed word
 * times the range divided by 10000.
 */
#include <QTest>

#include "modules/currents.h"
#include "tickview.h"

using namespace rx;
using rxtest::pollReply;
using rxtest::registerData;

namespace {

QStringList phases(const TickView& v) { return {v.text3[1], v.text3[2], v.text3[3]}; }

} // namespace

class TestThreeCurrents : public QObject {
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("full, half, zero") << QList<int>{0x2710, 0x1388, 0} << "5" << QStringList{"5", "2.5", "0"};
        QTest::newRow("two's complement")
            << QList<int>{0xFFFF, 0x8000, 0x7FFF} << "1" << QStringList{"-0.0001", "-3.2768", "3.2767"};
        // 1 x 0.5 / 10000 = 0.00005 is shown as 5E-05, while 3 x 0.5 / 10000 = 0.00015 keeps the
        // plain form.
        QTest::newRow("exponent form only below 0.0001")
            << QList<int>{0x0001, 0xFFFF, 0x0003} << "0.5" << QStringList{"5E-05", "-5E-05", "0.00015"};
        QTest::newRow("phases in order") << QList<int>{0x0001, 0x0002, 0x0003} << "10000" << QStringList{"1", "2", "3"};
        // A zero or empty range scales to 0, and negative words then show "0" without a minus
        // sign.
        QTest::newRow("range 0") << QList<int>{0x2710, 0xFFFF, 0x8000} << "0" << QStringList{"0", "0", "0"};
        QTest::newRow("empty range") << QList<int>{0x2710, 0x1388, 0x0001} << "" << QStringList{"0", "0", "0"};
        // 0xEC78 is -5000, so a range of -2 turns it into +1; the sign of the range is not
        // dropped.
        QTest::newRow("negative range") << QList<int>{0x1388, 0xEC78, 0} << "-2" << QStringList{"-1", "1", "0"};
    }
    void decode()
    {
        QFETCH(QList<int>, words);
        QFETCH(QString, range);
        QFETCH(QStringList, shown);
        TickInput in;
        in.address = 1;
        in.reply = pollReply(registerData({std::uint16_t(words[0]), std::uint16_t(words[1]), std::uint16_t(words[2])}));
        in.text1 = range;
        // The marks start red so that the check below proves the decode clears them.
        in.red.fill(true);
        const TickView v = threeCurrentsTick(in);
        QVERIFY(v.complete);
        QCOMPARE(phases(v), shown);
        QVERIFY(!v.red[1] && !v.red[2] && !v.red[3]);
        QCOMPARE(v.text1, range);
    }

    void onlyAGenuineReplyCounts_data() { rxtest::addReplyRows(pollReply(registerData({0x2710, 0x1388, 0x0001}))); }
    void onlyAGenuineReplyCounts()
    {
        QFETCH(bool, complete);
        TickInput in = rxtest::rowInput();
        in.text1 = "5";
        // An incomplete reply leaves all three texts empty; phases are not shown in part.
        const TickView v = threeCurrentsTick(in);
        QCOMPARE(v.complete, complete);
        QCOMPARE(phases(v), complete ? QStringList({"5", "2.5", "0.0005"}) : QStringList({"", "", ""}));
    }
};

QTEST_APPLESS_MAIN(TestThreeCurrents)
#include "tst_currents.moc"
