#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

#include "csvread.h"
#include "recordui/readingtools.h"
#include "recordui/recorder.h"
#include "recordui/trendplot.h"
#include "recordui/trendwindow.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::record;
using rxtest::answerFileDialog;
using rxtest::BenchOnLine;
using rxtest::click;
using rxtest::csvTable;
using rxtest::fileBytes;
using rxtest::Poller;

// The record's switch and the trend window over a real line: the file asked for without
// holding the line, rows as views come, a write error that stops the record with a message
// while polling goes on; the trend's series and plot as views come, its span, pause, picks,
// cursor read-out and picture, and its memory after many polls.

namespace {

const Readings kReadings{{"A相电压", 1, {}}, {"A相电流", 2, {}}};

TickView view(double voltage, double current)
{
    TickView v;
    v.complete = true;
    v.text1 = "220";
    v.text2 = "5";
    v.text3[1] = QString::number(voltage, 'f', 2);
    v.text3[2] = QString::number(current, 'f', 4);
    return v;
}

TickView judgedView(double voltage)
{
    TickView v = view(voltage, 2.5);
    Judgement j;
    j.expected = 220;
    j.band = 0.4;
    j.fails = std::abs(voltage - 220) > j.band;
    v.judged[1] = j;
    v.red[1] = j.fails;
    return v;
}

Heading heading()
{
    Heading h;
    h.address = 1;
    h.model = "W247";
    h.window = "Diagnost24";
    h.readings = kReadings;
    return h;
}

// The rows of a record file, its titles left out.
int dataRows(const QString& path) { return std::max(0, int(csvTable(fileBytes(path)).size()) - 1); }

// The time of the newest point the plot holds of a reading's values.
double newestPlotted(const TrendPlot& plot, int reading)
{
    double newest = -1;
    for (int g : {2 * reading, 2 * reading + 1})
        if (const auto* graph = plot.plot()->graph(g); graph->dataCount() > 0)
            newest = std::max(newest, graph->data()->at(graph->dataCount() - 1)->key);
    return newest;
}

std::size_t plottedPoints(const TrendPlot& plot)
{
    std::size_t n = 0;
    for (int g = 0; g < plot.plot()->graphCount(); ++g)
        n += std::size_t(plot.plot()->graph(g)->dataCount());
    return n;
}

// A bench on the virtual line with its port open, and a window of the test's as the parent
// of the dialogs.
struct LineRig : BenchOnLine {
    LineRig() : BenchOnLine({"1:W247"})
    {
        bench->ensurePortOpen(false);
        owner.show();
    }
    QWidget owner;
};

} // namespace

