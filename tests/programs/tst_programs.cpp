/*
 * Starts each built program as a child process and checks its exit code and what it prints.
 * commandLine_data() makes its rows from the programs listed in RX_PROGRAMS, run() carries one out
 * with no display set, and commandLine() judges the result by the row's kind.
 * benchWithoutDisplay() uses the same run() for rxbench alone, with DISPLAY missing or leading
 * nowhere.
 */
#include <QMap>
#include <QProcess>
#include <QTest>

// The programs as built, started with a command line as a user types it.

namespace {

// Each program's name and the path of its build.
QMap<QString, QString> programs()
{
    QMap<QString, QString> map;
    // The macro holds name=path entries parted by '|': "rxsim=/b/rxsim|rxsoak=/b/rxsoak" gives
    // two. Empty parts, as after a trailing '|', are dropped.
    for (const QString& entry : QString(RX_PROGRAMS).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Only the first '=' divides, so a path may hold others.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        map[entry.left(eq)] = entry.mid(eq + 1);
    }
    return map;
}

// The options each program's usage must list.
const QMap<QString, QStringList> kOptions = {
    {"rxbench", {"--demo", "--com", "--results"}},
    {"rxsim",
     {"--pty", "--device", "--baud", "--no-pacing", "--demo", "--verbose", "--inputs", "--gain", "--source",
      "--source-port", "--dialect", "--panel", "MODULE"}},
    {"rxlinebench", {"--seconds", "--fifo", "--fast", "--slow", "--windows", "--unpainted"}},
    {"rxnoisebench", {"--rate", "--seconds"}},
    {"rxscreenshots", {"--out"}},
    {"rxsharebench", {"--seconds", "--fifo"}},
    {"rxsoak", {"--minutes", "--seconds", "--fault-every-ms", "--switch-ms", "--windows"}},
    {"rxstorebench", {"--runs", "--points", "--server"}},
    {"rxtrendbench", {"--minutes", "--sample", "--updates"}},
};

// A code of 0 or more comes from a program that ended by itself. A crash gives -1 and a program
// not seen to finish -2, so neither passes for the 0 or 2 a row expects.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Without a display: a command line is read before any window could open. 'display' is set
// as DISPLAY when given.
Run run(const QString& program, const QStringList& args, const QString& display = {})
{
    // Starts from the whole environment, so that library paths and the like still reach the child;
    // only the display settings are taken out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    // An inherited QT_QPA_PLATFORM, such as offscreen, would let rxbench start without a display
    // and so defeat benchWithoutDisplay(). The other programs keep it; a path ending in
    // rxlinebench does not match.
    if (program.endsWith(QLatin1String("rxbench")))
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A refusal or a usage takes a moment; a program that starts its work instead runs on.
    if (!p.waitForFinished(20000)) {
        p.kill();
        // kill() does not wait, so this lets the process end before p is destroyed.
        p.waitForFinished();
        return {-2, QString(), QStringLiteral("still running after 20 s")};
    }
    Run r;
    // exitCode() means something only after a normal exit.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Text on Windows ends its lines with CR LF.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestPrograms : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void benchWithoutDisplay_data();
    void benchWithoutDisplay();
};

// The kind column tells commandLine() how to judge the output: "usage", "version", or "refused:"
// followed by text the reason must contain. Refusals expect exit code 2, the other two kinds 0.
void TestPrograms::commandLine_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");

