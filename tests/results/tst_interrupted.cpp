/*
 * Checks what is left of a run when the process writing it dies. A separate writer program fills a
 * SQLite file and reports its progress on standard output; the test kills it after the third
 * point, then opens the file in its own process. The run is read back through Store and compared
 * with the same sample built here, and HistoryModel must list it as unfinished.
 */
#include <QProcess>
#include <QTest>

#include "results/history.h"
#include "results/store.h"
#include "resultstest.h"

using namespace rx::results;

class TestInterrupted : public QObject {
    Q_OBJECT
private slots:
    // The bench's process killed while a run writes its points: the points committed before
    // are all there, whole, and the run is kept as not finished; the file is sound.
    void killedMidRun()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("killed.sqlite"));
        QProcess writer;
        // Errors of the writer show up in the test's own output, while standard output stays free
        // for the progress lines.
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The 12 must agree with the count given to sampleRun below, or the stored points are
        // compared with another sample.
        writer.start(QStringLiteral(RX_WRITER), {file, QStringLiteral("12"), QStringLiteral("80")});
        QVERIFY(writer.waitForStarted());
        QString certificate;
        int lastPoint = -1;
        // Points count from 0, so point 2 means that three are reported. A writer that ends early
        // or is silent for ten seconds fails the test instead of hanging it.
        while (lastPoint < 2) {
            if (!writer.canReadLine())
                QVERIFY2(writer.waitForReadyRead(10000), "the writer said nothing");
            while (writer.canReadLine()) {
                const QString line = QString::fromUtf8(writer.readLine()).trimmed();
                // Both prefixes are six characters long, hence mid(6) in each branch.
                if (line.startsWith(QLatin1String("begun ")))
                    certificate = line.mid(6);
                else if (line.startsWith(QLatin1String("point ")))
                    lastPoint = line.mid(6).toInt();
            }
        }
        writer.kill();
        QVERIFY(writer.waitForFinished());
        // A normal exit would mean the writer ended by itself and nothing was interrupted.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        const QDate day = rxtest::sampleRun({}).started.toLocalTime().date();
        QCOMPARE(certificate, certificateNumber(QStringLiteral("W1"), day, 1));

        QString why;
        // This is the first opening since the kill, so SQLite's recovery from any journal left
        // behind happens here, before the checks.
        auto store = Store::openLocal(file, &why);
        QVERIFY2(store, qPrintable(why));
        QSqlQuery q(store->db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QString("ok"));
        // Ends the statement, so that it holds no read open on the connection while the run is
        // loaded.
        q.finish();
        const auto run = store->loadRun(certificate, &why);
        QVERIFY2(run, qPrintable(why));
        QVERIFY(!run->finished);
        // The kill may come after the next point's commit, never inside one.
        QVERIFY2(run->points.size() >= 3 && run->points.size() <= 4, qPrintable(QString::number(run->points.size())));
        // The sample comes out the same in both processes, so each stored point can be compared
        // whole; the points never written are left out by the loop's bound.
        const rx::calrun::Run sample = rxtest::sampleRun(certificate, QStringLiteral("W1"), 12);
        for (size_t i = 0; i < run->points.size(); ++i)
            QVERIFY2(run->points[i] == sample.points[i], qPrintable(QString::number(i)));
        QCOMPARE(run->technician, sample.technician);

        HistoryModel model;
        model.setStore(store.get());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, HistoryCol::Verdict).data().toString(), QString("未完成"));
    }
};

QTEST_GUILESS_MAIN(TestInterrupted)
#include "tst_interrupted.moc"
