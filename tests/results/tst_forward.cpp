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

// Stops or starts the tests' server as the fixture made it.
bool server(const char* what)
{
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("RX_TEST_PG_SERVER").arg(QLatin1String(what)));
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    return QProcess::execute(program, command) == 0;
}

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
                server("resume");
        });
        QVERIFY2(writeRun(results, &first, 2, &why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(results.waiting(), 0, 10000);
        QVERIFY2(writeRun(results, &second, 4, &why,
                          [&](int i) {
                              if (i == 2) {
                                  // Let the first points reach the server, then take it away.
                                  QTRY_COMPARE_WITH_TIMEOUT(results.waiting(), 0, 10000);
                                  halted = server("halt");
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

        QVERIFY(server("resume"));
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
        QSqlQuery(results.local(&why)->db()).exec(QStringLiteral("UPDATE runs SET sent_revision = 0"));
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
        QSqlQuery(local->db()).exec(QStringLiteral("UPDATE runs SET sent_revision = 0"));
        results.forward();
        QTRY_VERIFY_WITH_TIMEOUT(results.waiting() == 0, 10000);
        same();
    }

    // A second bench under a name the server knows as another bench's: its runs wait and the
    // reason is told, rather than numbers that might collide reaching the server.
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
        Results b(withServer(dir, QStringLiteral("SAME"), QStringLiteral("b.sqlite")));
        QVERIFY2(writeRun(b, &run, 1, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(b.serverProblem().contains(QStringLiteral("SAME")), 10000);
        QCOMPARE(b.waiting(), 1);
        QVERIFY(b.serverReachable());
    }
};

QTEST_GUILESS_MAIN(TestForward)
#include "tst_forward.moc"
