#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "results/reissue.h"
#include "results/results.h"
#include "results/store.h"
#include "resultstest.h"

using namespace rx;
using namespace rx::results;

namespace {

// A run as a guided run writes it: begun, point by point, finished.
bool writeRun(Results& results, calrun::Run* out, int points, QString* why,
              const std::function<void(int)>& between = {})
{
    const calrun::Run sample = rxtest::sampleRun({}, {}, points);
    calrun::Run run = sample;
    run.points.clear();
    run.calibrations = {};
    run.finished = false;
    if (!results.beginRun(run, why))
        return false;
    for (int i = 0; i < points; ++i) {
        if (between)
            between(i);
        run.points.push_back(sample.points[size_t(i)]);
        if (!results.point(run, i, why))
            return false;
    }
    run.calibrations = sample.calibrations;
    run.finished = true;
    *out = run;
    return results.finish(run, why);
}

// A bench's results with the test server, tried again every 100 ms.
ResultsConfig withServer(const QTemporaryDir& dir, const QString& bench, const QString& file)
{
    ResultsConfig config;
    config.benchName = bench;
    config.localPath = dir.filePath(file);
    config.server = parseServerUri(rxtest::serverUri(), nullptr);
    config.retryMs = 100;
    return config;
}

} // namespace

class TestForward : public QObject {
    Q_OBJECT
private slots:
    // The server stopped in the middle of a run and started again later: the runs made
    // meanwhile wait on the bench, the history's count says how many, and once the server is
    // back every run is on it exactly once, whole, in the order the runs were begun.
    void serverAwayDuringARun()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        const ResultsConfig config = withServer(dir, QStringLiteral("F1"), QStringLiteral("local.sqlite"));
        QVERIFY(config.server);
        Results results(config);
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable(), 10000);

        calrun::Run first, second, third;
        // The server is started again whatever happens here, for the tests after this one.
        bool halted = false;
        const auto resume = qScopeGuard([&] {
            if (halted)
                rxtest::server("resume");
        });
        QVERIFY2(writeRun(results, &first, 2, &why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(results.waiting(), 0, 10000);
        QVERIFY2(writeRun(results, &second, 4, &why,
                          [&](int i) {
                              if (i == 2) {
                                  // Let the first points reach the server, then take it away.
                                  QTRY_COMPARE_WITH_TIMEOUT(results.waiting(), 0, 10000);
                                  halted = rxtest::server("halt");
                              }
                          }),
                 qPrintable(why));
        QVERIFY(halted);
        QVERIFY2(writeRun(results, &third, 3, &why), qPrintable(why));
        QTRY_VERIFY2_WITH_TIMEOUT(!results.serverReachable() && results.waiting() == 2,
                                  qPrintable(QStringLiteral("reachable %1, waiting %2, %3")
                                                 .arg(results.serverReachable())
                                                 .arg(results.waiting())
                                                 .arg(results.serverProblem())),
                                  10000);
        QVERIFY(!results.serverProblem().isEmpty());
        // Still away: the count stands, nothing is lost.
        QTest::qWait(300);
        QCOMPARE(results.waiting(), 2);

        QVERIFY(rxtest::server("resume"));
        halted = false;
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable() && results.waiting() == 0, 20000);

        auto remote = Store::openServer(*config.server, &why);
        QVERIFY2(remote, qPrintable(why));
        QCOMPARE(remote->certificates(),
                 QStringList({first.certificateNumber, second.certificateNumber, third.certificateNumber}));
        for (const calrun::Run* run : {&first, &second, &third}) {
            const auto there = remote->loadRun(run->certificateNumber, &why);
            QVERIFY2(there, qPrintable(why));
            QVERIFY2(*there == *run, qPrintable(run->certificateNumber));
        }
        // Sent again (the bench lost its record of having sent them): still once each.
        QSqlQuery(results.local(&why)->db()).exec(QStringLiteral("DELETE FROM deliveries"));
        results.forward();
        QTRY_VERIFY_WITH_TIMEOUT(results.waiting() == 0, 10000);
        QSqlQuery count(remote->db());
        QVERIFY(count.exec(QStringLiteral("SELECT count(*), count(DISTINCT certificate) FROM runs")) && count.next());
        QCOMPARE(count.value(0).toInt(), 3);
        QCOMPARE(count.value(1).toInt(), 3);
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM points")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2 + 4 + 3);
    }

    // A run approved and amended on the bench: the server has the run and its amendment with
    // their seals and their trails as the bench has them, row for row with the bench's name, and
    // makes the certificates again as the bench does; sent again, no row is there twice.
    void theServerHasTheTrailAndTheSeal()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        const ResultsConfig config = withServer(dir, QStringLiteral("F2"), QStringLiteral("local.sqlite"));
        Results results(config);
        calrun::Run run;
        QVERIFY2(writeRun(results, &run, 2, &why), qPrintable(why));
        QVERIFY2(results.approve(run, QStringLiteral("张主任"), QDateTime::currentDateTimeUtc(), &why),
                 qPrintable(why));
        const std::optional<calrun::Run> r1 =
            results.amend(run.certificateNumber, {{QStringLiteral("customer"), QStringLiteral("某供电公司")}},
                          QStringLiteral("客户漏填"), QStringLiteral("质量负责人"), &why);
        QVERIFY2(r1, qPrintable(why));
        calrun::Run amendment = *r1;
        QVERIFY2(results.approve(amendment, QStringLiteral("张主任"), QDateTime::currentDateTimeUtc(), &why),
                 qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable() && results.waiting() == 0, 10000);

        Store* local = results.local(&why);
        auto remote = Store::openServer(*config.server, &why);
        QVERIFY2(remote, qPrintable(why));
        const auto same = [&] {
            for (const QString& number : {run.certificateNumber, r1->certificateNumber}) {
                const std::vector<AuditEntry> trail = local->trail(kAuditRun, number, &why);
                QVERIFY(trail.size() >= 3);
                QCOMPARE(remote->trail(kAuditRun, number, &why), trail);
                QVERIFY(std::all_of(trail.begin(), trail.end(), [](const AuditEntry& e) { return e.bench == "F2"; }));
                QCOMPARE(remote->contentHash(number), local->contentHash(number));
                const std::optional<Reissue> there = reissue(*remote, number, &why);
                QVERIFY2(there, qPrintable(why));
                QCOMPARE(there->marks, reissue(*local, number, &why)->marks);
            }
        };
        same();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(reissue(*remote, run.certificateNumber, &why)->marks.supersededBy, r1->certificateNumber);
        QSqlQuery(local->db()).exec(QStringLiteral("DELETE FROM deliveries"));
        results.forward();
        QTRY_VERIFY_WITH_TIMEOUT(results.waiting() == 0, 10000);
        same();
    }

    // A second bench under a name the server knows as another bench's: nothing is numbered
    // under it, and the reason names it; under a name of its own the bench goes on.
    void nameHeldByAnotherBench()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        calrun::Run run;
        {
            Results a(withServer(dir, QStringLiteral("SAME"), QStringLiteral("a.sqlite")));
            QVERIFY2(writeRun(a, &run, 1, &why), qPrintable(why));
            QTRY_VERIFY_WITH_TIMEOUT(a.serverReachable() && a.waiting() == 0, 10000);
        }
        ResultsConfig config = withServer(dir, QStringLiteral("SAME"), QStringLiteral("b.sqlite"));
        {
            Results b(config);
            calrun::Run refused;
            QVERIFY(!writeRun(b, &refused, 1, &why));
            QVERIFY2(why.contains(QStringLiteral("SAME")) && why.contains(QStringLiteral("另取一个名称")),
                     qPrintable(why));
            Store* own = b.local(&why);
            QVERIFY(own->certificates().isEmpty());
            QSqlQuery q(own->db());
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM meta WHERE key = 'next_number'")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        config.benchName = QStringLiteral("OTHER");
        Results b(config);
        QVERIFY2(writeRun(b, &run, 1, &why), qPrintable(why));
        QCOMPARE(run.certificateNumber.section(QLatin1Char('-'), 0, 0), QString("OTHER"));
        QCOMPARE(run.certificateNumber.section(QLatin1Char('-'), 2), QString("00001"));
        QTRY_VERIFY_WITH_TIMEOUT(b.serverReachable() && b.waiting() == 0, 10000);
    }

    // Runs the server refuses (one under a name another bench holds, one older than the
    // server's) are set aside with their reasons, the run after them still goes, and the server
    // counts as answering. Set right on the server, the next session sends them.
    void refusedRunsSetAside()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        const ResultsConfig config = withServer(dir, QStringLiteral("B2"), QStringLiteral("b.sqlite"));
        auto remote = Store::openServer(*config.server, &why);
        QVERIFY2(remote, qPrintable(why));
        QCOMPARE(remote->claimBench(QStringLiteral("HELD"), QStringLiteral("another bench"), &why), Store::Claim::Ours);
        const calrun::Run held = rxtest::sampleRun(QStringLiteral("HELD-20250101-00001"), QStringLiteral("HELD"));
        const calrun::Run stale = rxtest::sampleRun(QStringLiteral("B2-20250101-00007"), QStringLiteral("B2"));
        QVERIFY2(remote->receiveRun(stale, 5, {}, {}, &why), qPrintable(why));
        {
            // Made before the bench had its server (and its present name).
            ResultsConfig alone = config;
            alone.server.reset();
            Results before(alone);
            Store* own = before.local(&why);
            QVERIFY2(own->putRun(held, &why) && own->putRun(stale, &why), qPrintable(why));
        }
        Results results(config);
        calrun::Run fresh;
        QVERIFY2(writeRun(results, &fresh, 1, &why), qPrintable(why));
        QTRY_VERIFY2_WITH_TIMEOUT(
            results.waiting() == 0 && !results.setAsideReason(stale.certificateNumber).isEmpty(),
            qPrintable(QStringLiteral("waiting %1: %2").arg(results.waiting()).arg(results.serverProblem())), 10000);
        QVERIFY(results.serverReachable());
        QVERIFY2(results.setAsideReason(held.certificateNumber).contains(QStringLiteral("HELD")),
                 qPrintable(results.setAsideReason(held.certificateNumber)));
        QVERIFY2(results.setAsideReason(stale.certificateNumber).contains(QStringLiteral("冲突")),
                 qPrintable(results.setAsideReason(stale.certificateNumber)));
        QVERIFY2(remote->loadRun(fresh.certificateNumber, &why), qPrintable(why));
        QVERIFY(!remote->loadRun(held.certificateNumber, &why));

        // The name given up on the server, the stale copy taken away: both go in the next session.
        QVERIFY(execute(remote->db(), QStringLiteral("DELETE FROM benches WHERE bench = 'HELD'"), {}, &why));
        QVERIFY(execute(remote->db(), QStringLiteral("DELETE FROM runs WHERE certificate = ?"),
                        {stale.certificateNumber}, &why));
        ResultsConfig again = config;
        again.retryMs = 101;
        results.reconfigure(again);
        QTRY_VERIFY_WITH_TIMEOUT(results.setAsideReason(held.certificateNumber).isEmpty()
                                     && results.setAsideReason(stale.certificateNumber).isEmpty()
                                     && results.waiting() == 0,
                                 10000);
        QCOMPARE(remote->certificates().size(), 3);
    }

    // What one server has, another has not: runs sent to a second server still wait for the
    // bench's own, and reach it whole.
    void sentPerServer()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        {
            rxtest::Raw raw(Dialect::Postgres, {});
            raw.change(QStringLiteral("DROP DATABASE IF EXISTS rxother"), &why);
            QVERIFY2(raw.change(QStringLiteral("CREATE DATABASE rxother"), &why) >= 0, qPrintable(why));
        }
        ResultsConfig own = withServer(dir, QStringLiteral("S1"), QStringLiteral("s.sqlite"));
        ResultsConfig other = own;
        other.server->database = QStringLiteral("rxother");
        ResultsConfig alone = own;
        alone.server.reset();
        calrun::Run first, second;
        {
            Results offline(alone);
            QVERIFY2(writeRun(offline, &first, 1, &why) && writeRun(offline, &second, 2, &why), qPrintable(why));
        }
        {
            Results elsewhere(other);
            QTRY_VERIFY_WITH_TIMEOUT(elsewhere.serverReachable() && elsewhere.waiting() == 0, 10000);
        }
        Results results(own);
        QCOMPARE(results.waiting(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable() && results.waiting() == 0, 10000);
        for (const ServerTarget& target : {*own.server, *other.server}) {
            auto remote = Store::openServer(target, &why);
            QVERIFY2(remote, qPrintable(why));
            QCOMPARE(remote->certificates(), QStringList({first.certificateNumber, second.certificateNumber}));
            QCOMPARE(*remote->loadRun(second.certificateNumber, &why), second);
        }
    }

    // The runs table locked on the server: the forwarder gives up on it within a statement's
    // bound and says why, the bench closes at once with the run waiting, and the run goes
    // once the lock is gone.
    void lockedTableBounded()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        const ResultsConfig config = withServer(dir, QStringLiteral("L1"), QStringLiteral("l.sqlite"));
        QVERIFY2(Store::openServer(*config.server, &why), qPrintable(why));
        calrun::Run run;
        {
            rxtest::Raw locker(Dialect::Postgres, {});
            QVERIFY2(locker.change(QStringLiteral("BEGIN"), &why) >= 0
                         && locker.change(QStringLiteral("LOCK TABLE runs"), &why) >= 0,
                     qPrintable(why));
            auto results = std::make_unique<Results>(config);
            QVERIFY2(writeRun(*results, &run, 1, &why), qPrintable(why));
            QTRY_VERIFY2_WITH_TIMEOUT(!results->serverReachable() && !results->serverProblem().isEmpty(),
                                      qPrintable(results->serverProblem()), 3 * Store::kServerStatementMs);
            QCOMPARE(results->waiting(), 1);
            QElapsedTimer closing;
            closing.start();
            results.reset();
            QVERIFY2(closing.elapsed() < 2 * Store::kServerStatementMs, qPrintable(QString::number(closing.elapsed())));
            locker.change(QStringLiteral("ROLLBACK"), &why);
        }
        Results again(config);
        QTRY_VERIFY_WITH_TIMEOUT(again.serverReachable() && again.waiting() == 0, 10000);
        auto remote = Store::openServer(*config.server, &why);
        QVERIFY2(remote, qPrintable(why));
        QCOMPARE(remote->certificates(), QStringList{run.certificateNumber});
    }

    // The bench killed after the server took a run and before it noted so: the next session
    // sends it again, and the server has it once, as the bench has it.
    void killedAfterTheServerTookIt()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        const QString file = dir.filePath(QStringLiteral("k.sqlite"));
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RX_STORE_FAULT"), QStringLiteral("forward-received"));
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(RX_WRITER), {file, QStringLiteral("2"), QStringLiteral("1"), rxtest::serverUri()});
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.exitCode(), 86);
        ResultsConfig config = withServer(dir, QStringLiteral("W1"), QStringLiteral("k.sqlite"));
        auto remote = Store::openServer(*config.server, &why);
        QVERIFY2(remote, qPrintable(why));
        QCOMPARE(remote->certificates().size(), 1);
        Results results(config);
        QVERIFY(results.waiting() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable() && results.waiting() == 0, 10000);
        const QStringList there = remote->certificates();
        QCOMPARE(there.size(), 1);
        QCOMPARE(*remote->loadRun(there[0], &why), *results.local(&why)->loadRun(there[0], &why));
    }
};

QTEST_GUILESS_MAIN(TestForward)
#include "tst_forward.moc"
