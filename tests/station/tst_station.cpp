// rxbench --check, --scan and --due as a test station's script runs them: a process without a
// display, on the virtual module line (rxbench's own --demo line, or rxsim's on a pseudo-terminal
// of its own) and the virtual standard source, or on a results store the test prepared; its exit
// code, its JSON, its line on standard error, and the run in the results store afterwards.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <tuple>

#include "calrun/certificate.h"
#include "csvread.h"
#include "results/amendment.h"
#include "results/modules.h"
#include "results/store.h"
#include "results/uri.h"
#include "resultstest.h"
#include "smallfs.h"
#include "testsupport.h"

using namespace rx;
using rxtest::entries;

namespace {

// A virtual line served by rxsim in a process of its own, with its standard source: the
// devices it prints.
struct Sim {
    QProcess process;
    QString line;
    QString source;

    bool start(const QStringList& args)
    {
        process.start(QStringLiteral(RX_SIM), args + QStringList{"--pty", "--source"});
        QStringList devices;
        while (devices.size() < 2 && process.waitForReadyRead(5000))
            while (devices.size() < 2 && process.canReadLine())
                devices << QString::fromUtf8(process.readLine()).trimmed();
        if (devices.size() < 2)
            return false;
        line = devices[0];
        source = devices[1];
        return true;
    }
    ~Sim()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished();
    }
};

struct Outcome {
    int code = -1;
    QJsonObject json;
    QString out;
    QString err;

    // The one line the bench says on standard error (Qt's own notes aside).
    QStringList benchLines() const
    {
        QStringList lines;
        for (const QString& l : err.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String("rxbench: ")))
                lines << l.mid(9);
        return lines;
    }
};

// rxbench as a station's script starts it: no display, no platform named, a home of its own
// (the results store and the settings in it). The JSON comes from --json FILE where it is
// given, else from standard output.
void startBench(QProcess& p, const QStringList& args, const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nor a session: a script started by the system has no runtime folder of its own.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(v));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RX_BENCH), args);
}

Outcome rxbench(const QStringList& args, const QTemporaryDir& home, int timeoutMs = 90000)
{
    QProcess p;
    startBench(p, args, home);
    Outcome o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        o.err = QStringLiteral("still running");
        return o;
    }
    o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    const qsizetype json = args.indexOf(QStringLiteral("--json"));
    const QByteArray text = json >= 0 ? rxtest::fileBytes(args.value(json + 1)) : o.out.toUtf8();
    o.json = QJsonDocument::fromJson(text).object();
    return o;
}

QString describe(const Outcome& o)
{
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(o.code).arg(o.out, o.err);
}

// The run the bench kept in its own store (its first one where no number is given).
std::optional<calrun::Run> stored(const QTemporaryDir& home, const QString& certificate = {})
{
    QString why;
    const QString file = home.filePath(QStringLiteral("data/rxbench/results.sqlite"));
    if (!QFile::exists(file))
        return std::nullopt;
    auto store = results::Store::openLocal(file, &why);
    if (!store)
        return std::nullopt;
    return store->loadRun(certificate.isEmpty() ? store->certificates().value(0) : certificate, &why);
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Two points of the single-phase plan, settling over three polls.
const QByteArray kTwoPoints = R"({"name": "两点", "version": "0.1", "window": "Diagnost24",
    "settling": {"polls": 3, "spreadOfBand": 0.25, "timeLimitSeconds": 10},
    "points": [{"id": "U100-I100-PF1.0", "voltage": 100, "current": 100, "phase": 0},
               {"id": "U50-I50-PF0.707L", "voltage": 50, "current": 50, "phase": 45}]})";

QByteArray virtualProfile() { return rxtest::fileBytes(QStringLiteral(RX_PROFILES "/virtual-source.profile")); }

const QStringList kRanges{"--voltage-range", "220", "--current-range", "5"};

QStringList readingNames(const QJsonObject& measurement)
{
    QStringList names;
    for (const QJsonValue& r : measurement.value("readings").toArray())
        names << r.toObject().value("name").toString() + ' ' + r.toObject().value("verdict").toString();
    return names;
}

// The bench's own store in a station's home, as the bench opens it.
std::unique_ptr<results::Store> homeStore(const QTemporaryDir& home)
{
    QString why;
    auto store = results::Store::openLocal(home.filePath(QStringLiteral("data/rxbench/results.sqlite")), &why);
    if (!store)
        qFatal("%s", qPrintable(why));
    return store;
}

QDateTime daysAgo(int days) { return QDateTime(QDate::currentDate().addDays(-days), QTime(10, 0)); }

// The modules of a --due list: serial:daysLeft:interval:intervalFrom.
QString dueModules(const QJsonObject& json)
{
    QStringList listed;
    for (const QJsonValue& v : json.value("modules").toArray()) {
        const QJsonObject m = v.toObject();
        listed << QStringLiteral("%1:%2:%3:%4")
                      .arg(m.value("serial").toString())
                      .arg(m.value("daysLeft").toInt())
                      .arg(m.value("interval").toInt())
                      .arg(m.value("intervalFrom").toString());
    }
    return listed.join(' ');
}

} // namespace

class TestStation : public QObject {
    Q_OBJECT
private slots:
    void aModuleCalibratedAndCheckedAgainPasses();
    void checks_data();
    void checks();
    void scans_data();
    void scans();
    void reissues_data();
    void reissues();
    void filesThatCannotBeWritten_data();
    void filesThatCannotBeWritten();
    void aReissuesFilesWhateverTheUmask();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void theStoreIsNoJsonFile_data();
    void theStoreIsNoJsonFile();
    void aStalledServerDoesNotHoldTheCheck();
    void theServerHasTheRunOnce();
    void aCrashedRunIsTakenUpAgain();
    void eachDialectEndToEnd_data();
    void eachDialectEndToEnd();
    void dueLists_data();
    void dueLists();
    void theServersDueList();
};