    const auto all = programs();
    // Looking up a missing key in the const map gives an empty path, so the rows further down need
    // both names to be there.
    QVERIFY(all.contains("rxbench") && all.contains("rxsim"));
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QByteArray n = it.key().toUtf8();
        QTest::newRow(n + " --help") << it.value() << QStringList{"--help"} << 0 << it.key() << "usage";
        QTest::newRow(n + " -h") << it.value() << QStringList{"-h"} << 0 << it.key() << "usage";
        QTest::newRow(n + " --version") << it.value() << QStringList{"--version"} << 0 << it.key() << "version";
        QTest::newRow(n + " --bogus") << it.value() << QStringList{"--bogus"} << 2 << it.key() << "refused:bogus";
        QTest::newRow(n + " stray") << it.value() << QStringList{"stray"} << 2 << it.key() << "refused:stray";
        // A good option before the fault does not start the program.
        QTest::newRow(n + " --help-all") << it.value() << QStringList{"--help-all"} << 2 << it.key()
                                         << "refused:help-all";
    }
    // Values the programs refuse.
    QTest::newRow("rxbench --com 5=x") << all["rxbench"] << QStringList{"--demo", "--com", "5=x"} << 2 << "rxbench"
                                       << "refused:--com takes N=DEVICE with N from 1 to 4, not 5=x";
    QTest::newRow("rxbench --com") << all["rxbench"] << QStringList{"--com"} << 2 << "rxbench"
                                   << "refused:--com";
    QTest::newRow("rxsim 1:ZZZZ") << all["rxsim"] << QStringList{"--pty", "1:ZZZZ"} << 2 << "rxsim"
                                  << "refused:no virtual module of model ZZZZ";
    QTest::newRow("rxsim no modules") << all["rxsim"] << QStringList{"--pty"} << 2 << "rxsim"
                                      << "refused:no modules";
    if (all.contains("rxsoak")) {
        QTest::newRow("rxsoak 60") << all["rxsoak"] << QStringList{"60"} << 2 << "rxsoak"
                                   << "refused:60";
        QTest::newRow("rxsoak --seconds 2") << all["rxsoak"] << QStringList{"--seconds", "2"} << 2 << "rxsoak"
                                            << "refused:--seconds takes a whole number of at least 5, not 2";
        QTest::newRow("rxlinebench --windows bogus")
            << all["rxlinebench"] << QStringList{"--windows", "bogus"} << 2 << "rxlinebench"
            << "refused:--windows takes model codes apart by commas, each one of W247,W647,W847,W947,L247,Q657,"
               "N247,D905,none, not bogus";
        // "none" is among the words the message above offers, but it is refused beside a model
        // code.
        QTest::newRow("rxsoak --windows W247,none")
            << all["rxsoak"] << QStringList{"--windows", "W247,none"} << 2 << "rxsoak"
            << "refused:not W247,none";
        QTest::newRow("rxlinebench --fifo x") << all["rxlinebench"] << QStringList{"--fifo", "x"} << 2 << "rxlinebench"
                                              << "refused:--fifo takes a whole number of at least 1, not x";
    }
}

// On a wrong exit code both output streams go into the failure message, as the program's own words
// usually tell why.
void TestPrograms::commandLine()
{
    QFETCH(QString, path);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, kind);

    const Run r = run(path, args);
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));
    if (kind == QLatin1String("usage")) {
        QVERIFY2(r.out.startsWith(QLatin1String("Usage: ")), qPrintable(r.out));
        // A program that has no entry in kOptions gets an empty list here and must still show
        // --help and --version.
        for (const QString& option : kOptions.value(name) + QStringList{"--help", "--version"})
            QVERIFY2(r.out.contains(option), qPrintable(option + QLatin1String(" missing in\n") + r.out));
    } else if (kind == QLatin1String("version")) {
        // The whole output must match, line end included; run() has already turned CR LF into LF.
        QCOMPARE(r.out, name + QLatin1Char(' ') + QLatin1String(RX_VERSION) + QLatin1Char('\n'));
    } else {
        // The reason, then the usage, on standard error (after what Qt may have to say);
        // nothing on standard output.
        const QString reason = kind.mid(kind.indexOf(QLatin1Char(':')) + 1);
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        const QStringList lines = r.err.split(QLatin1Char('\n'));
        qsizetype at = 0;
        while (at < lines.size() && !lines[at].startsWith(name + QLatin1String(": ")))
            ++at;
        QVERIFY2(at < lines.size(), qPrintable(r.err));
        QVERIFY2(lines[at].contains(reason), qPrintable(r.err));
        // value() gives an empty string past the end, so a missing usage fails the check instead
        // of reading out of range.
        QVERIFY2(lines.value(at + 1).startsWith(QLatin1String("Usage: ")), qPrintable(r.err));
    }
}

void TestPrograms::benchWithoutDisplay_data()
{
    QTest::addColumn<QString>("display");
    // A null string makes run() leave DISPLAY unset.
    QTest::newRow("none set") << QString();
    // Holds as long as no X server runs as display 97 on the machine.
    QTest::newRow("one that does not answer") << QStringLiteral(":97");
}

// The windows' program started where no window can be shown says what to do instead and ends
// with the code of a refusal, not with an abort.
void TestPrograms::benchWithoutDisplay()
{
    QFETCH(QString, display);
#ifndef Q_OS_LINUX
    QSKIP("a display is always there");
#endif
    // --demo is one of rxbench's listed options, so the refusal comes from the display and not
    // from the command line.
    const Run r = run(programs()["rxbench"], {"--demo"}, display);
    QVERIFY2(r.code == 2, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));
    QVERIFY2(r.err.contains(QLatin1String("DISPLAY")) && r.err.contains(QLatin1String("--check"))
                 && r.err.contains(QLatin1String("--scan")),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
