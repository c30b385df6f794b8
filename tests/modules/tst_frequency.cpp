/*
 * Tests the frequency decode on its own: the low 15 bits of one register, divided by the unit
 * divisor that the caller passes in the input. The divisor is the single difference between hertz
 * and kilohertz, and the view returns the text without its unit.
 */
#include <QTest>

#include "modules/frequency.h"
#include "tickview.h"

using namespace rx;
using rxtest::pollReply;
using rxtest::registerData;

class TestFrequency : public QObject {
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<QString>("shown");
        QTest::newRow("50 Hz") << 0x0032 << 1 << "50";
        QTest::newRow("50 Hz in kHz") << 0x0032 << 1000 << "0.05";
        // 0x8032 loses its top bit and leaves 0x0032 = 50, so the bit neither adds 32768 nor makes
        // the value negative.
        QTest::newRow("bit 15 dropped, no sign") << 0x8032 << 1 << "50";
        QTest::newRow("largest") << 0x7FFF << 1 << "32767";
        QTest::newRow("largest in kHz") << 0x7FFF << 1000 << "32.767";
        QTest::newRow("all bits in kHz") << 0xFFFF << 1000 << "32.767";
        QTest::newRow("bit 15 alone") << 0x8000 << 1 << "0";
        QTest::newRow("1 Hz in kHz") << 0x0001 << 1000 << "0.001";
        // 1 x 256 + 5 = 261. Joining the bytes as hex digits without a leading zero would give
        // 0x15 = 21 instead.
        QTest::newRow("low byte below 0x10") << 0x0105 << 1 << "261";
    }
    void decode()
    {
        QFETCH(int, word);
        QFETCH(int, divisor);
        QFETCH(QString, shown);
        TickInput in;
        in.address = 10;
        // Input and reply both carry address 10, so the reply matches the module being polled.
        in.reply = pollReply(registerData({std::uint16_t(word)}), 10);
        in.own.set(kUnitDivisorInput, divisor);
        in.red[1] = true;
        const TickView v = frequencyTick(in);
        QVERIFY(v.complete);
        QCOMPARE(v.text3[1], shown);
        QVERIFY(!v.red[1]);
    }

    void onlyAGenuineReplyCounts_data() { rxtest::addReplyRows(pollReply(registerData({0x0032}))); }
    void onlyAGenuineReplyCounts()
    {
        QFETCH(bool, complete);
        // No divisor is set by this test, and the genuine 0x0032 still shows as 50, in hertz.
        const TickView v = frequencyTick(rxtest::rowInput());
        QCOMPARE(v.complete, complete);
        QCOMPARE(v.text3[1], complete ? QString("50") : QString());
    }
};

QTEST_APPLESS_MAIN(TestFrequency)
#include "tst_frequency.moc"