// The demo's single-phase module reads its voltage 0.2 % low: with --calibrate the rated point
// fails, gets the window's rated-value calibration once, passes when measured again, and every
// other point of the bench's own plan passes; the certificate comes out as PDF and CSV, and the
// store has the run as the JSON tells it.
void TestStation::aModuleCalibratedAndCheckedAgainPasses()
{
    QTemporaryDir home;
    const QString json = home.filePath("check.json");
    const QString certificates = home.filePath("certificates");
    const Outcome o =
        rxbench(QStringList{"--check",    "--demo",        "--address", "1",          "--calibrate",  "--technician",
                            "王工",       "--serial",      "W247-0001", "--asset",    "ZC-17",        "--customer",
                            "某供电公司", "--temperature", "23.4",      "--lab-name", "某计量实验室", "--lab-address",
                            "某路 1 号",  "--approve",     "张主任",    "--json",     json,           "--certificate",
                            certificates}
                    + kRanges,
                home);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    QVERIFY2(o.benchLines().isEmpty(), qPrintable(o.err));
    // A passing check says nothing at all, Qt's notes on a missing runtime folder included.
    QVERIFY2(o.err.isEmpty(), qPrintable(o.err));
    const QJsonObject& j = o.json;
    QCOMPARE(j.value("result").toString(), QString("pass"));
    QCOMPARE(j.value("verdict").toString(), QString("pass"));
    QCOMPARE(j.value("module").toObject().value("model").toString(), QString("W247"));
    QCOMPARE(j.value("module").toObject().value("window").toString(), QString("Diagnost24"));
    QCOMPARE(j.value("plan").toObject().value("name").toString(), QString("RX-MW24 单相功率变送器校准"));
    QCOMPARE(j.value("technician").toString(), QString("王工"));
    QCOMPARE(j.value("module").toObject().value("serial").toString(), QString("W247-0001"));
    QCOMPARE(j.value("certificateStatus").toString(), QString("issued"));
    QCOMPARE(j.value("approval").toObject().value("by").toString(), QString("张主任"));
    QCOMPARE(j.value("laboratory").toObject().value("name").toString(), QString("某计量实验室"));
    // The demo's standard from the register, with a real budget: 0.05 % + 0.01 % for U.
    const QJsonObject standard = j.value("standard").toObject();
    QCOMPARE(standard.value("id").toString(), QString("VS-0001"));
    QVERIFY(standard.value("answered").toString().contains("Virtual standard source"));
    QCOMPARE(standard.value("accuracy").toArray()[0].toObject(),
             (QJsonObject{{"function", "U"}, {"ofReading", 0.05}, {"ofRange", 0.01}}));
    // As found it fails, as left (after the one adjustment) it passes.
    QCOMPARE(j.value("asFoundVerdict").toString(), QString("fail"));
    QCOMPARE(j.value("asLeftVerdict").toString(), QString("pass"));
    QVERIFY(j.value("adjusted").toBool());

    // 220 / 219.56 x 0x400000 = 0x4020D5, as the window sends it for code 54.
    const QJsonArray calibrations = j.value("calibrations").toArray();
    QCOMPARE(calibrations.size(), 1);
    QCOMPARE(calibrations[0].toObject().value("frame").toString(), QString("01 D3 1A 54 FA BE 40 20 D5"));
    QCOMPARE(calibrations[0].toObject().value("point").toString(), QString("U100-I100-PF1.0"));
    const QJsonArray points = j.value("points").toArray();
    QCOMPARE(points.size(), 8);
    const QJsonObject rated = points[0].toObject();
    QVERIFY(readingNames(rated.value("asFound").toObject()).contains("A相电压 fail"));
    QVERIFY(readingNames(rated.value("asLeft").toObject()).contains("A相电压 pass"));
    const QDateTime adjusted =
        QDateTime::fromString(calibrations[0].toObject().value("at").toString(), Qt::ISODateWithMs);
    for (const QJsonValue& p : points) {
        const QJsonObject point = p.toObject();
        QCOMPARE(point.value("verdict").toString(), QString("pass"));
        const auto at = [&](const char* m) {
            return QDateTime::fromString(point.value(m).toObject().value("at").toString(), Qt::ISODateWithMs);
        };
        QVERIFY2(at("asFound") < adjusted && at("asLeft") > adjusted, qPrintable(point.value("id").toString()));
        // The frequency against the 50 Hz the source is set to, not the window's 49 to 61 Hz.
        for (const QJsonValue& r : point.value("asFound").toObject().value("readings").toArray())
            if (r.toObject().value("name").toString() == "频率")
                QCOMPARE(r.toObject().value("expected").toDouble(), 50.0);
    }
    const QJsonObject voltage = rated.value("asFound").toObject().value("readings").toArray()[0].toObject();
    QCOMPARE(voltage.value("printed").toObject().value("uncertainty").toString(), QString("0.15"));
    QCOMPARE(voltage.value("k").toDouble(), 2.0);

    const QString number = j.value("certificate").toString();
    const QString base = QDir(certificates).filePath(number);
    QCOMPARE(j.value("certificateFiles").toArray().toVariantList(), QVariantList({base + ".pdf", base + ".csv"}));
    QVERIFY(QFile(base + ".pdf").size() > 0);
    const QList<QStringList> csv = rxtest::parseCsv(rxtest::fileBytes(base + ".csv"));
    const auto row = [&](const QString& point, const QString& reading) {
        for (const QStringList& r : csv)
            if (r.value(calrun::ColPoint) == point && r.value(calrun::ColReading) == reading)
                return r;
        return QStringList();
    };
    const QStringList voltageRow = row("U100-I100-PF1.0", "A相电压");
    QCOMPARE(voltageRow.value(calrun::ColFound + calrun::CellVerdict), QString("不合格"));
    QCOMPARE(voltageRow.value(calrun::ColLeft + calrun::CellVerdict), QString("合格"));
    QCOMPARE(voltageRow.value(calrun::ColFound + calrun::CellValue), QString("219.56"));
    QCOMPARE(voltageRow.value(calrun::ColFound + calrun::CellU), QString("0.15"));
    QCOMPARE(voltageRow.value(calrun::ColFound + calrun::CellDeviation), QString("-0.44"));
    const auto field = [&](const QString& label) {
        for (const QStringList& r : csv)
            if (r.size() == 2 && r[0] == label)
                return r[1];
        return QString();
    };
    QCOMPARE(field("出厂编号"), QString("W247-0001"));
    QCOMPARE(field("实验室"), QString("某计量实验室"));
    QCOMPARE(field("环境条件"), QString("温度 23.4 °C"));
    QVERIFY(field("批准").startsWith("张主任"));

    const std::optional<calrun::Run> run = stored(home, number);
    QVERIFY(run);
    QVERIFY(run->finished);
    QCOMPARE(run->kind, QString("headless"));
    QCOMPARE(run->overall, calrun::Verdict::Pass);
    QCOMPARE(run->points.size(), std::size_t(8));
    QCOMPARE(run->calibrations.size(), std::size_t(1));
    QCOMPARE(run->technician, QString("王工"));
    QCOMPARE(rxtest::fileBytes(base + ".csv"), calrun::certificateCsv(*run));
}

