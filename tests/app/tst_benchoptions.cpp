// rxbench's command line: the demo line, the devices behind Com1..Com4, the results server and
// a station's check or scan.
#include <QTest>

#include "app/options.h"
#include "platform/platform.h"

using namespace rx;

// One data-driven test: each row of arguments_data() runs arguments() once, which parses the row's
// arguments and compares the outcome with a single string.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
};

// Rows that parse expect the options written out in the fixed order of arguments(): demo, devices,
// results, then the station's task. Rows that are refused expect the exact reason, so rewording a
// message in the parser means changing its row here.
void TestOptions::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // "demo" and N=DEVICE, or the reason

    // An empty expected text means that parsing succeeds and sets nothing that arguments() writes
    // out.
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("demo") << QStringList{"--demo"} << "demo";
    // Covers both spellings, the value as a separate argument and joined by an equals sign.
    QTest::newRow("two devices") << QStringList{"--com", "1=/dev/ttyS0", "--com=4=/dev/pts/7"}
                                 << "1=/dev/ttyS0 4=/dev/pts/7";
    // The later device for port 2 replaces the earlier one, and demo is written first although it
    // stands between them.
    QTest::newRow("the last of one port")
        << QStringList{"--com", "2=/dev/a", "--demo", "--com", "2=/dev/b"} << "demo 2=/dev/b";
    // Only the first equals sign parts the port from the device; the rest belongs to the device's
    // name.
    QTest::newRow("a device with =") << QStringList{"--com", "3=/tmp/a=b"} << "3=/tmp/a=b";
    // Ports 0 and 5 lie just outside the range of 1 to 4, one on each side.
    QTest::newRow("port 0") << QStringList{"--com", "0=/dev/x"}
                            << "--com takes N=DEVICE with N from 1 to 4, not 0=/dev/x";
    QTest::newRow("port 5") << QStringList{"--com", "5=/dev/x"}
                            << "--com takes N=DEVICE with N from 1 to 4, not 5=/dev/x";
    QTest::newRow("no device") << QStringList{"--com", "1="} << "--com takes N=DEVICE with N from 1 to 4, not 1=";
    QTest::newRow("no port") << QStringList{"--com", "/dev/x"} << "--com takes N=DEVICE with N from 1 to 4, not /dev/x";
    QTest::newRow("no value") << QStringList{"--com"} << "Missing value after '--com'.";
    QTest::newRow("unknown option") << QStringList{"--demo", "--quick"} << "Unknown option 'quick'.";
    QTest::newRow("a station's check") << QStringList{"--demo", "--check", "--address", "5", "--calibrate"}
                                       << "demo check 5 calibrate";
    QTest::newRow("a station's fast scan")
        << QStringList{"--scan", "--from", "3", "--to", "9", "--fast"} << "scan 3-9 fast";
    // An option that belongs to one task is refused without it, even when the rest of the line is
    // valid. The row with --within below does the same with another task present.
    QTest::newRow("a scan's option alone") << QStringList{"--demo", "--fast"} << "--fast goes with --scan";
    QTest::newRow("a station's due list") << QStringList{"--due", "--within", "45"} << "due 45";
    QTest::newRow("the due list's option with a check")
        << QStringList{"--check", "--address", "1", "--within", "45"} << "--within goes with --due";
    // Neither is a set of options to run with.
    QTest::newRow("help") << QStringList{"--com", "1=/dev/x", "--help"} << "--help asks for the usage";
    // The shortened form is resolved to the full option, whose name appears in the reason.
    QTest::newRow("version, shortened") << QStringList{"--v"} << "--version asks for the version";
    QTest::newRow("results server") << QStringList{"--results", "postgresql:///db?host=/run/postgresql&user=bench"}
                                    << "results=postgresql:///db?host=/run/postgresql&user=bench";
    // The reason names the password file, so the expected text takes that name from
    // passwordFileName() rather than spelling it out.
    QTest::newRow("results with a password")
        << QStringList{"--results", "postgresql://bench:pw@h/db"}
        << QStringLiteral("--results: 服务器地址中不能写密码：请把密码写入 %1，由 libpq 读取")
               .arg(rx::passwordFileName());
    QTest::newRow("results not a server")
        << QStringList{"--results", "/tmp/r.sqlite"} << "--results: 服务器地址须以 postgresql:// 开头";
    // A device without --com before it is not taken as a port's device but refused as a stray
    // argument.
    QTest::newRow("stray argument") << QStringList{"--demo", "1=/dev/x"} << "unexpected argument: 1=/dev/x";
}

void TestOptions::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);

    BenchOptions options;
    QString why;
    // A refused line is judged by its reason alone; options is not looked at then. A row expecting
    // success that is refused fails here too, since the reason differs from its expected text.
    if (!parseBenchArguments(args, &options, &why)) {
        QCOMPARE(why, expected);
        return;
    }
    // Success must leave why untouched, so no reason is left behind by a line that was accepted.
    QVERIFY(why.isEmpty());
    QStringList parts;
    if (options.demo)
        parts << QStringLiteral("demo");
    for (auto it = options.devices.cbegin(); it != options.devices.cend(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    if (options.results)
        parts << QStringLiteral("results=") + options.results->uri();
    const station::StationOptions& st = options.station;
    // Without --calibrate an empty part is added, which is removed again before joining.
    if (st.task == station::StationOptions::Task::Check)
        parts << QStringLiteral("check %1").arg(st.address) << (st.calibrate ? QStringLiteral("calibrate") : QString());
    if (st.task == station::StationOptions::Task::Scan)
        parts << QStringLiteral("scan %1-%2").arg(st.first).arg(st.last)
              << (st.fast ? QStringLiteral("fast") : QString());
    if (st.task == station::StationOptions::Task::Due)
        parts << QStringLiteral("due %1").arg(st.within);
    // An empty part would leave a stray space in the joined text: "scan 3-9 " instead of "scan
    // 3-9" when --fast is not given.
    parts.removeAll(QString());
    QCOMPARE(parts.join(QLatin1Char(' ')), expected);
}

// Parsing needs no windows, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_benchoptions.moc"
