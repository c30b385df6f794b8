#pragma once
#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "calrun/plan.h"
#include "calrun/run.h"
#include "results/record.h"
#include "results/store.h"
#include "results/uri.h"

namespace rxtest {

// A run with every field set, and values that a lossy store would change: a point calibrated
// (as found and as left), one not measured, two calibrations with frames holding every kind of
// byte, times with milliseconds, a due date and texts with commas, quotes and Chinese.
inline rx::calrun::Run sampleRun(const QString& certificate, const QString& bench = QStringLiteral("B1"),
                                 int points = 3)
{
    using namespace rx::calrun;
    Run r;
    r.certificateNumber = certificate;
    r.kind = QStringLiteral("guided");
    r.benchName = bench;
    r.benchVersion = QStringLiteral("3.0.2");
    r.started = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
    r.ended = r.started.addSecs(754).addMSecs(17);
    r.technician = QStringLiteral("王\"小\"明, 检验");
    r.model = QStringLiteral("W247");
    r.window = QStringLiteral("Diagnost24");
    r.address = 17;
    r.baud = 9600;
    r.voltageRange = 220.0;
    r.currentRange = 5.0;
    Standard& s = r.standard.standard;
    s.id = QStringLiteral("STD-3000");
    s.maker = QStringLiteral("Maker, \"Ltd\"");
    s.model = QStringLiteral("STD-3000");
    s.serial = QStringLiteral("A1234");
    s.identityPattern = QStringLiteral("MAKER,STD-3000,A1234,*");
    s.certificate = QStringLiteral("C-2024-1");
    s.calibratedBy = QStringLiteral("某计量院");
    s.due = QDate(2025, 2, 28);
    s.traceability = QStringLiteral("溯源至国家基准");
    s.accuracy = {{Function::Voltage, 240, 0.05, 0.01, 0},
                  {Function::Current, 0, 0.05, 0.01, 0},
                  {Function::PhaseAngle, 0, 0, 0, 0.05}};
    r.standard.identity = QStringLiteral("MAKER,STD-3000,A1234,1.02");
    r.standard.overdue = true;
    r.standard.overrideReason = QStringLiteral("送检期间的备用");
    r.standard.overrideBy = QStringLiteral("张主任");
    r.planName = QStringLiteral("单相功率");
    r.planVersion = QStringLiteral("1.2");
    r.rule = DecisionRule::ByRatio;
    r.planText = QByteArrayLiteral("{\"name\":\"单相功率\"}");
    for (int p = 0; p < points; ++p) {
        PointResult point;
        point.id = QStringLiteral("U100-I%1").arg(100 - 10 * p);
        point.instruction = QStringLiteral("将标准源设为 电压 100%、电流 %1%").arg(100 - 10 * p);
        point.asFound.at = r.started.addSecs(30 * (p + 1)).addMSecs(p);
        point.asFound.polls = 5 + p;
        point.asFound.settled = p != 1;
        for (int k = 0; k < 2; ++k) {
            ReadingResult reading;
            reading.name = k ? QStringLiteral("电流") : QStringLiteral("电压");
            reading.unit = k ? QStringLiteral("A") : QStringLiteral("V");
            reading.expected = k ? 5.0 * (100 - 10 * p) / 100 : 220.0;
            reading.value = reading.expected * (1 + 0.1 + 0.2 - 0.3) + 1e-9 * (p + 1) - 0.000123456789012345;
            reading.shown = QString::number(reading.value, 'f', 3);
            reading.band = 0.16 / 100 * (k ? 5.0 : 220.0);
            reading.deviation = reading.value - reading.expected;
            reading.deviationPercentOfBand = -123.456789012345 / (p + 1);
            reading.samples = {reading.value - 0.001, reading.value + 0.001, reading.value};
            // One component of infinitely many degrees of freedom, one of a few.
            reading.budget.components = {
                {QStringLiteral("标准器电压"), QStringLiteral("矩形"), 0.0762, QStringLiteral("V"), 1, kInfinite},
                {QStringLiteral("重复性（A 类）"), QStringLiteral("正态"), 1.0 / 3.0, QStringLiteral("V"), -0.5, 2}};
            reading.budget.combined = 0.1;
            reading.budget.dof = 20.5;
            reading.budget.k = 2.13;
            reading.budget.expanded = 1.0 / 3.0;
            reading.rule = k ? DecisionRule::Guarded : DecisionRule::Simple;
            reading.verdict = k ? Verdict::Undecided : Verdict::Fail;
            if (k == 0 && p == 1)
                reading.note = QStringLiteral("读数选中了其他测试点");
            point.asFound.readings.push_back(reading);
        }
        point.verdict = p == 2 ? Verdict::NotMeasured : Verdict::Pass;
        if (p == 0) {
            Measurement left = point.asFound;
            left.at = left.at.addSecs(40);
            for (ReadingResult& reading : left.readings) {
                reading.value = reading.expected;
                reading.verdict = Verdict::Pass;
            }
            point.asLeft = left;
        }
        r.points.push_back(point);
    }
    r.calibrations.push_back({r.points[0].id, QStringLiteral("额定值校正 54"), QByteArray::fromHex("01d354aabb00ff"),
                              QByteArray::fromHex("01d3540000"), 5, r.started.addSecs(65)});
    r.calibrations.push_back({r.points[0].id,
                              QStringLiteral("额定值校正 55"),
                              QByteArray("\x00\x01\x7f\x80", 4),
                              {},
                              0,
                              r.started.addSecs(66).addMSecs(999)});
    r.asFoundVerdict = Verdict::Fail;
    r.asLeftVerdict = Verdict::Undecided;
    r.overall = Verdict::Fail;
    r.finished = true;
    r.stopReason = QStringLiteral("技术员取消");
    return r;
}

// The test server the CTest fixture started; empty when the tests were run without it.
inline QString serverUri() { return qEnvironmentVariable("RX_TEST_PG_URI"); }

// Stops ("halt") or starts ("resume") the test server as the fixture made it.
inline bool server(const char* what)
{
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("RX_TEST_PG_SERVER").arg(QLatin1String(what)));
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    return QProcess::execute(program, command) == 0;
}