// Each way a check ends. The arguments name {line} and {source} (rxsim's devices, where the row
// starts it), {plan} (two points of the single-phase plan) and {profile} (the virtual source's
// profile, or one the row changes).
void TestStation::checks_data()
{
    QTest::addColumn<QStringList>("sim");  // rxsim's modules and options; none: the row needs no rxsim
    QTest::addColumn<QString>("profile");  // the profile text the row gives the source
    QTest::addColumn<QStringList>("args"); // after --check, --json and the ranges
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason"); // its line on standard error and the JSON's reason
    QTest::addColumn<QString>("stored"); // the run in the store: none, finished or unfinished

    const QString profile = QString::fromUtf8(virtualProfile());
    // A standard described on the command line for this check alone.
    const QString due = QDate::currentDate().addYears(1).toString(Qt::ISODate);
    const QStringList adHoc{"--source-accuracy", "0.05,0.01", "--source-accuracy", "phase=0.05",
                            "--source-accuracy", "f=0.01",    "--source-due",      due};
    // The plan names no rule: at the voltage's ratio of 2.3:1 the guarded one, and -0.44 V of a
    // 0.352 V band with U = 0.15 V lies between the band and the band + U.
    QTest::newRow("one channel out, judged only")
        << QStringList{} << profile << QStringList{"--demo", "--address", "1", "--plan", "{plan}"} << 1
        << "point U100-I100-PF1.0: A相电压 undecided"
        << "finished";
    QTest::newRow("a module that passes, through rxsim's line and source")
        << QStringList{"1:W247"} << profile
        << QStringList{"--com",    "1={line}",  "--address",        "1",       "--plan", "{plan}",
                       "--source", "{profile}", "--source-address", "{source}"}
               + adHoc
        << 0 << ""
        << "finished";
    QTest::newRow("a silent module") << QStringList{} << profile << QStringList{"--demo", "--address", "9"} << 2
                                     << "the module at address 9 does not answer"
                                     << "none";
    QTest::newRow("a module silent at its window's poll")
        << QStringList{"1:W247:silent"} << profile
        << QStringList{"--com",  "1={line}", "--address", "1",         "--model",          "W247",
                       "--plan", "{plan}",   "--source",  "{profile}", "--source-address", "{source}"}
               + adHoc
        << 2 << "the module at address 1 gives no complete reply to its window's poll"
        << "unfinished";
    QTest::newRow("a source that refuses a command")
        << QStringList{"1:W247"} << QString(profile).replace("SOUR:PHAS", "SOUR:PHAZ")
        << QStringList{"--com",    "1={line}",  "--address",        "1",       "--plan", "{plan}",
                       "--source", "{profile}", "--source-address", "{source}"}
               + adHoc
        << 2 << "标准源：标准源拒绝「SOUR:PHAZ 0」：-113,\"Undefined header\""
        << "unfinished";
    // rxsim's line stands for a source that says nothing: its modules do not take SCPI.
    QTest::newRow("a source that does not answer")
        << QStringList{"1:W247"} << QString(profile).replace("timeout = 2000", "timeout = 300")
        << QStringList{"--demo",    "--address",        "1",     "--plan", "{plan}", "--source",
                       "{profile}", "--source-address", "{line}"}
               + adHoc
        << 2 << "标准源：标准源在 300 ms 内没有回答「*IDN?」"
        << "none";
    // Refused at once: before the port (here one that cannot be opened) is touched.
    const QString none = "1=/dev/rxbench-none";
    QTest::newRow("no source for a plan that needs one")
        << QStringList{} << profile << QStringList{"--com", none, "--address", "1", "--plan", "{plan}"} << 2
        << "the plan 两点 sets its points through a standard source"
        << "none";
    QTest::newRow("no source for the bench's plan of the model given")
        << QStringList{} << profile << QStringList{"--com", none, "--address", "1", "--model", "W247"} << 2
        << "the plan RX-MW24 单相功率变送器校准 sets its points through a standard source"
        << "none";
    QTest::newRow("no source, the model not read yet")
        << QStringList{} << profile << QStringList{"--com", none, "--address", "1"} << 2
        << "a check sets its points through a standard source"
        << "none";
    QTest::newRow("a window without a plan")
        << QStringList{} << profile << QStringList{"--demo", "--address", "7"} << 2 << "DiagnostMN24"
        << "none";
    QTest::newRow("a port that cannot be opened")
        << QStringList{} << profile << QStringList{"--demo", "--com", none, "--address", "1"} << 2
        << "cannot open /dev/rxbench-none"
        << "none";
    // Standards that cannot serve the run, refused before it begins.
    QStringList overdue = adHoc;
    overdue.last() = "2020-01-31";
    QTest::newRow("an overdue standard") << QStringList{} << profile
                                         << QStringList{"--demo", "--address", "1"} + overdue << 2
                                         << "the standard's calibration was due on 2020-01-31"
                                         << "none";
    QStringList zero = adHoc;
    zero[1] = "0,0";
    QTest::newRow("a standard of 0 %") << QStringList{} << profile << QStringList{"--demo", "--address", "1"} + zero
                                       << 2 << "电压（220 V 量程）的准确度登记为 0"
                                       << "none";
    QTest::newRow("a standard without an accuracy")
        << QStringList{} << profile << QStringList{"--demo", "--address", "1", "--source-due", due} << 2
        << "电压（220 V 量程）没有登记准确度"
        << "none";
    QTest::newRow("a standard without a due date")
        << QStringList{} << profile << QStringList{"--demo", "--address", "1"} + adHoc.mid(0, 6) << 2
        << "the standard has no due date of its calibration"
        << "none";
    QTest::newRow("an identity that contradicts the source's")
        << QStringList{} << profile << QStringList{"--demo", "--address", "1", "--source-identity", "Other,XS-1,9"} << 2
        << "与给定的「Other,XS-1,9」不符"
        << "none";
    QTest::newRow("a standard the register does not have")
        << QStringList{} << profile << QStringList{"--demo", "--address", "1", "--standard", "STD-NONE"} << 2
        << "标准器登记中没有 STD-NONE"
        << "none";
}

