/*
 * Checks how an input word becomes the on/off texts of eight state labels, first one hex digit at
 * a time through kgxx and then as a whole reply through switchInputsTick. Both paths return a map
 * from label name to text, which row() flattens into an eight-character string that the data
 * tables can spell out. No window is created, so the tests see just the values a tick would apply.
 */
#include <QTest>

#include "modules/switchinputs.h"
#include "tickview.h"

using namespace rx;
using rxtest::pollReply;
using rxtest::registerData;

namespace {

// The state labels as the window's row shows them, inputs 8 to 1 from left to right; "-" for
// a label the tick leaves as it is.
QString row(const QMap<QString, QString>& labels)
{
    // Label indexes are zero-based, so input 8 is LabKGL1(7) and comes first. With labels 3 to 0
    // set to 0, 1, 0, 1 and nothing else, the result is "----0101".
    QString s;
    for (int k = 7; k >= 0; --k)
        s += labels.value(QString("LabKGL1(%1)").arg(k), "-");
    return s;
}

} // namespace

class TestSwitchInputs : public QObject {
    Q_OBJECT
private slots:
    void kgxxDigits_data()
    {
        QTest::addColumn<QString>("kg");
        QTest::addColumn<int>("kbit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0 low") << "0" << 0 << "----0000";
        QTest::newRow("5 low") << "5" << 0 << "----0101";
        QTest::newRow("A high") << "A" << 4 << "1010----";
        QTest::newRow("F high") << "F" << 4 << "1111----";
        QTest::newRow("8 low") << "8" << 0 << "----1000";
        QTest::newRow("9 high") << "9" << 4 << "1001----";
        QTest::newRow("lower-case digit") << "a" << 0 << "--------";
        QTest::newRow("not a digit") << "G" << 4 << "--------";
        QTest::newRow("empty") << "" << 0 << "--------";
        QTest::newRow("two digits") << "10" << 0 << "--------";
        QTest::newRow("blank") << " " << 0 << "--------";
    }
    void kgxxDigits()
    {
        QFETCH(QString, kg);
        QFETCH(int, kbit);
        QFETCH(QString, shown);
        // kbit is the index of the lowest label the digit fills: "A" with 4 puts 1, 0, 1, 0 on
        // labels 7 to 4. Text other than one digit 0-9 or A-F gives an empty map.
        const QMap<QString, QString> labels = kgxx(kg, kbit);
        QCOMPARE(row(labels), shown);
        // The size check catches labels under names that row() never looks up.
        QCOMPARE(labels.size(), shown.count('-') == 8 ? 0 : 4);
    }

    void decode_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inputs 1, 3, 6, 8") << 0x00A5 << "10100101";
        QTest::newRow("one hex digit") << 0x0005 << "00000101";
        QTest::newRow("high byte ignored") << 0xFF00 << "00000000";
        QTest::newRow("input 8 only") << 0x0080 << "10000000";
        // A low digit of 0 must still write four "0" texts, or old states would stay on the
        // window.
        QTest::newRow("input 5 only, low digit 0") << 0x0010 << "00010000";
        QTest::newRow("all closed") << 0x12FF << "11111111";
        QTest::newRow("low nibble only") << 0x000F << "00001111";
    }
    void decode()
    {
        QFETCH(int, word);
        QFETCH(QString, shown);
        TickInput in;
        in.address = 1;
        in.reply = pollReply(registerData({std::uint16_t(word)}));
        const TickView v = switchInputsTick(in);
        QVERIFY(v.complete);
        QCOMPARE(row(v.labels), shown);
        QCOMPARE(v.labels.size(), 8);
    }

    // A reply that does not count sets no label: the window keeps the last states shown.
    void onlyAGenuineReplyCounts_data() { rxtest::addReplyRows(pollReply(registerData({0x00A5}))); }
    void onlyAGenuineReplyCounts()
    {
        QFETCH(bool, complete);
        const TickView v = switchInputsTick(rxtest::rowInput());
        QCOMPARE(v.complete, complete);
        if (complete)
            QCOMPARE(row(v.labels), QString("10100101"));
        else
            QVERIFY(v.labels.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSwitchInputs)
#include "tst_switchinputs.moc"