class TestRecordUi : public QObject {
    Q_OBJECT
private slots:
    void recordStartsWritesAndStops()
    {
        LineRig rig;
        QTemporaryDir dir;
        Recorder recorder(rig.bench->line(), rig.messages);
        QSignalSpy changed(&recorder, &Recorder::recordingChanged);
        recorder.start(&rig.owner, heading());
        // The dialog offers the module's name and time.
        QFileDialog* d = nullptr;
        QTRY_VERIFY((d = rig.owner.findChild<QFileDialog*>()) && d->isVisible());
        QVERIFY(d->selectedFiles().value(0).contains(QRegularExpression("W247_001_\\d{8}-\\d{6}\\.csv$")));
        // A name without a suffix gets ".csv".
        QVERIFY(answerFileDialog(&rig.owner, dir.filePath("rec")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toBool(), true);
        QVERIFY(recorder.recording());
        const QString path = dir.filePath("rec.csv");
        QCOMPARE(recorder.file().path(), path);

        const QDateTime t = QDateTime::currentDateTime();
        recorder.poll({t, view(220.01, 2.5), false});
        recorder.poll({t.addMSecs(200), TickView{}, false});
        recorder.command({t.addMSecs(300), "电量清零", "\x01\x10", "\x01\x10", "01 10", "2", "220", "5"});
        QCOMPARE(dataRows(path), 2);
        recorder.stop();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].toBool(), false);
        recorder.poll({t.addMSecs(400), view(220.02, 2.5), false});
        QCOMPARE(dataRows(path), 2);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A window's record and trend: the record on once a file records, off when it ends; one
    // trend window, brought to the front when asked again; views reach whichever is on, the
    // check's points only from a view it judged; closing the window ends both.
    void toolsOfAWindow()
    {
        LineRig rig;
        QTemporaryDir dir;
        ReadingTools tools(rig.bench->line(), rig.messages, &rig.owner, [] { return heading(); });
        QSignalSpy changed(&tools, &ReadingTools::recordingChanged);
        tools.viewShown(view(220, 2.5)); // nothing on: nothing kept
        tools.setRecording(true);
        QVERIFY(!tools.recording());
        QVERIFY(answerFileDialog(&rig.owner, dir.filePath("r.csv")));
        QVERIFY(tools.recording());
        QCOMPARE(changed.size(), 1);
        tools.viewShown(view(220.01, 2.5));
        tools.viewShown(judgedView(220.5));
        tools.commandShown({QDateTime::currentDateTime(), "电压零点调试", "\x01", "\x01", "01", "1", "220", "5"});
        const QList<QStringList> rows = rxtest::parseCsv(fileBytes(dir.filePath("r.csv")));
        QCOMPARE(dataRows(dir.filePath("r.csv")), 3);
        qsizetype titles = 0;
        while (titles < rows.size() && rows[titles].value(0) != "时间")
            ++titles;
        const qsizetype points = rows.value(titles).indexOf("电压线性点(%)");
        QVERIFY(points > 0);
        QCOMPARE(rows.value(titles + 1).value(points), QString());
        QCOMPARE(rows.value(titles + 2).value(points), QString("0")); // the combo's "0 "

        tools.openTrend();
        TrendWindow* trend = tools.trend();
        QVERIFY(trend && trend->isVisible());
        tools.openTrend();
        QCOMPARE(tools.trend(), trend);
        tools.viewShown(judgedView(220.02));
        QCOMPARE(trend->series().values(0).size(), std::size_t(1));
        QVERIFY(trend->plot->showsDeviations());
        QCOMPARE(dataRows(dir.filePath("r.csv")), 4);

        tools.setRecording(false);
        QVERIFY(!tools.recording());
        QCOMPARE(changed.last()[0].toBool(), false);
        trend->close();
        QTRY_VERIFY(!tools.trend());

        tools.setRecording(true);
        QVERIFY(answerFileDialog(&rig.owner, dir.filePath("r2.csv")));
        tools.openTrend();
        tools.windowClosed();
        QVERIFY(!tools.recording());
        QTRY_VERIFY(!tools.trend());
    }

