#include <QTest>

#include "discovery/discovery.h"
#include "link/settingstext.h"

using namespace rx;

namespace {

// A fast pass as a list of steps, each "what@ms": "5@0" the probe of address 5 starts at 0 ms;
// "=n@t" its reply of n bytes, not its answer, is taken at t; "+n@t" the same with its genuine
// answer (n >= 11); "~n@t" n bytes heard after the last probe; "x" another window's exchange.
SecondPass run(const QStringList& steps)
{
    SecondPass pass;
    for (const QString& step : steps) {
        if (step == QLatin1String("x")) {
            pass.otherExchange();
            continue;
        }
        const QStringList parts = step.mid(step[0].isDigit() ? 0 : 1).split(QLatin1Char('@'));
        const int n = parts.value(0).toInt();
        const qint64 ms = parts.value(1).toLongLong();
        const QByteArray bytes(n, '\x55');
        switch (step[0].unicode()) {
        case '=': pass.taken(bytes, false, ms); break;
        case '+': pass.taken(bytes, true, ms); break;
        case '~': pass.heard(bytes, ms); break;
        default: pass.started(n, ms); break;
        }
    }
    return pass;
}

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    void fastScanLimit_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("marginMs");
        QTest::addColumn<int>("limitMs");
        // 22.5 character times on the wire (frame, silence, answer), rounded up, plus the margin.
        QTest::newRow("9600, default margin") << "9600,n,8,1" << 20 << 44;
        QTest::newRow("9600, no margin") << "9600,n,8,1" << 0 << 24;
        QTest::newRow("9600, parity and two stop bits: 12 bits") << "9600,e,8,2" << 20 << 49;
        QTest::newRow("9600, 1.5 stop bits count as two") << "9600,o,7,1.5" << 20 << 46;
        QTest::newRow("4800, 5 data bits: 7 bits") << "4800,n,5,1" << 20 << 53;
        QTest::newRow("19200") << "19200,n,8,1" << 20 << 32;
        QTest::newRow("57600") << "57600,n,8,1" << 20 << 24;
        QTest::newRow("1200, widest margin") << "1200,e,8,2" << 200 << 425;
        QTest::newRow("1200, exact 187.5 ms on the wire") << "1200,n,8,1" << 20 << 208;
        // Never below the floor, never above the normal limit, and a margin out of its range
        // counts as its nearest end.
        QTest::newRow("57600 without margin is held at the floor") << "57600,n,8,1" << 0 << 16;
        QTest::newRow("a slow line is held at the normal limit") << "300,n,8,1" << 20 << 500;
        QTest::newRow("margin above its range") << "9600,n,8,1" << 1000 << 224;
        QTest::newRow("negative margin") << "9600,n,8,1" << -5 << 24;
    }
    void fastScanLimit()
    {
        QFETCH(QString, settings);
        QFETCH(int, marginMs);
        const std::optional<PortSettings> s = parseSettings(settings);
        QVERIFY(s);
        QTEST(fastScanLimitMs(*s, marginMs), "limitMs");
    }

    void fastScanMarginText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: refused
        QTest::newRow("default") << "20" << 20;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("largest") << "200" << 200;
        QTest::newRow("blanks around") << " 35 " << 35;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("too large") << "201" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("negative") << "-5" << -1;
        QTest::newRow("with unit") << "20ms" << -1;
        QTest::newRow("fraction") << "2.5" << -1;
        QTest::newRow("long digits") << "0020" << -1;
        QTest::newRow("full-width digits") << "２０" << -1;
    }
    void fastScanMarginText()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        QCOMPARE(fastScanMargin(text).value_or(-1), ms);
    }

    void secondPass_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("again");
        QTest::addColumn<qint64>("listenUntil");
        QTest::newRow("silent addresses: listen out the last one's late window")
            << QStringList{"1@0", "=0@44", "2@44", "=0@88"} << QList<int>{} << qint64(644);
        QTest::newRow("answered: nothing to listen for") << QStringList{"1@0", "+11@16"} << QList<int>{} << qint64(0);
        QTest::newRow("a short reply") << QStringList{"1@0", "=10@44"} << QList<int>{1} << qint64(0);
        QTest::newRow("a reply too long for the answer") << QStringList{"1@0", "=12@44"} << QList<int>{1} << qint64(0);
        QTest::newRow("a late reply lands in a later probe: every unanswered one goes again")
            << QStringList{"1@0", "=0@44", "2@44", "+11@60", "3@60", "=0@104", "4@104", "=11@148"}
            << QList<int>{1, 3, 4} << qint64(0);
        QTest::newRow("a late reply ahead of a genuine answer")
            << QStringList{"1@0", "=0@44", "2@44", "+22@60"} << QList<int>{1} << qint64(0);
        QTest::newRow("bytes heard after the last probe")
            << QStringList{"1@0", "=0@44", "2@44", "+11@60", "~11@600"} << QList<int>{1} << qint64(0);
        QTest::newRow("another window's exchange between probes")
            << QStringList{"1@0", "=0@44", "x", "2@100", "=0@144"} << QList<int>{1} << qint64(700);
        QTest::newRow("another window's exchange before any probe")
            << QStringList{"x", "1@0", "=0@44"} << QList<int>{} << qint64(600);

        // Probes 44 ms apart; bytes in the reply of address 20 came after the reply of 19 was
        // taken (at 880 ms), so only probes that started from 280 ms on can have sent them.
        QStringList steps;
        for (int a = 0; a <= 20; ++a)
            steps << QStringLiteral("%1@%2").arg(a).arg(a * 44)
                  << QStringLiteral("%1@%2").arg(a == 20 ? "=5" : "=0").arg(a * 44 + 44);
        QList<int> recent;
        for (int a = 7; a <= 20; ++a)
            recent << a;
        QTest::newRow("only probes within the normal limit of the stray bytes")
            << steps << recent << qint64(6 * 44 + 600);
    }
    void secondPass()
    {
        QFETCH(QStringList, steps);
        const SecondPass pass = run(steps);
        QTEST(pass.addresses(), "again");
        QTEST(pass.listenUntilMs(), "listenUntil");
    }
};

QTEST_APPLESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