// Where the tests have no server (on Windows the fixture, made with Linux tools, is not
// there), a test on it skips, saying why; elsewhere it goes on and fails without one.
#ifdef Q_OS_WIN
#define RX_NEEDS_SERVER()                                                                 \
    do {                                                                                  \
        if (rxtest::serverUri().isEmpty())                                                \
            QSKIP("needs the PostgreSQL server that scripts/pgserver.sh makes on Linux"); \
    } while (false)
#else
#define RX_NEEDS_SERVER() static_cast<void>(0)
#endif

// The test server's tables all gone, as a new server has none.
inline bool wipeServer(QString* why)
{
    const auto target = rx::results::parseServerUri(serverUri(), why);
    if (!target)
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("rxtest-wipe"));
        db.setHostName(target->host);
        db.setPort(target->port);
        db.setDatabaseName(target->database);
        db.setUserName(target->user);
        if (!db.open()) {
            *why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET client_min_messages = warning"));
            ok = q.exec(QStringLiteral("DROP SCHEMA public CASCADE")) && q.exec(QStringLiteral("CREATE SCHEMA public"));
            if (!ok)
                *why = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rxtest-wipe"));
    return ok;
}

// A new, empty store of the given kind: a file in dir, or the wiped test server.
inline std::unique_ptr<rx::results::Store> freshStore(rx::results::Dialect dialect, const QTemporaryDir& dir,
                                                      QString* why, const QString& file = QStringLiteral("r.sqlite"))
{
    if (dialect == rx::results::Dialect::Sqlite)
        return rx::results::Store::openLocal(dir.filePath(file), why);
    if (serverUri().isEmpty()) {
        *why =
            QStringLiteral("RX_TEST_PG_URI is not set: run the tests through ctest, whose fixture starts the server");
        return nullptr;
    }
    if (!wipeServer(why))
        return nullptr;
    return rx::results::Store::openServer(*rx::results::parseServerUri(serverUri(), why), why);
}

// A run kept as the bench keeps a guided run: begun, point by point, each calibration, then
// the run as it ended.
inline bool keepRun(rx::results::Store& store, const rx::calrun::Run& run, QString* why)
{
    rx::calrun::Run kept = run;
    kept.points.clear();
    kept.calibrations.clear();
    kept.finished = false;
    if (!store.beginRun(kept, why))
        return false;
    for (size_t i = 0; i < run.points.size(); ++i) {
        kept.points.push_back(run.points[i]);
        if (!store.writePoint(kept, int(i), why))
            return false;
    }
    for (size_t i = 0; i < run.calibrations.size(); ++i) {
        kept.calibrations.push_back(run.calibrations[i]);
        if (!store.writeCalibration(kept, int(i), why))
            return false;
    }
    return store.putRun(run, why);
}