    // Cancelling the dialog, and an existing file kept unless the technician says to replace it.
    void recordCancelledOrNotReplaced()
    {
        LineRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath("old.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        Recorder recorder(rig.bench->line(), rig.messages);
        QSignalSpy changed(&recorder, &Recorder::recordingChanged);
        recorder.start(&rig.owner, heading());
        QFileDialog* d = nullptr;
        QTRY_VERIFY((d = rig.owner.findChild<QFileDialog*>()) && d->isVisible());
        QTest::keyClick(d, Qt::Key_Escape);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toBool(), false);

        rig.messages.answers = {MessageBoxes::Answer::Cancel};
        recorder.start(&rig.owner, heading());
        QVERIFY(answerFileDialog(&rig.owner, path));
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].toBool(), false);
        QCOMPARE(rig.messages.texts(), QStringList{QString("文件 %1 已存在，要替换它吗？").arg(path)});
        QCOMPARE(fileBytes(path), QByteArray("kept"));

        rig.messages.answers = {MessageBoxes::Answer::Ok};
        recorder.start(&rig.owner, heading());
        QVERIFY(answerFileDialog(&rig.owner, path));
        QTRY_COMPARE(changed.size(), 3);
        QCOMPARE(changed[2][0].toBool(), true);
        QVERIFY(fileBytes(path).startsWith("\xEF\xBB\xBF# RX-M Bench"));
    }

    // The folder of the record goes: the record stops, polling goes on, and the message says why
    // once no job holds the line, while another window keeps polling.
    void writeErrorStopsTheRecord()
    {
        LineRig rig;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        Recorder recorder(rig.bench->line(), rig.messages);
        QSignalSpy changed(&recorder, &Recorder::recordingChanged);
        recorder.start(&rig.owner, heading());
        QVERIFY(answerFileDialog(&rig.owner, dir.filePath("sub/r.csv")));
        QVERIFY(recorder.recording());
        Poller poller(rig.bench->line(), 1);
        QList<bool> polledWhileUp;
        rxtest::holdBoxesWhilePolling(rig.messages, poller, &polledWhileUp);
        recorder.poll({QDateTime::currentDateTime(), view(220, 2.5), false});
#ifdef Q_OS_WIN
        QSKIP("Windows removes no file that is open");
#endif
        QVERIFY(QDir(dir.filePath("sub")).removeRecursively());
        recorder.poll({QDateTime::currentDateTime(), view(220, 2.5), false});
        QVERIFY(!recorder.recording());
        QCOMPARE(changed.last()[0].toBool(), false);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].title, QString("记录"));
        QCOMPARE(
            rig.messages.shown[0].text,
            QString("记录文件 %1 无法写入：文件已被删除。记录已停止，读数照常刷新。").arg(dir.filePath("sub/r.csv")));
        QCOMPARE(polledWhileUp, QList<bool>{true});
    }

    // The series the views make, what the plot holds of them, and the deviation view while the
    // check is on.
    void trendSeriesAndPlot()
    {
        LineRig rig;
        TrendWindow w(rig.bench->line(), rig.messages, "趋势", "W247_001", kReadings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        w.add(t0, view(220.01, 2.5001), false);
        w.add(t0.addMSecs(100), TickView{}, false);
        w.add(t0.addMSecs(200), view(220.03, 2.5003), false);
        const Series& voltage = w.series().values(0);
        QCOMPARE(voltage.size(), std::size_t(2));
        QCOMPARE(voltage.points()[0], (SeriesPoint{1'700'000'000.0, 220.01}));
        QCOMPARE(voltage.points()[1], (SeriesPoint{1'700'000'000.2, 220.03}));
        QCOMPARE(w.series().values(1).points()[1].v, 2.5003);
        // Only the first reading is picked at first; its two points are plotted.
        QCOMPARE(w.picked(), (std::vector<bool>{true, false}));
        QCOMPARE(plottedPoints(*w.plot) >= 2, true);
        QVERIFY(!w.plot->showsDeviations());

        w.add(t0.addMSecs(300), judgedView(220.2), true);
        QVERIFY(w.plot->showsDeviations());
        {
            // The deviations stand under the values, each rect with its axes and their labels
            // clear of the other's, every axis naming its unit.
            QCustomPlot* plot = w.plot->plot();
            plot->replot();
            const QList<QCPAxisRect*> rects = plot->axisRects();
            QCOMPARE(rects.size(), 2);
            QVERIFY(!rects[0]->outerRect().intersects(rects[1]->outerRect()));
            QVERIFY(rects[0]->outerRect().bottom() < rects[1]->outerRect().top());
            for (QCPAxisRect* r : rects)
                for (QCPAxis* a : {r->axis(QCPAxis::atLeft), r->axis(QCPAxis::atBottom)})
                    QVERIFY2(!a->label().isEmpty(), qPrintable(a->label()));
            QCOMPARE(rects[0]->axis(QCPAxis::atLeft)->label(), QString("读数（V）"));
            QVERIFY(rects[1]->axis(QCPAxis::atLeft)->label().contains("%"));
        }
        QCOMPARE(w.series().deviations(0).points()[0].t, 1'700'000'000.3);
        QVERIFY(std::abs(w.series().deviations(0).points()[0].v - 50) < 1e-9);
        w.add(t0.addMSecs(400), view(220.0, 2.5), false);
        QVERIFY(!w.plot->showsDeviations());
    }

    // Picks by keyboard, the span, pause and resume, the read-out under the cursor, the picture.
    void trendControls()
    {
        LineRig rig;
        QTemporaryDir dir;
        TrendWindow w(rig.bench->line(), rig.messages, "趋势", "W247_001", kReadings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-20);
        for (int k = 0; k < 100; ++k)
            w.add(t0.addMSecs(100 * k), view(220 + (k % 5) * 0.01, 2.5), false);

        w.lstReadings->setFocus();
        w.lstReadings->setCurrentRow(1);
        QTest::keyClick(w.lstReadings, Qt::Key_Space);
        QCOMPARE(w.picked(), (std::vector<bool>{true, true}));

        QCOMPARE(w.cboSpan->count(), 4);
        QCOMPARE(w.cboSpan->itemText(0), QString("1 分钟"));
        QCOMPARE(w.cboSpan->itemText(3), QString("60 分钟"));
        w.cboSpan->setFocus();
        QTest::keyClick(w.cboSpan, Qt::Key_Down);
        QCOMPARE(w.series().spanSeconds(), 1800);

        click(w.cmdPause);
        QCOMPARE(w.cmdPause->text(), QString("继续"));
        const std::size_t frozen = plottedPoints(*w.plot);
        const double frozenAt = newestPlotted(*w.plot, 0);
        QCOMPARE(frozenAt, w.series().values(0).points().back().t);
        const int drawings = w.plot->fullDrawings() + w.plot->newestDrawings();
        for (int k = 100; k < 150; ++k)
            w.add(t0.addMSecs(100 * k), view(k == 149 ? 260 : 220, 2.6), false);
        QCOMPARE(w.plot->fullDrawings() + w.plot->newestDrawings(), drawings);
        QCOMPARE(plottedPoints(*w.plot), frozen);
        QCOMPARE(w.series().values(0).points().back().v, 260.0);
        click(w.cmdPause);
        QCOMPARE(w.cmdPause->text(), QString("暂停"));
        QCOMPARE(newestPlotted(*w.plot, 0), w.series().values(0).points().back().t);
        QVERIFY(newestPlotted(*w.plot, 0) > frozenAt);

        // The cursor on the last voltage point reads its time and value.
        QCustomPlot* p = w.plot->plot();
        const SeriesPoint last = w.series().values(0).points().back();
        const QPoint at(int(p->xAxis->coordToPixel(last.t)), int(p->yAxis->coordToPixel(last.v)));
        QTest::mouseMove(p, at);
        const QString time =
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(last.t * 1000))).toString("HH:mm:ss.zzz");
        QTRY_COMPARE(w.labCursor->text(), QString("%1  A相电压 260").arg(time));
        QTest::mouseMove(p, QPoint(1, 1));
        QTRY_COMPARE(w.labCursor->text(), QString());

        // A point that came within half a second of the last drawing waits to be drawn; the
        // picture saved holds it.
        w.add(t0.addMSecs(100 * 150), view(221, 2.6), false);
        QVERIFY(newestPlotted(*w.plot, 0) < w.series().values(0).points().back().t);
        click(w.cmdSave);
        QVERIFY(answerFileDialog(&w, dir.filePath("trend")));
        QCOMPARE(newestPlotted(*w.plot, 0), w.series().values(0).points().back().t);
        QImage picture(dir.filePath("trend.png"));
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), p->size());
    }

    // Two hours of 10 polls a second, paused and drawn, over the longest span; then ten minutes
    // drawn poll by poll over the shortest: neither the series nor the plot holds more than the
    // span's columns.
    void trendMemoryBounded()
    {
        LineRig rig;
        TrendWindow w(rig.bench->line(), rig.messages, "趋势", "W247_001", kReadings);
        w.resize(800, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.lstReadings->item(1)->setCheckState(Qt::Checked);
        w.cboSpan->setCurrentIndex(3);
        QTRY_COMPARE(w.series().columns(), w.plot->columns());
        const std::size_t columns = std::size_t(w.series().columns());
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-3 * 3600);
        click(w.cmdPause);
        for (int k = 0; k < 72000; ++k)
            w.add(t0.addMSecs(100 * k), judgedView(220 + std::sin(k * 0.3) * 0.3), true);
        click(w.cmdPause);
        const std::size_t perColumn = std::size_t(3600.0 / columns * 10) + 2;
        const std::size_t bound = 2 * kReadings.size() * (2 * (columns + 1) + perColumn);
        QVERIFY2(w.series().pointCount() <= bound, qPrintable(QString::number(w.series().pointCount())));
        QVERIFY2(plottedPoints(*w.plot) <= bound + 4 * kReadings.size(),
                 qPrintable(QString::number(plottedPoints(*w.plot))));

        w.cboSpan->setCurrentIndex(0);
        const QDateTime t1 = t0.addMSecs(7200 * 1000);
        const int drawn = w.plot->fullDrawings() + w.plot->newestDrawings();
        for (int k = 0; k < 6000; ++k)
            w.add(t1.addMSecs(100 * k), judgedView(220 + std::sin(k * 0.3) * 0.3), true);
        QVERIFY(w.plot->newestDrawings() >= w.plot->fullDrawings());
        // At most twice a second of readings, however fast they come.
        const int drawings = w.plot->fullDrawings() + w.plot->newestDrawings() - drawn;
        QVERIFY2(drawings >= 600 && drawings <= 2 * 600 + 2, qPrintable(QString::number(drawings)));
        QVERIFY2(plottedPoints(*w.plot) <= 2 * kReadings.size() * (600 + 12),
                 qPrintable(QString::number(plottedPoints(*w.plot))));
    }
};

QTEST_MAIN(TestRecordUi)
#include "tst_recordui.moc"
