/*
 * Checks the plain functions behind the module list, the scan and the configuration, without a
 * window, port or application object. Most tests give a function fixed input and compare exact
 * output; row texts are also read back through leadingNumber, since selecting a row depends on
 * that round trip.
 */
#include <QTest>

#include "app/modulelist.h"
#include "discovery/discovery.h"
#include "link/modulestate.h"

using namespace rx;

class TestModuleState : public QObject {
    Q_OBJECT
private slots:
    void rowText_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "000(00H)";
        QTest::newRow("1") << 1 << "001(01H)";
        QTest::newRow("5") << 5 << "005(05H)";
        QTest::newRow("10") << 10 << "010(0AH)";
        QTest::newRow("255") << 255 << "255(FFH)";
    }
    void rowText()
    {
        QFETCH(int, address);
        QFETCH(QString, text);
        // The slot has the same name as the function and hides it, so the rx:: is needed.
        QCOMPARE(rx::rowText(address), text);
        // Selecting the row reads the address back from its text.
        QCOMPARE(rx::leadingNumber(text), address);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "255" << 255;
        QTest::newRow("blanks first") << "  12abc" << 12;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("no number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        // Cut down to one byte, 65792 would become 0 and pass for a real address.
        QTest::newRow("huge saturates, never wraps into a byte") << "65792" << 65792;
        QTest::newRow("very long") << "99999999999999" << 1000000;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(rx::leadingNumber(text), value);
    }

    void columnWidthsTakeAlmostTheWholeList()
    {
        // 2200 x 3/22 is 300, and 2200/7 is 314.28, cut to 314.
        const ColumnWidths w = columnWidths(2200);
        QCOMPARE(w[0], 300);
        for (int c = 1; c < kListColumns; ++c)
            QCOMPARE(w[c], 314);
        // 300 + 6 x 314 = 2184, or 0.993 of the list: nearly full, yet never wider than it.
        const double share = (w[0] + 6.0 * w[1]) / 2200;
        QVERIFY(share > 0.99 && share <= 1.0);
        // A column whose text needs more is widened; the others keep their share.
        const ColumnWidths wide = columnWidths(2200, {0, 0, 0, 0, 400, 0, 100});
        // 400 exceeds the share of 314 and wins; column 6 asks for only 100 and keeps 314.
        QCOMPARE(wide[4], 400);
        QCOMPARE(wide[6], 314);
        QCOMPARE(wide[0], 300);
    }

    void scanHelpers()
    {
        QVERIFY(validScanRange(0, 255));
        QVERIFY(validScanRange(7, 7));
        QVERIFY(!validScanRange(-1, 10));
        QVERIFY(!validScanRange(0, 256));
        QVERIFY(!validScanRange(9, 8));

        const QByteArray reply = QByteArray::fromHex("0103060106573234374E09");
        QCOMPARE(modelCodeFromScanReply(reply, 1).value_or("none"), QString("W247"));
        QVERIFY(!modelCodeFromScanReply(reply, 2)); // another address's answer
        QVERIFY(!modelCodeFromScanReply(reply.left(10), 1));
        QVERIFY(!modelCodeFromScanReply(reply + '\0', 1));
        // A whole second reply after the first is tolerated, while one stray byte or one missing
        // byte is not.
        QCOMPARE(modelCodeFromScanReply(reply + reply, 1).value_or("none"), QString("W247"));

        QCOMPARE(scanLabelText(1, "9600"), QString("\n\r        串  口： 1\n\r\n\r        波特率：9600"));
        // 256 x 0.5 s is 128 s, that is 2 minutes and 8 seconds.
        QCOMPARE(timeLeftText(256, 0.5), QString("剩余时间：约 2分08秒"));
        QCOMPARE(timeLeftText(0, 0.5), QString("剩余时间：约 0分00秒"));
    }

    void configHelpers()
    {
        QCOMPARE(moduleName("W247"), QString("RX-MW2-7"));
        QCOMPARE(moduleName("Q657"), QString("RX-MQ6-7"));
        const QStringList speeds = configSpeedEntries();
        QCOMPARE(speeds.size(), 7);
        // The code is looked up by position in the list, so the order of configSpeedEntries and
        // speedCode must change together.
        QCOMPARE(speedCode(speeds.indexOf("1200")), 3);
        QCOMPARE(speedCode(speeds.indexOf("9600")), 6);
        QCOMPARE(speedCode(speeds.indexOf("保留")), 8);
        QCOMPARE(speedCode(speeds.indexOf("57600")), 9);
    }
};

QTEST_APPLESS_MAIN(TestModuleState)
#include "tst_modulestate.moc"