// A raw connection to a store, outside the store's own code: the SQLite file, or the test
// server's database, as a user with a database tool reaches them.
struct Raw {
    Raw(rx::results::Dialect dialect, const QString& file)
    {
        if (dialect == rx::results::Dialect::Sqlite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(file);
        } else {
            const auto t = rx::results::parseServerUri(serverUri(), nullptr);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("raw"));
            if (t) {
                db.setHostName(t->host);
                db.setDatabaseName(t->database);
                db.setUserName(t->user);
            }
        }
        db.open();
    }
    ~Raw()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    QVariant one(const QString& sql)
    {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    // A statement, and how many rows it changed; -1 with the error where it failed.
    int change(const QString& sql, QString* why)
    {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            *why = q.lastError().text() + QStringLiteral(": ") + sql;
            return -1;
        }
        return q.numRowsAffected();
    }
    QSqlDatabase db;
};

struct Listed {
    QString certificate, model, technician, bench, plan;
    QDateTime started;
    rx::calrun::Verdict overall;
    bool finished;
};

// The history columns of runs of three models, two benches, both verdicts and some unfinished, a few minutes apart
// over two weeks, inserted in one transaction: a few thousand in a moment.
inline std::vector<Listed> insertRuns(rx::results::Store& store, int count, QString* why)
{
    static const char* models[] = {"W247", "W647", "W257"};
    std::vector<Listed> runs;
    const QDateTime base(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const QString bench = i % 2 ? QStringLiteral("B1") : QStringLiteral("B2");
        runs.push_back({rx::results::certificateNumber(bench, QDate(2025, 1, 1), i), QLatin1String(models[i % 3]),
                        i % 5 == 0 ? QStringLiteral("AB, 张三") : QStringLiteral("tech%1").arg(i % 7), bench,
                        i % 11 == 0 ? QStringLiteral("三相_100%") : QStringLiteral("单相"), base.addSecs(i * 7 * 60),
                        i % 4 == 0 ? rx::calrun::Verdict::Fail : rx::calrun::Verdict::Pass, i % 10 != 9});
    }
    QSqlDatabase& db = store.db();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO runs (certificate, bench, model, technician, plan_name, started, overall, "
                             "finished, address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QVariantList columns[9];
    for (const Listed& r : runs) {
        const QVariant values[9] = {r.certificate,
                                    r.bench,
                                    r.model,
                                    r.technician,
                                    r.plan,
                                    rx::results::timeKey(r.started),
                                    rx::results::verdictKey(r.overall),
                                    r.finished ? 1 : 0,
                                    int(runs.size() % 247)};
        for (int c = 0; c < 9; ++c)
            columns[c] << values[c];
    }
    for (const QVariantList& c : columns)
        q.addBindValue(c);
    if (!q.execBatch() || !db.commit())
        *why = q.lastError().text() + db.lastError().text();
    return runs;
}

// The bench's single-phase plan as a run keeps it, with the calibration interval given (none:
// the plan names none).
inline QByteArray planWithInterval(std::optional<int> days)
{
    rx::calrun::Plan plan = *rx::calrun::builtInPlan(rx::WindowId::Diagnost24).plan;
    plan.calibrationIntervalDays = days;
    return rx::calrun::planJson(plan);
}

// A run of the module with the serial number, begun at a local time, by the plan with that
// interval; finished or not, approved an hour after it ended or not.
inline rx::calrun::Run moduleRun(const QString& certificate, const QString& serial, const QDateTime& startedLocal,
                                 bool finished = true, bool approved = true, std::optional<int> planDays = 365)
{
    rx::calrun::Run r = sampleRun(certificate, QStringLiteral("B1"), 2);
    r.serial = serial;
    r.asset = QStringLiteral("ZC-") + serial;
    r.started = startedLocal.toUTC();
    r.ended = r.started.addSecs(600);
    r.finished = finished;
    r.approval =
        approved ? rx::calrun::Approval{QStringLiteral("李主管"), r.ended.addSecs(3600)} : rx::calrun::Approval{};
    r.planText = planWithInterval(planDays);
    return r;
}

} // namespace rxtest