void TestStation::checks()
{
    QFETCH(QStringList, sim);
    QFETCH(QString, profile);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, stored);

    QTemporaryDir home;
    Sim line;
    if (!sim.isEmpty()) {
        RX_NEEDS_PTY();
        QVERIFY2(line.start(sim), qPrintable(QString::fromUtf8(line.process.readAllStandardError())));
    }
    const QString plan = write(home, "plan.json", kTwoPoints);
    const QString profileFile = write(home, "source.profile", profile.toUtf8());
    for (QString& a : args)
        a.replace("{line}", line.line)
            .replace("{source}", line.source)
            .replace("{plan}", plan)
            .replace("{profile}", profileFile);
    const QString json = home.filePath("check.json");
    const Outcome o = rxbench(QStringList{"--check", "--json", json} + args + kRanges, home);
    QVERIFY2(o.code == code, qPrintable(describe(o)));

    const QJsonObject& j = o.json;
    QCOMPARE(j.value("exitCode").toInt(-1), code);
    QCOMPARE(j.value("result").toString(), QString(code == 0 ? "pass" : code == 1 ? "fail" : "error"));
    QVERIFY2(j.value("reason").toString().contains(reason), qPrintable(j.value("reason").toString()));
    const QStringList said = o.benchLines();
    if (code == 0) {
        QVERIFY2(said.isEmpty(), qPrintable(o.err));
    } else {
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(reason), qPrintable(said[0]));
    }
    QCOMPARE(j.value("module").toObject().value("address").toInt(), args[args.indexOf("--address") + 1].toInt());
    QVERIFY(j.value("calibrations").toArray().isEmpty());

    const QString number = j.value("certificate").toString();
    if (stored == QLatin1String("none")) {
        QVERIFY2(number.isEmpty(), qPrintable(number));
        QVERIFY(!j.contains("points"));
        return;
    }
    const std::optional<calrun::Run> run = ::stored(home, number);
    QVERIFY2(run, qPrintable(number));
    QCOMPARE(run->finished, stored == QLatin1String("finished"));
    QCOMPARE(j.value("finished").toBool(), run->finished);
    QCOMPARE(run->kind, QString("headless"));
    QCOMPARE(j.value("verdict").toString(), QString(code == 0   ? "pass"
                                                    : code == 1 ? reason.section(' ', -1)
                                                                : "not measured"));
    QCOMPARE(qsizetype(run->points.size()), j.value("points").toArray().size());
    if (!run->finished)
        QVERIFY2(run->stopReason.contains(reason), qPrintable(run->stopReason));
}

void TestStation::scans_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("modules"); // address:model:window, or the reason
    const QString demo = "1:W247:Diagnost24 2:W647:Diagnost64 3:W847:Diagnost84 4:W947:Diagnost94 "
                         "5:L247:DiagnostML24 6:Q657:DiagnostMQ64 7:N247:DiagnostMN24 8:D905:DiagnostMD";
    QTest::newRow("fast, the demo line") << QStringList{"--demo", "--fast", "--from", "0", "--to", "20"} << 0 << demo;
    QTest::newRow("normal, part of the demo line") << QStringList{"--demo", "--from", "3", "--to", "5"} << 0
                                                   << "3:W847:Diagnost84 4:W947:Diagnost94 "
                                                      "5:L247:DiagnostML24";
    QTest::newRow("nothing there") << QStringList{"--demo", "--from", "30", "--to", "31"} << 0 << "";
    QTest::newRow("a port that cannot be opened")
        << QStringList{"--com", "1=/dev/rxbench-none", "--to", "3"} << 2 << "cannot open /dev/rxbench-none";
}

void TestStation::scans()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, modules);

    QTemporaryDir home;
    const Outcome o = rxbench(QStringList{"--scan"} + args, home);
    QVERIFY2(o.code == code, qPrintable(describe(o)));
    QCOMPARE(o.json.value("exitCode").toInt(-1), code);
    if (code != 0) {
        QCOMPARE(o.benchLines().size(), 1);
        QVERIFY2(o.benchLines()[0].contains(modules), qPrintable(o.err));
        QVERIFY(o.json.value("reason").toString().contains(modules));
        return;
    }
    QVERIFY2(o.benchLines().isEmpty(), qPrintable(o.err));
    QStringList found;
    for (const QJsonValue& m : o.json.value("modules").toArray())
        found << QStringLiteral("%1:%2:%3")
                     .arg(m.toObject().value("address").toInt())
                     .arg(m.toObject().value("model").toString(), m.toObject().value("window").toString());
    QCOMPARE(found.join(' '), modules);
    QCOMPARE(o.json.value("fast").toBool(), args.contains("--fast"));
}

// A command line a station's run cannot take: exit code 2, one line saying why and the JSON of
// the refusal, into --json FILE where it was given (over what an earlier run left there), with
// no usage for the script to read as its result.
void TestStation::refusedCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an unknown option") << QStringList{"--check", "--adress", "1"} << "Unknown option 'adress'";
    QTest::newRow("an address out of range, JSON into a file")
        << QStringList{"--check", "--demo", "--address", "300", "--json", "{json}"}
        << "--address takes a whole number from 1 to 255, not 300";
    QTest::newRow("no address") << QStringList{"--check", "--demo"} << "--check needs --address N";
    QTest::newRow("a source without its address")
        << QStringList{"--check", "--demo", "--address", "1", "--source", "x.profile"}
        << "--source PROFILE and --source-address ADDRESS go together";
    QTest::newRow("an option of the other task")
        << QStringList{"--scan", "--demo", "--address", "1"} << "--address goes with --check";
    QTest::newRow("both tasks") << QStringList{"--scan", "--check", "--address", "1"}
                                << "--check and --scan are two runs";
    QTest::newRow("a missing value") << QStringList{"--scan", "--demo", "--to"} << "Missing value after '--to'";
    QTest::newRow("a certificate of no module")
        << QStringList{"--check", "--demo", "--address", "1", "--certificate", "certs"}
        << "--certificate needs --serial SN";
    QTest::newRow("the due list's option with a scan")
        << QStringList{"--scan", "--demo", "--within", "5"} << "--within goes with --due";
    QTest::newRow("a scan's option with the due list") << QStringList{"--due", "--fast"} << "--fast goes with --scan";
    QTest::newRow("the due list and a check")
        << QStringList{"--due", "--check", "--address", "1"} << "--check and --due are two runs";
    QTest::newRow("days that are no days, JSON into a file")
        << QStringList{"--due", "--within=soon", "--json", "{json}"}
        << "--within takes a whole number from 0 to 3660, not soon";
    QTest::newRow("a register's standard described besides")
        << QStringList{"--check", "--demo", "--address", "1", "--standard", "VS-0001", "--source-accuracy", "0.1,0"}
        << "--standard names a register's entry";
    QTest::newRow("an accuracy that is no accuracy")
        << QStringList{"--check", "--demo", "--address", "1", "--source-accuracy", "phase=0.05,0.01"}
        << "--source-accuracy takes";
    QTest::newRow("a reissue into no folder")
        << QStringList{"--reissue", "B1-20250314-00001"} << "--reissue needs --certificate DIR";
    QTest::newRow("a reissue beside a check")
        << QStringList{"--check", "--address", "1", "--reissue", "B1-20250314-00001", "--certificate", "c"}
        << "--check and --reissue are two runs";
    QTest::newRow("a certificate for a scan")
        << QStringList{"--scan", "--certificate", "c"} << "--certificate goes with --check or --reissue";
    QTest::newRow("a technician's name too long")
        << QStringList{"--check", "--demo", "--address", "1", "--technician", QString(65, QChar(0x738b))}
        << "--technician takes at most 64 characters, not 65";
    QTest::newRow("a customer too long") << QStringList{"--check", "--demo",     "--address",
                                                        "1",       "--customer", QString(201, 'c')}
                                         << "--customer takes at most 200 characters, not 201";
    QTest::newRow("a password smuggled into the server's URI")
        << QStringList{"--check", "--demo",    "--address",
                       "1",       "--results", "postgresql://h/db?application_name=x%20password=secret"}
        << "不含空白";
    QTest::newRow("another port smuggled into the server's URI")
        << QStringList{"--due", "--results", "postgresql://h/db?sslmode=disable%20port=5450"} << "不含空白";
}

