/*
 * Checks the text conversions behind a serial settings string of the form speed,parity,data
 * bits,stop bits. One direction splits such a string into the choices a dialog shows, another
 * builds the string from those choices, and a third parses it into a value that is reported back
 * as text and as a character length. Qt Test calls each _data slot first, then runs the slot of
 * the same base name once per row. The conversions are plain function calls, so the cases share no
 * state and can run in any order.
 */
#include <QTest>

#include "link/settingstext.h"

using namespace rx;

class TestSettingsText : public QObject {
    Q_OBJECT
private slots:
    void dialogLoad_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QString>("stopBits");
        QTest::newRow("start") << "9600,n,8,1"
                               << "9600"
                               << "None"
                               << "8"
                               << "1";
        QTest::newRow("1.5 stop bits") << "19200,o,7,1.5"
                                       << "19200"
                                       << "Odd"
                                       << "7"
                                       << "1.5";
        QTest::newRow("mark") << "2400,m,8,2"
                              << "2400"
                              << "Mark"
                              << "8"
                              << "2";
        QTest::newRow("even space") << "1200,e,5,1"
                                    << "1200"
                                    << "Even"
                                    << "5"
                                    << "1";
        QTest::newRow("space") << "57600,s,6,2"
                               << "57600"
                               << "Space"
                               << "6"
                               << "2";
        // A speed the list does not hold, and a parity letter it does not know, select nothing.
        QTest::newRow("38400 not offered") << "38400,n,8,1"
                                           << ""
                                           << "None"
                                           << "8"
                                           << "1";
        // Matching the parity letter is case-sensitive here, although settingsFromSelection writes
        // capitals. Its output selects a parity only after parseSettings and settingsText have
        // turned the letter into lower case.
        QTest::newRow("upper-case letter") << "9600,N,8,1"
                                           << "9600"
                                           << ""
                                           << "8"
                                           << "1";
    }
    void dialogLoad()
    {
        QFETCH(QString, settings);
        const SettingsSelection sel = selectionFromSettings(settings);
        // QTEST compares with the named column of the current row, so these names must match those
        // added in dialogLoad_data.
        QTEST(sel.speed, "speed");
        QTEST(sel.parity, "parity");
        QTEST(sel.dataBits, "dataBits");
        QTEST(sel.stopBits, "stopBits");
    }

    void appliedText()
    {
        // Blanks around the speed are dropped, and the parity word shrinks to its capital initial.
        QCOMPARE(settingsFromSelection(" 4800 ", "Even", "8", "2"), QString("4800,E,8,2"));
        QCOMPARE(settingsFromSelection("9600", "None", "8", "1.5"), QString("9600,N,8,1.5"));
    }

    void parseAndReport_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("bits");
        // The length counts one start bit, the data bits, a parity bit unless parity is n, and the
        // stop bits: 1 + 8 + 1 + 2 = 12.
        QTest::newRow("applied upper case") << "4800,E,8,2" << true << "4800,e,8,2" << 12;
        QTest::newRow("start") << "9600,n,8,1" << true << "9600,n,8,1" << 10;
        // 1 + 7 + 1 + 1.5 makes 10.5, and the expected whole number is rounded up to 11.
        QTest::newRow("1.5") << "19200,o,7,1.5" << true << "19200,o,7,1.5" << 11;
        QTest::newRow("three fields") << "9600,n,8" << false << "" << 0;
        QTest::newRow("bad parity") << "9600,x,8,1" << false << "" << 0;
        QTest::newRow("bad stop") << "9600,n,8,3" << false << "" << 0;
        QTest::newRow("no speed") << ",n,8,1" << false << "" << 0;
    }
    void parseAndReport()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto s = parseSettings(text);
        QCOMPARE(s.has_value(), valid);
        // Rejected text yields no value to dereference, so the "reported" and "bits" entries of
        // invalid rows are mere fillers.
        if (s) {
            QTEST(settingsText(*s), "reported");
            QTEST(bitsPerCharacter(*s), "bits");
        }
    }

    void speedText_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("speed");
        QTest::newRow("9600") << "9600,n,8,1"
                              << "9600";
        QTest::newRow("1.5 stop bits") << "19200,e,8,1.5"
                                       << "19200";
        QTest::newRow("1200") << "1200,o,7,2"
                              << "1200";
    }
    void speedText()
    {
        QFETCH(QString, settings);
        // The rx:: qualifier is required: inside the class, the plain name finds this slot, which
        // takes no argument.
        QTEST(rx::speedText(settings), "speed");
    }
};

// No application object is created, which suffices because nothing here needs an event loop or
// widgets.
QTEST_APPLESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
