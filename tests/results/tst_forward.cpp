#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "resultstest.h"
#include "results/results.h"
#include "results/store.h"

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
bool writeRun(Results& results, calrun::Run* out, int points, QString* why, const std::function<void(int)>& between = {})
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
        ResultsConfig config;
        config.benchName = QStringLiteral("F1");
        config.localPath = dir.filePath(QStringLiteral("local.sqlite"));
        config.server = parseServerUri(rxtest::serverUri(), &why);
        config.retryMs = 100;
        QVERIFY2(config.server, qPrintable(why));
        Results results(config);
        QTRY_VERIFY_WITH_TIMEOUT(results.serverReachable(), 10000);

        calrun::Run first, second, third;
        bool halted = false;
        QVERIFY2(writeRun(results, &first, 2, &why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(results.waiting(), 0, 10000);
        QVERIFY2(writeRun(results, &second, 4, &why, [&](int i) {
            if (i == 2) {
                // Let the first points reach the server, then take it away.
                QTRY_COMPARE_WITH_TIMEOUT(results.waiting(), 0, 10000);
                halted = server("halt");
            }
        }), qPrintable(why));
        QVERIFY(halted);
        QVERIFY2(writeRun(results, &third, 3, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(!results.serverReachable() && results.waiting() == 2, 10000);
        QVERIFY(!results.serverProblem().isEmpty());
        // Still away: the count stands, nothing is lost.
        QTest::qWait(300);
        QCOMPARE(results.waiting(), 2);

        QVERIFY(server("resume"));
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

    // A second bench under a name the server knows as another bench's: its runs wait and the
    // reason is told, rather than numbers that might collide reaching the server.
    void nameHeldByAnotherBench()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY2(rxtest::wipeServer(&why), qPrintable(why));
        ResultsConfig config;
        config.benchName = QStringLiteral("SAME");
        config.server = parseServerUri(rxtest::serverUri(), &why);
        config.retryMs = 100;
        calrun::Run run;
        config.localPath = dir.filePath(QStringLiteral("a.sqlite"));
        {
            Results a(config);
            QVERIFY2(writeRun(a, &run, 1, &why), qPrintable(why));
            QTRY_VERIFY_WITH_TIMEOUT(a.serverReachable() && a.waiting() == 0, 10000);
        }
        config.localPath = dir.filePath(QStringLiteral("b.sqlite"));
        Results b(config);
        QVERIFY2(writeRun(b, &run, 1, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(b.serverProblem().contains(QStringLiteral("SAME")), 10000);
        QCOMPARE(b.waiting(), 1);
        QVERIFY(b.serverReachable());
    }
};

QTEST_GUILESS_MAIN(TestForward)
#include "tst_forward.moc"