void TestStation::refusedCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString json = write(home, "check.json", R"({"result": "pass", "exitCode": 0})");
    args.replaceInStrings("{json}", json);
    const Outcome o = rxbench(args, home, 20000);
    QVERIFY2(o.code == 2, qPrintable(describe(o)));
    QCOMPARE(o.benchLines().size(), 1);
    QVERIFY2(o.benchLines()[0].contains(reason), qPrintable(o.err));
    QVERIFY2(!o.err.contains("Usage:") && !o.out.contains("Usage:"), qPrintable(describe(o)));
    QCOMPARE(o.json.value("result").toString(), QString("error"));
    QCOMPARE(o.json.value("exitCode").toInt(), 2);
    QVERIFY2(o.json.value("reason").toString().contains(reason), qPrintable(describe(o)));
    QVERIFY2(!o.out.contains("secret") && !o.err.contains("secret"), qPrintable(describe(o)));
}

void TestStation::theStoreIsNoJsonFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("a check") << QStringList{"--check", "--demo", "--address", "1"};
    QTest::newRow("a refused command line") << QStringList{"--check", "--adress", "1"};
    QTest::newRow("the due list") << QStringList{"--due"};
}

// --json naming the bench's own store (or its journal) is refused, the result said on standard
// output, nothing run; the store stays as it was.
void TestStation::theStoreIsNoJsonFile()
{
    QFETCH(QStringList, args);
    QTemporaryDir home;
    const QString file = home.filePath("data/rxbench/results.sqlite");
    QString why;
    QVERIFY2(homeStore(home)->putRun(rxtest::sampleRun("B1-20250101-00001"), &why), qPrintable(why));
    const QByteArray before = rxtest::fileBytes(file);
    QProcess p;
    startBench(p, args + QStringList{"--json", file}, home);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QVERIFY2(json.value("reason").toString().contains("is the results store"),
             qPrintable(json.value("reason").toString()));
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("is the results store"));
    QCOMPARE(rxtest::fileBytes(file), before);
    QCOMPARE(homeStore(home)->certificates(), QStringList{"B1-20250101-00001"});
}

// The server's runs table locked by another session: the check ends well within 25 s, passed,
// its run kept and waiting on the bench, the reason in the JSON and on standard error.
void TestStation::aStalledServerDoesNotHoldTheCheck()
{
    QString why;
    QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
    QVERIFY2(results::Store::openServer(*results::parseServerUri(rxtest::serverUri(), &why), &why), qPrintable(why));
    rxtest::Raw locker(results::Dialect::Postgres, {});
    QVERIFY2(locker.change("BEGIN", &why) >= 0 && locker.change("LOCK TABLE runs", &why) >= 0, qPrintable(why));
    QTemporaryDir home;
    QElapsedTimer took;
    took.start();
    const Outcome o = rxbench(QStringList{"--check", "--demo", "--address", "1", "--calibrate", "--plan",
                                          write(home, "plan.json", kTwoPoints), "--results", rxtest::serverUri()}
                                  + kRanges,
                              home, 60000);
    const qint64 elapsed = took.elapsed();
    locker.change("ROLLBACK", &why);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    QVERIFY2(elapsed < 25000, qPrintable(QString::number(elapsed)));
    const QJsonObject store = o.json.value("store").toObject();
    QCOMPARE(store.value("sent").toBool(true), false);
    QVERIFY2(!store.value("problem").toString().isEmpty(), qPrintable(describe(o)));
    QCOMPARE(o.benchLines().size(), 1);
    QVERIFY2(o.benchLines()[0].contains("is not on the results server")
                 && o.benchLines()[0].contains(store.value("problem").toString().left(20)),
             qPrintable(o.err));
    QCOMPARE(homeStore(home)->waitingCount(results::parseServerUri(rxtest::serverUri(), &why)->uri()), 1);
}

namespace {

// What the bench's own store has of the certificate a reissue asks for.
enum Record { Issued, Replaced, Draft, Altered, Unknown };

const QString kIssued = QStringLiteral("B1-20250314-00001");

// The bench's own store in a station's home with one run, issued: what a reissue makes again.
bool storeIssued(const QTemporaryDir& home, const calrun::Run& run, QString* why)
{
    auto store = results::Store::openLocal(home.filePath("data/rxbench/results.sqlite"), why);
    return store && rxtest::keepRun(*store, run, why)
           && store->approveRun(run.certificateNumber, {"张主任", QDateTime::currentDateTimeUtc()}, why);
}

} // namespace

void TestStation::reissues_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("issued: a copy") << int(Issued) << 0 << "副本";
    QTest::newRow("replaced by an amendment") << int(Replaced) << 0 << "已被 {number}/R1 替代";
    QTest::newRow("awaiting approval: its draft") << int(Draft) << 0 << "草稿";
    QTest::newRow("its technician altered in the file") << int(Altered) << 2 << "{number} 与签发时的内容不符：";
    QTest::newRow("no such record") << int(Unknown) << 2 << "没有证书编号为 {asked}";
}

