// The module register: which certificate is a module's last, which interval it goes by and
// when it is due, on both kinds of store; the register's rows as runs are written; the drift of
// the readings between certificates; the intervals on a shared server.
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <time.h>

#include "results/modules.h"
#include "results/results.h"
#include "results/store.h"
#include "resultstest.h"

using namespace rx;
using namespace rx::results;

namespace {

// The register's cases are judged on this day.
const QDate kToday(2025, 6, 30);

QDateTime local(int y, int m, int d, int h = 10, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

struct GivenRun {
    QString certificate;
    QDateTime started; // local
    bool finished;
    bool approved;
    std::optional<int> planDays;
    QString amends;
};
GivenRun given(const QString& certificate, const QDateTime& started, bool finished = true, bool approved = true,
               std::optional<int> planDays = 365, const QString& amends = {})
{
    return {certificate, started, finished, approved, planDays, amends};
}

struct Case {
    std::vector<GivenRun> runs;
    std::optional<int> moduleDays;
    std::optional<int> modelDays;
    QString last; // the last certificate expected; empty: none
    QDate due;
    IntervalFrom from = IntervalFrom::None;
    bool listed = false; // due within 30 days of kToday
};

QString serials(const std::vector<ModuleRecord>& modules)
{
    QStringList s;
    for (const ModuleRecord& m : modules)
        s << m.serial;
    return s.join(QLatin1Char(' '));
}

// A reading of a point as left, for the drift: its deviation and band; a band of 0 is a switch
// state's.
calrun::ReadingResult reading(const QString& name, double deviation, double band,
                              calrun::Verdict verdict = calrun::Verdict::Pass)
{
    calrun::ReadingResult r;
    r.name = name;
    r.unit = QStringLiteral("V");
    r.expected = 220;
    r.value = 220 + deviation;
    r.deviation = deviation;
    r.band = band;
    r.verdict = verdict;
    return r;
}

calrun::PointResult point(const QString& id, std::vector<calrun::ReadingResult> found,
                          std::optional<std::vector<calrun::ReadingResult>> left = std::nullopt)
{
    calrun::PointResult p;
    p.id = id;
    p.asFound.readings = std::move(found);
    if (left) {
        p.asLeft.emplace();
        p.asLeft->readings = std::move(*left);
    }
    return p;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestModules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Eight hours east of UTC: a run begun just after local midnight is of the local day,
        // which is the day before in UTC.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        QCOMPARE(QDateTime(QDate(2025, 1, 1), QTime(0, 30)).toUTC().date(), QDate(2024, 12, 31));
    }

    void dueList_data();
    // Which run is a module's last certificate, which interval it goes by, when it is due and
    // whether it is in the list of those due within 30 days.
    void dueList()
    {
        QFETCH(Dialect, dialect);
        QFETCH(Case, c);
        QTemporaryDir dir;
        QString why;
        auto store = rxtest::freshStore(dialect, dir, &why);
        QVERIFY2(store, qPrintable(why));
        const QString serial = QStringLiteral("SN-0001");
        for (const GivenRun& g : c.runs) {
            calrun::Run run = rxtest::moduleRun(g.certificate, serial, g.started, g.finished, g.approved, g.planDays);
            run.amends = g.amends;
            QVERIFY2(store->putRun(run, &why), qPrintable(why));
        }
        // Another module of the model, due long after: never in the list.
        QVERIFY2(store->putRun(rxtest::moduleRun(QStringLiteral("B9-20250601-00001"), QStringLiteral("SN-9999"),
                                                 local(2025, 6, 1)),
                               &why),
                 qPrintable(why));
        QVERIFY2(setModuleInterval(*store, serial, c.moduleDays, &why), qPrintable(why));
        QVERIFY2(setModelInterval(*store, QStringLiteral("W247"), c.modelDays, &why), qPrintable(why));

        const std::optional<ModuleRecord> m = findModule(*store, serial, &why);
        QVERIFY2(m, qPrintable(why));
        QCOMPARE(m->lastCertificate, c.last);
        QCOMPARE(m->due, c.due);
        QCOMPARE(int(m->interval.from), int(c.from));
        QCOMPARE(m->runs, int(c.runs.size()));
        QCOMPARE(m->daysLeft(kToday), c.due.isValid() ? std::optional(int(kToday.daysTo(c.due))) : std::nullopt);

        why.clear();
        const std::vector<ModuleRecord> due = dueModules(*store, kToday, 30, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(serials(due), c.listed ? serial : QString());
        if (c.listed)
            QCOMPARE(due.front(), *m);
        QCOMPARE(serials(listModules(*store, &why)), QStringLiteral("SN-0001 SN-9999"));
    }

    void registerFollowsTheRuns_data()
    {
        QTest::addColumn<Dialect>("dialect");
        QTest::newRow("sqlite") << Dialect::Sqlite;
        QTest::newRow("postgresql") << Dialect::Postgres;
    }
    // A module enters the register when its first run begins; its model and asset number are
    // its latest run's (an asset number left out leaves the one known), whatever order the runs
    // are written in; its own interval outlives its runs; its runs come newest first.
    void registerFollowsTheRuns()
    {
        QFETCH(Dialect, dialect);
        QTemporaryDir dir;
        QString why;
        auto store = rxtest::freshStore(dialect, dir, &why);
        QVERIFY2(store, qPrintable(why));
        const QString serial = QStringLiteral("SN-7");
        calrun::Run first = rxtest::moduleRun(QStringLiteral("B1-20250101-00001"), serial, local(2025, 1, 1));
        first.asset = QStringLiteral("A-1");
        calrun::Run begun = first;
        begun.points.clear();
        begun.finished = false;
        QVERIFY2(store->beginRun(begun, &why), qPrintable(why));
        std::optional<ModuleRecord> m = findModule(*store, serial, &why);
        QVERIFY2(m, qPrintable(why));
        QCOMPARE(m->model, QStringLiteral("W247"));
        QCOMPARE(m->asset, QStringLiteral("A-1"));
        QCOMPARE(m->runs, 1);
        QVERIFY(m->lastCertificate.isEmpty());
        QVERIFY2(store->putRun(first, &why), qPrintable(why));
        QCOMPARE(findModule(*store, serial, &why)->lastCertificate, first.certificateNumber);

        calrun::Run second = rxtest::moduleRun(QStringLiteral("B1-20250301-00002"), serial, local(2025, 3, 1));
        second.asset = QStringLiteral("A-2");
        second.model = QStringLiteral("W257");
        QVERIFY2(store->putRun(second, &why), qPrintable(why));
        calrun::Run third = rxtest::moduleRun(QStringLiteral("B1-20250401-00003"), serial, local(2025, 4, 1));
        third.asset.clear();
        third.model = QStringLiteral("W257");
        QVERIFY2(setModuleInterval(*store, serial, 90, &why), qPrintable(why));
        QVERIFY2(store->putRun(third, &why), qPrintable(why));
        // The first run written again (its approval, say) after the later ones.
        first.approval.by = QStringLiteral("王主管");
        QVERIFY2(store->putRun(first, &why), qPrintable(why));
        // A run without a serial number is no module's.
        QVERIFY2(store->putRun(rxtest::sampleRun(QStringLiteral("B1-20250402-00004")), &why), qPrintable(why));

        m = findModule(*store, serial, &why);
        QVERIFY2(m, qPrintable(why));
        QCOMPARE(m->model, QStringLiteral("W257"));
        QCOMPARE(m->asset, QStringLiteral("A-2"));
        QCOMPARE(m->ownInterval, std::optional(90));
        QCOMPARE(m->runs, 3);
        QCOMPARE(m->lastCertificate, third.certificateNumber);
        QCOMPARE(m->due, QDate(2025, 6, 30));
        QCOMPARE(serials(listModules(*store, &why)), serial);

        const std::optional<ModuleHistory> history = moduleHistory(*store, serial, &why);
        QVERIFY2(history, qPrintable(why));
        QCOMPARE(history->module, *m);
        QCOMPARE(history->runs.size(), std::size_t(3));
        QCOMPARE(history->runs[0], third);
        QCOMPARE(history->runs[1], second);
        QCOMPARE(history->runs[2], first);
        QVERIFY(!moduleHistory(*store, QStringLiteral("SN-NONE"), &why));
        QVERIFY2(why.contains(QStringLiteral("SN-NONE")), qPrintable(why));

        // Intervals: a module not yet calibrated may be given one; out of range is refused.
        QVERIFY2(setModuleInterval(*store, QStringLiteral("SN-8"), 30, &why), qPrintable(why));
        QCOMPARE(findModule(*store, QStringLiteral("SN-8"), &why)->ownInterval, std::optional(30));
        for (int days : {0, -5, calrun::kLongestIntervalDays + 1}) {
            QVERIFY(!setModuleInterval(*store, serial, days, &why));
            QVERIFY2(why.contains(QString::number(days)), qPrintable(why));
            QVERIFY(!setModelInterval(*store, QStringLiteral("W257"), days, &why));
        }
        QVERIFY2(setModelInterval(*store, QStringLiteral("W257"), 120, &why), qPrintable(why));
        QVERIFY2(setModuleInterval(*store, serial, std::nullopt, &why), qPrintable(why));
        m = findModule(*store, serial, &why);
        QCOMPARE(m->interval, (Interval{120, IntervalFrom::Model}));
        QCOMPARE(m->due, QDate(2025, 7, 30));
        QVERIFY2(setModelInterval(*store, QStringLiteral("W257"), std::nullopt, &why), qPrintable(why));
        QCOMPARE(findModule(*store, serial, &why)->interval, (Interval{365, IntervalFrom::Plan}));
    }

    // The drift between certificates: each point's reading as left (as found where nothing was
    // adjusted), oldest first, with the band of its day; the newest certificate's order first.
    void driftBetweenCertificates()
    {
        using calrun::Verdict;
        auto run = [](const QString& number, const QDateTime& started, std::vector<calrun::PointResult> points) {
            calrun::Run r;
            r.certificateNumber = number;
            r.started = started.toUTC();
            r.points = std::move(points);
            return r;
        };
        const std::vector<calrun::Run> certificates{
            run("C2", local(2024, 7, 1, 0, 30),
                {point("U100", {reading("电压", 0.5, 0.35)}, std::vector{reading("电压", 0.05, 0.35)}),
                 point("U50", {reading("电压", -0.1, 0.35), reading("开关", 0, 0)})}),
            run("C3", local(2025, 7, 1),
                {point("U50", {reading("电压", -0.2, 0.7)}), point("U100", {reading("电压", 0.1, 0.7)}),
                 point("U20", {reading("电压", 0, 0.7, Verdict::NotMeasured)})}),
            run("C1", local(2023, 7, 1),
                {point("U100", {reading("电压", 0.2, 0.35)}), point("U10", {reading("电压", 0.01, 0.35)})}),
        };
        const std::vector<DriftSeries> expected{
            {"U50", "电压", "V", {{QDate(2024, 7, 1), "C2", -0.1, 0.35}, {QDate(2025, 7, 1), "C3", -0.2, 0.7}}},
            {"U100",
             "电压",
             "V",
             {{QDate(2023, 7, 1), "C1", 0.2, 0.35},
              {QDate(2024, 7, 1), "C2", 0.05, 0.35},
              {QDate(2025, 7, 1), "C3", 0.1, 0.7}}},
            {"U10", "电压", "V", {{QDate(2023, 7, 1), "C1", 0.01, 0.35}}},
        };
        QCOMPARE(driftSeries(certificates), expected);
        QVERIFY(driftSeries({}).empty());
    }

    // With a shared server the register is the server's: a run's module reaches it with the
    // run, an interval is set there and in the bench's own file, and refused while the server
    // is away rather than kept where no other bench reads it.
    void theServerKeepsTheRegister()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        ResultsConfig config;
        config.benchName = QStringLiteral("R1");
        config.localPath = dir.filePath(QStringLiteral("local.sqlite"));
        config.server = parseServerUri(rxtest::serverUri(), &why);
        QVERIFY2(config.server, qPrintable(why));
        config.retryMs = 100;
        Results results(config);
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable(), 10000);

        calrun::Run run = rxtest::moduleRun({}, QStringLiteral("SN-S1"), local(2024, 7, 10));
        calrun::Run begun = run;
        begun.points.clear();
        begun.finished = false;
        QVERIFY2(results.beginRun(begun, &why), qPrintable(why));
        run.certificateNumber = begun.certificateNumber;
        run.benchName = begun.benchName;
        QVERIFY2(results.finish(run, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable() && results.waiting() == 0, 10000);

        auto remote = Store::openServer(*config.server, &why);
        QVERIFY2(remote, qPrintable(why));
        std::optional<ModuleRecord> there = findModule(*remote, run.serial, &why);
        QVERIFY2(there, qPrintable(why));
        QCOMPARE(there->lastCertificate, run.certificateNumber);
        QCOMPARE(there->due, QDate(2025, 7, 10));
        QCOMPARE(there->asset, run.asset);

        QVERIFY2(results.setModuleInterval(run.serial, 30, &why), qPrintable(why));
        QCOMPARE(findModule(*remote, run.serial, &why)->due, QDate(2024, 8, 9));
        QCOMPARE(findModule(*results.local(&why), run.serial, &why)->due, QDate(2024, 8, 9));
        QVERIFY2(results.setModelInterval(QStringLiteral("W247"), 60, &why), qPrintable(why));
        QCOMPARE(findModule(*results.local(&why), run.serial, &why)->modelInterval, std::optional(60));
        // A later run's write on the server leaves the interval set there.
        calrun::Run again = rxtest::moduleRun({}, run.serial, local(2025, 6, 1));
        QVERIFY2(results.beginRun(again, &why), qPrintable(why));
        QVERIFY2(results.finish(again, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(results.waiting() == 0, 10000);
        there = findModule(*remote, run.serial, &why);
        QCOMPARE(there->lastCertificate, again.certificateNumber);
        QCOMPARE(there->interval, (Interval{30, IntervalFrom::Module}));

        remote.reset();
        bool halted = rxtest::server("halt");
        const auto resume = qScopeGuard([&] {
            if (halted)
                rxtest::server("resume");
        });
        QVERIFY(halted);
        // Gone before the bench noticed: the server refuses it.
        QVERIFY(!results.setModuleInterval(run.serial, 60, &why));
        // Noticed, as the next run waits for it: refused without asking.
        calrun::Run waiting = rxtest::moduleRun({}, QStringLiteral("SN-S2"), local(2025, 6, 2));
        QVERIFY2(results.beginRun(waiting, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(!results.serverReachable(), 10000);
        QVERIFY(!results.setModuleInterval(run.serial, 60, &why));
        QVERIFY2(why.contains(QStringLiteral("无法连接")), qPrintable(why));
        QCOMPARE(findModule(*results.local(&why), run.serial, &why)->ownInterval, std::optional(30));
        QVERIFY(rxtest::server("resume"));
        halted = false;
    }
};

void TestModules::dueList_data()
{
    QTest::addColumn<Dialect>("dialect");
    QTest::addColumn<Case>("c");
    const QString a = QStringLiteral("B1-20240710-00001");
    const QString b = QStringLiteral("B1-20240705-00002");
    std::vector<std::pair<const char*, Case>> cases{
        {"the plan's interval",
         {{given(a, local(2024, 7, 10))}, {}, {}, a, QDate(2025, 7, 10), IntervalFrom::Plan, true}},
        {"the model's over the plan's",
         {{given(a, local(2025, 1, 15))}, {}, 180, a, QDate(2025, 7, 14), IntervalFrom::Model, true}},
        {"the module's over the model's",
         {{given(a, local(2025, 4, 10))}, 90, 180, a, QDate(2025, 7, 9), IntervalFrom::Module, true}},
        {"no interval anywhere",
         {{given(a, local(2024, 7, 10), true, true, std::nullopt)}, {}, {}, a, {}, IntervalFrom::None, false}},
        {"the last certificate's plan, not an older one's",
         {{given(b, local(2024, 1, 1), true, true, 180), given(a, local(2024, 7, 10), true, true, std::nullopt)},
          {},
          {},
          a,
          {},
          IntervalFrom::None,
          false}},
        {"not approved", {{given(a, local(2024, 7, 10), true, false)}, {}, {}, {}, {}, IntervalFrom::None, false}},
        {"not finished", {{given(a, local(2024, 7, 10), false, true)}, {}, {}, {}, {}, IntervalFrom::None, false}},
        {"not approved, with the model's interval",
         {{given(a, local(2024, 7, 10), true, false)}, {}, 180, {}, {}, IntervalFrom::Model, false}},
        {"the latest certificate of several",
         {{given(QStringLiteral("B1-20230601-00003"), local(2023, 6, 1)), given(b, local(2024, 7, 5)),
           given(QStringLiteral("B1-20240801-00004"), local(2024, 8, 1), true, false),
           given(QStringLiteral("B1-20240901-00005"), local(2024, 9, 1), false, true),
           given(QStringLiteral("B1-20240601-00006"), local(2024, 6, 1))},
          {},
          {},
          b,
          QDate(2025, 7, 5),
          IntervalFrom::Plan,
          true}},
        {"overdue", {{given(a, local(2024, 5, 1))}, {}, {}, a, QDate(2025, 5, 1), IntervalFrom::Plan, true}},
        {"due later than 30 days",
         {{given(a, local(2024, 9, 1))}, {}, {}, a, QDate(2025, 9, 1), IntervalFrom::Plan, false}},
        {"calibrated just after local midnight",
         {{given(a, local(2024, 7, 31, 0, 30))}, {}, {}, a, QDate(2025, 7, 31), IntervalFrom::Plan, false}},
        {"an approved amendment replaces its certificate",
         {{given(QStringLiteral("B3-20240701-00001"), local(2024, 7, 1)),
           given(QStringLiteral("A1-20240702-00001"), local(2024, 7, 1), true, true, 180,
                 QStringLiteral("B3-20240701-00001"))},
          {},
          {},
          QStringLiteral("A1-20240702-00001"),
          QDate(2024, 12, 28),
          IntervalFrom::Plan,
          true}},
        {"an amendment not yet approved replaces nothing",
         {{given(QStringLiteral("B3-20240701-00001"), local(2024, 7, 1)),
           given(QStringLiteral("B3-20240702-00002"), local(2024, 7, 2), true, false, 180,
                 QStringLiteral("B3-20240701-00001"))},
          {},
          {},
          QStringLiteral("B3-20240701-00001"),
          QDate(2025, 7, 1),
          IntervalFrom::Plan,
          true}},
    };
    for (const auto& [dialect, name] : {std::pair(Dialect::Sqlite, "sqlite"), std::pair(Dialect::Postgres, "pg")})
        for (const auto& [title, c] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(title))))
                << dialect << c;
}

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
