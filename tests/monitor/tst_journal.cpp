/*
 * Runs the program named by RX_JOURNAL_CHILD as a separate process, kills it while it is capturing
 * and reads back the file it leaves. The child gets the path as its argument and reports its
 * progress on standard output; the last count read sets how many lines the file must hold. The
 * count has to be fixed first, then the wait, then the kill.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "link/frames.h"
#include "monitor/traffic.h"

using namespace rx::monitor;

// The journal of a bench that is killed: everything captured up to a second before the kill
// is in the file, in whole lines.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void survivesAKill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.log");
        QProcess bench;
        bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bench.start(QStringLiteral(RX_JOURNAL_CHILD), {path});
        QVERIFY(bench.waitForStarted());

        qint64 captured = 0;
        // A line still arriving stays in the process's buffer until its newline is there, so no
        // number is read from half a report.
        auto readCaptured = [&] {
            while (bench.canReadLine()) {
                const QByteArray l = bench.readLine().trimmed();
                QVERIFY2(l.startsWith("captured "), l.constData());
                captured = l.mid(9).toLongLong();
            }
        };
        // A child that exits early ends the wait too, and the state check below then fails without
        // the full 20 s.
        QVERIFY(QTest::qWaitFor(
            [&] {
                readCaptured();
                return captured >= 20 || bench.state() != QProcess::Running;
            },
            20000));
        QCOMPARE(bench.state(), QProcess::Running);
        // What is captured during the 1.1 s wait is not demanded, as it may not have been written
        // yet.
        const qint64 before = captured;
        QTest::qWait(1100);
        bench.kill(); // SIGKILL: nothing of the bench's own runs any more
        QVERIFY(bench.waitForFinished(5000));
        QCOMPARE(bench.exitStatus(), QProcess::CrashExit);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines.size() > 2);
        QVERIFY(lines[0].startsWith("# "));
        QCOMPARE(QString::fromUtf8(lines[1]), headerLine(Format::Text));
        lines = lines.mid(2);
        lines.removeLast(); // what follows the last newline: nothing, or a line cut by the kill
        QVERIFY2(lines.size() >= before, qPrintable(QStringLiteral("%1 < %2").arg(lines.size()).arg(before)));
        int polls = 0, replies = 0;
        double last = -1;
        for (const QByteArray& l : lines) {
            const QStringList fields = QString::fromUtf8(l).split(QLatin1Char('\t'));
            // The text form adds the wall clock as a second field, so each column after the first
            // stands one place further on.
            QCOMPARE(fields.size(), kColumns + 1);
            const double ms = fields[0].toDouble();
            QVERIFY(ms >= last);
            last = ms;
            polls += fields[ColBytes + 1] == rx::hexSpaced(rx::pollFrame(1, 10));
            replies += fields[ColOutcome + 1] == QStringLiteral("完整");
        }
        // Half the lines should be polls and half replies: 20 captured lines require at least 9 of
        // each.
        QVERIFY(polls >= before / 2 - 1);
        QVERIFY(replies >= before / 2 - 1);
    }
};

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