// rxbench --reissue as a script runs it, on the store a bench left in its home: the
// certificate made again into the folder, with what marks it on every page; an altered record
// or none refused with the reason, and what the folder held before left as it was.
void TestStation::reissues()
{
    QFETCH(int, record);
    QFETCH(int, code);
    QFETCH(QString, said);
    QTemporaryDir home;
    const QString number = QStringLiteral("B1-20250314-00001");
    said.replace("{number}", number);
    {
        QString why;
        auto store = results::Store::openLocal(home.filePath("data/rxbench/results.sqlite"), &why);
        QVERIFY2(store && rxtest::keepRun(*store, rxtest::sampleRun(number, "B1", 16), &why), qPrintable(why));
        const calrun::Approval approval{"张主任", QDateTime::currentDateTimeUtc()};
        if (record != Draft)
            QVERIFY2(store->approveRun(number, approval, &why), qPrintable(why));
        if (record == Replaced) {
            QVERIFY2(results::amendRun(*store, number, {{"customer", "某供电公司"}}, "客户漏填", "质量负责人", &why),
                     qPrintable(why));
            QVERIFY2(store->approveRun(number + "/R1", approval, &why), qPrintable(why));
        }
    }
    if (record == Altered) {
        rxtest::Raw raw(results::Dialect::Sqlite, home.filePath("data/rxbench/results.sqlite"));
        QString why;
        QVERIFY2(raw.change("UPDATE runs SET technician = '李四'", &why) == 1, qPrintable(why));
    }
    const QString folder = home.filePath("certificates");
    QVERIFY(QDir().mkpath(folder));
    const QString older = write(home, "certificates/" + number + ".pdf", "an older certificate");
    const QString json = home.filePath("reissue.json");
    const QString asked = record == Unknown ? QStringLiteral("B1-20250314-00099") : number;
    said.replace("{asked}", asked);
    const Outcome o = rxbench({"--reissue", asked, "--certificate", folder, "--json", json}, home);
    QVERIFY2(o.code == code, qPrintable(describe(o)));
    QCOMPARE(o.json.value("exitCode").toInt(), code);
    QCOMPARE(o.json.value("certificate").toString(), asked);
    QCOMPARE(o.json.value("store").toObject().value("file").toString(), home.filePath("data/rxbench/results.sqlite"));
    const QString base = QDir(folder).filePath(number);
    if (code != 0) {
        QCOMPARE(o.json.value("result").toString(), QString("error"));
        QVERIFY2(o.json.value("reason").toString().contains(said), qPrintable(describe(o)));
        QCOMPARE(o.benchLines().size(), 1);
        QVERIFY2(o.benchLines()[0].contains(said), qPrintable(o.err));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{number + ".pdf"});
        QCOMPARE(rxtest::fileBytes(older), QByteArray("an older certificate"));
        return;
    }
    QVERIFY2(o.benchLines().isEmpty(), qPrintable(o.err));
    QCOMPARE(o.json.value("result").toString(), QString("made"));
    QCOMPARE(o.json.value("certificateFiles").toArray().toVariantList(), QVariantList({base + ".pdf", base + ".csv"}));
    QCOMPARE(o.json.value("copy").toBool(), record != Draft);
    QCOMPARE(o.json.value("supersededBy").toString(), record == Replaced ? number + "/R1" : QString());
    const QStringList pages = rxtest::pdfPages(base + ".pdf");
    QVERIFY2(pages.size() >= 2, "the certificate is to have more than one page");
    for (const QString& page : pages)
        QVERIFY2(page.contains(QString(said).remove(' ')), qPrintable(page.left(300)));
}

// A file a station's run cannot write is an error, never a pass: exit code 2 with the reason,
// no file listed, what the folder held before as it was, nothing new in it. {folder} is a full
// small file system, or a folder of the test's where a link is planted; {victim} is what the
// link points at, outside it.
void TestStation::filesThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QStringList>("planted"); // names in {folder}: older files, or the link
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said"); // on standard error and in the JSON, * for the number
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString link = QStringLiteral("目标是符号链接，不经链接写入");
    const QStringList check{"--check", "--demo", "--address", "1", "--plan", "{plan}"};
    const QStringList scan{"--scan", "--demo", "--from", "1", "--to", "2"};
    const QStringList reissue{"--reissue", kIssued, "--certificate", "{folder}", "--json", "{home}/r.json"};
    QTest::newRow("a check's certificate on a full disk")
        << true << QStringList{}
        << check + QStringList{"--serial", "W247-0001", "--certificate", "{folder}", "--json", "{home}/c.json"}
        << "the certificate: 无法写入证书 {folder}/*.pdf：" + noSpace;
    QTest::newRow("a check's --json on a full disk, over an older report")
        << true << QStringList{"c.json"} << check + QStringList{"--json", "{folder}/c.json"}
        << "cannot write {folder}/c.json: " + noSpace;
    QTest::newRow("a scan's --json on a full disk")
        << true << QStringList{} << scan + QStringList{"--json", "{folder}/s.json"}
        << "cannot write {folder}/s.json: " + noSpace;
    QTest::newRow("a reissue over older files on a full disk")
        << true << QStringList{kIssued + ".csv", kIssued + ".pdf"} << reissue
        << "无法写入证书 {folder}/" + kIssued + ".pdf：" + noSpace;
    QTest::newRow("a link at a certificate's name")
        << false << QStringList{kIssued + ".csv"} << reissue << "无法写入证书 {folder}/" + kIssued + ".csv：" + link;
    QTest::newRow("a link at a scan's --json")
        << false << QStringList{"s.json"} << scan + QStringList{"--json", "{folder}/s.json"}
        << "cannot write {folder}/s.json: " + link;
}

void TestStation::filesThatCannotBeWritten()
{
    QFETCH(bool, full);
    QFETCH(QStringList, planted);
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    QTemporaryDir home;
    QTemporaryDir own;
    rxtest::SmallFileSystem fs;
    if (const QString why = rxtest::cannotFillOrLink(full, fs); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString folder = full ? fs.path() : own.path();
    const QString victim = home.filePath("victim");
    write(home, "victim", "not the bench's");
    QString why;
    if (args.contains("--reissue"))
        QVERIFY2(storeIssued(home, rxtest::sampleRun(kIssued, "B1", 2), &why), qPrintable(why));
    for (const QString& name : planted) {
        const QString path = QDir(folder).filePath(name);
        QFile older(path);
        if (full)
            QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older " + name.toUtf8()) > 0);
        else
            QVERIFY(QFile::link(victim, path));
    }
    const auto folderHolds = [&] { return full ? fs.entries() : entries(folder); };
    const QStringList before = folderHolds();
    if (full)
        QVERIFY(fs.fill());
    const QString plan = write(home, "plan.json", kTwoPoints);
    for (QString& a : args)
        a.replace("{plan}", plan).replace("{folder}", folder).replace("{home}", home.path());
    said.replace("{folder}", folder);

    const Outcome o = rxbench(args + (args.contains("--check") ? kRanges : QStringList()), home);
    QVERIFY2(o.code == 2, qPrintable(describe(o)));
    QCOMPARE(o.benchLines().size(), 1);
    const QRegularExpression saying(QRegularExpression::wildcardToRegularExpression(
        "*" + said + "*", QRegularExpression::UnanchoredWildcardConversion));
    QVERIFY2(saying.match(o.benchLines()[0]).hasMatch(), qPrintable(o.err));
    const QString json = args.value(args.indexOf("--json") + 1);
    if (!json.startsWith(folder)) {
        QCOMPARE(o.json.value("exitCode").toInt(), 2);
        QVERIFY2(saying.match(o.json.value("reason").toString()).hasMatch(), qPrintable(describe(o)));
        QVERIFY(o.json.contains("certificateFiles"));
        QCOMPARE(o.json.value("certificateFiles").toArray().size(), 0);
    }
    QCOMPARE(folderHolds(), before);
    for (const QString& name : planted)
        if (full)
            QCOMPARE(rxtest::fileBytes(QDir(folder).filePath(name)), "older " + name.toUtf8());
        else
            QCOMPARE(QFileInfo(QDir(folder).filePath(name)).symLinkTarget(), victim);
    QCOMPARE(rxtest::fileBytes(victim), QByteArray("not the bench's"));
}

// Under a umask of 077 the certificate's folders are made 0755 and its files and the JSON are
// 0644, readable by whoever files them. Their texts go into the CSV as the texts they are: a
// technician's formula and a source's answer that would run a command show as text.
void TestStation::aReissuesFilesWhateverTheUmask()
{
    QTemporaryDir home;
    calrun::Run run = rxtest::sampleRun(kIssued, "B1", 2);
    run.technician = QStringLiteral("=HYPERLINK(\"http://x\",\"点此\")");
    run.standard.identity = QStringLiteral("+cmd|' /C calc'!A0");
    QString why;
    QVERIFY2(storeIssued(home, run, &why), qPrintable(why));
    const QString folder = home.filePath("filed/certificates");
    const QString json = home.filePath("r.json");
#ifdef Q_OS_WIN
    QSKIP(rxtest::kWindowsHasNoModes);
#else
    using rxtest::modeOf;
    const rxtest::Umask mask(077);
    const Outcome o = rxbench({"--reissue", kIssued, "--certificate", folder, "--json", json}, home);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    const QString base = QDir(folder).filePath(kIssued);
    QCOMPARE(o.json.value("certificateFiles").toArray().toVariantList(), QVariantList({base + ".pdf", base + ".csv"}));
    QCOMPARE(modeOf(home.filePath("filed")), 0755u);
    QCOMPARE(modeOf(folder), 0755u);
    QCOMPARE(modeOf(base + ".pdf"), 0644u);
    QCOMPARE(modeOf(base + ".csv"), 0644u);
    QCOMPARE(modeOf(json), 0644u);
    QCOMPARE(entries(folder), QStringList({kIssued + ".csv", kIssued + ".pdf"}));

    const QList<QStringList> csv = rxtest::parseCsv(rxtest::fileBytes(base + ".csv"));
    const auto field = [&](const QString& label) {
        for (const QStringList& r : csv)
            if (r.size() == 2 && r[0] == label)
                return r[1];
        return QString();
    };
    QCOMPARE(field("技术员"), "'" + run.technician);
    QCOMPARE(field("标准器应答"), "'" + run.standard.identity);
#endif
}

// With --results the run goes on to the shared server before the bench ends: the JSON says it
// was sent, and the server has it, once.
void TestStation::theServerHasTheRunOnce()
{
    RX_NEEDS_SERVER();
    QString why;
    QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
    QTemporaryDir home;
    const Outcome o = rxbench(QStringList{"--check", "--demo", "--address", "1", "--calibrate", "--plan",
                                          write(home, "plan.json", kTwoPoints), "--results", rxtest::serverUri()}
                                  + kRanges,
                              home);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    const QJsonObject store = o.json.value("store").toObject();
    QCOMPARE(store.value("server").toString(), rxtest::serverUri());
    QVERIFY2(store.value("sent").toBool(), qPrintable(describe(o)));

    const QString number = o.json.value("certificate").toString();
    auto server = results::Store::openServer(*results::parseServerUri(rxtest::serverUri(), &why), &why);
    QVERIFY2(server, qPrintable(why));
    QCOMPARE(server->certificates(), QStringList{number});
    const std::optional<calrun::Run> there = server->loadRun(number, &why);
    QVERIFY2(there, qPrintable(why));
    QCOMPARE(*there, *stored(home, number));
}

// A check killed after its first point leaves its run unfinished in the store; --resume takes it
// up under its number from the first point not measured, and the point taken stands as it was.
void TestStation::aCrashedRunIsTakenUpAgain()
{
    QTemporaryDir home;
    const QString plan = write(home, "plan.json", kTwoPoints);
    QProcess first;
    startBench(first, QStringList{"--check", "--demo", "--address", "1", "--plan", plan} + kRanges, home);
    std::optional<calrun::Run> cut;
    QVERIFY(QTest::qWaitFor(
        [&] {
            cut = stored(home);
            return cut && !cut->points.empty();
        },
        30000));
    first.kill();
    first.waitForFinished();
    cut = stored(home, cut->certificateNumber);
    QVERIFY(cut && !cut->finished);
    QCOMPARE(cut->points.size(), std::size_t(1));

    const QString json = home.filePath("resumed.json");
    const QStringList resume{"--check", "--demo", "--address", "1", "--resume", cut->certificateNumber, "--json", json};
    const Outcome o = rxbench(resume + kRanges, home);
    QVERIFY2(o.code == 1, qPrintable(describe(o))); // the demo's voltage is out at the rated point
    QCOMPARE(o.json.value("certificate").toString(), cut->certificateNumber);
    const std::optional<calrun::Run> run = stored(home, cut->certificateNumber);
    QVERIFY(run && run->finished);
    QCOMPARE(run->points.size(), std::size_t(2));
    QCOMPARE(run->points[0].asFound, cut->points[0].asFound);
    QCOMPARE(run->started, cut->started);

    // A finished run is not taken up again.
    const Outcome again = rxbench(resume + kRanges, home);
    QVERIFY2(again.code == 2, qPrintable(describe(again)));
    QVERIFY2(again.json.value("reason").toString().contains("已完成"), qPrintable(describe(again)));
}

// Each profile the bench ships against rxsim's virtual source speaking its dialect: the
// session's init, every phase's settings with the wiring, the check's readings, and at the end
// the output off and the teardown, after the last setting.
void TestStation::eachDialectEndToEnd_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("expected"); // lines the source took, in this order
    QTest::newRow("a three-phase power calibrator, four-wire")
        << "power-calibrator"
        << "1:W847" << QStringList{"*RST",    "SYST:REM", "SOUR:WIR 3P4W", "SOUR:VOLT3 220", "SOUR:PHAS3:VOLT 120",
                                   "OUTP ON", "OUTP OFF", "SYST:LOC"};
    QTest::newRow("a programmable AC source, single-phase")
        << "ac-source"
        << "1:W247" << QStringList{"INST:NSEL 1", "VOLT 220", "OUTP ON", "OUTP OFF"};
    QTest::newRow("an ASCII source, single-phase")
        << "ascii-source"
        << "1:W247" << QStringList{"REM", "WIRE=2", "U1=220.00", "OUT=1", "OUT=0", "LOC"};
}

void TestStation::eachDialectEndToEnd()
{
    QFETCH(QString, dialect);
    QFETCH(QString, module);
    QFETCH(QStringList, expected);
    RX_NEEDS_PTY();
    QTemporaryDir home;
    Sim line;
    QVERIFY2(line.start({module, "--dialect", dialect, "--verbose"}),
             qPrintable(QString::fromUtf8(line.process.readAllStandardError())));
    const bool fourWire = module.endsWith("W847");
    const QString plan =
        write(home, "plan.json", QByteArray(kTwoPoints).replace("Diagnost24", fourWire ? "Diagnost84" : "Diagnost24"));
    const QString due = QDate::currentDate().addYears(1).toString(Qt::ISODate);
    const Outcome o =
        rxbench(QStringList{"--check", "--com", "1=" + line.line, "--address", "1", "--plan", plan, "--source",
                            QStringLiteral(RX_PROFILES "/") + dialect + ".profile", "--source-address", line.source,
                            "--source-accuracy", "0.05,0.01", "--source-accuracy", "phase=0.05", "--source-accuracy",
                            "f=0.01", "--source-due", due}
                    + kRanges,
                home);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    QCOMPARE(o.json.value("points").toArray().size(), 2);
    QVERIFY(!o.json.value("standard").toObject().value("answered").toString().isEmpty());

    // What the source took, as rxsim's --verbose says it.
    QTest::qWait(300);
    QStringList took;
    for (const QString& l : QString::fromUtf8(line.process.readAllStandardError()).split('\n'))
        if (l.startsWith("<< "))
            took << l.mid(3).trimmed();
    qsizetype at = 0;
    for (const QString& e : expected) {
        const qsizetype found = took.indexOf(e, at);
        QVERIFY2(found >= 0, qPrintable(e + " after line " + QString::number(at) + " of\n" + took.join('\n')));
        at = found + 1;
    }
    // Nothing is set after the output went off.
    const qsizetype off = took.lastIndexOf(expected.contains("OUT=0") ? "OUT=0" : "OUTP OFF");
    for (qsizetype k = off + 1; k < took.size(); ++k)
        QVERIFY2(!took[k].contains("VOLT") && !took[k].startsWith("U1="), qPrintable(took[k]));
}

// rxbench --due lists the modules of its own store due within the days asked of today, overdue
// ones too, the soonest first, each with its last certificate and the interval it goes by.
void TestStation::dueLists_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("modules");
    QTest::newRow("within 30 days, on standard output")
        << QStringList{} << "SN-2:-35:365:plan SN-1:5:365:plan SN-3:10:210:module";
    QTest::newRow("within 300 days, into a file") << QStringList{"--within", "300", "--json", "{json}"}
                                                  << "SN-2:-35:365:plan SN-1:5:365:plan SN-3:10:210:module "
                                                     "SN-5:265:365:plan";
    QTest::newRow("the overdue ones") << QStringList{"--within", "0"} << "SN-2:-35:365:plan";
}

void TestStation::dueLists()
{
    QFETCH(QStringList, args);
    QFETCH(QString, modules);
    QTemporaryDir home;
    std::map<QString, calrun::Run> runs;
    {
        auto store = homeStore(home);
        QString why;
        int n = 0;
        for (const auto& [serial, days, approved] :
             {std::tuple("SN-1", 360, true), std::tuple("SN-2", 400, true), std::tuple("SN-3", 200, true),
              std::tuple("SN-4", 400, false), std::tuple("SN-5", 100, true)}) {
            const calrun::Run run = rxtest::moduleRun(results::certificateNumber("B1", QDate(2025, 1, 1), ++n), serial,
                                                      daysAgo(days), true, approved);
            QVERIFY2(store->putRun(run, &why), qPrintable(why));
            runs[serial] = run;
        }
        QVERIFY2(results::setModuleInterval(*store, "SN-3", 210, &why), qPrintable(why));
    }
    args.replaceInStrings("{json}", home.filePath("due.json"));
    const Outcome o = rxbench(QStringList{"--due"} + args, home, 30000);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    QVERIFY2(o.benchLines().isEmpty(), qPrintable(o.err));
    QCOMPARE(o.json.value("result").toString(), QString("pass"));
    QCOMPARE(o.json.value("exitCode").toInt(-1), 0);
    QCOMPARE(o.json.value("date").toString(), QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(o.json.value("within").toInt(),
             args.contains("--within") ? args[args.indexOf("--within") + 1].toInt() : 30);
    QCOMPARE(dueModules(o.json), modules);
    for (const QJsonValue& v : o.json.value("modules").toArray()) {
        const QJsonObject m = v.toObject();
        const calrun::Run& run = runs[m.value("serial").toString()];
        QCOMPARE(m.value("lastCertificate").toString(), run.certificateNumber);
        QCOMPARE(m.value("model").toString(), run.model);
        QCOMPARE(m.value("asset").toString(), run.asset);
        const QDate calibrated = run.started.toLocalTime().date();
        QCOMPARE(m.value("calibrated").toString(), calibrated.toString(Qt::ISODate));
        QCOMPARE(m.value("due").toString(), calibrated.addDays(m.value("interval").toInt()).toString(Qt::ISODate));
    }
    QCOMPARE(o.json.value("store").toObject().value("file").toString(), home.filePath("data/rxbench/results.sqlite"));
}

// With --results the list is the server's, the floor's modules: another bench's, and this
// bench's own run that waited for the server, which goes there first. A server that cannot be
// reached gives no list.
void TestStation::theServersDueList()
{
    RX_NEEDS_SERVER();
    QString why;
    QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
    {
        auto server = results::Store::openServer(*results::parseServerUri(rxtest::serverUri(), &why), &why);
        QVERIFY2(server, qPrintable(why));
        QVERIFY2(server->putRun(rxtest::moduleRun("B7-20250101-00001", "SN-THERE", daysAgo(360)), &why),
                 qPrintable(why));
    }
    QTemporaryDir home;
    QVERIFY2(homeStore(home)->putRun(rxtest::moduleRun("B1-20250101-00001", "SN-HERE", daysAgo(350)), &why),
             qPrintable(why));
    const Outcome o = rxbench({"--due", "--results", rxtest::serverUri()}, home, 30000);
    QVERIFY2(o.code == 0, qPrintable(describe(o)));
    QCOMPARE(dueModules(o.json), QString("SN-THERE:5:365:plan SN-HERE:15:365:plan"));
    QCOMPARE(o.json.value("store").toObject().value("server").toString(), rxtest::serverUri());
    QCOMPARE(homeStore(home)->waitingCount(results::parseServerUri(rxtest::serverUri(), &why)->uri()), 0);

    const Outcome away =
        rxbench({"--due", "--results", "postgresql:///none?host=/tmp/rxbench-no-server&user=nobody"}, home, 30000);
    QVERIFY2(away.code == 2, qPrintable(describe(away)));
    QCOMPARE(away.benchLines().size(), 1);
    QVERIFY2(away.benchLines()[0].contains("cannot be reached"), qPrintable(away.err));
    QCOMPARE(away.json.value("result").toString(), QString("error"));
    QVERIFY(away.json.value("modules").toArray().isEmpty());
}

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
