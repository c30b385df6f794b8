// The results store's figures: how long the bench's own file takes to commit one point (the
// time a crash could lose), how long the history takes to show its first page and each further
// page of a long history, and the memory that paging keeps. With --server, the same point
// writes on the server and the forwarder's pace. A program to run by hand, not a test.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "../tests/results/resultstest.h"
#include "benchsupport.h"
#include "platform/commandline.h"
#include "results/history.h"
#include "results/results.h"
#include "results/store.h"

namespace {

// Times the store in stages and reduces each list of timings to a median, a 99th percentile and a
// maximum. One run is committed point by point to a fresh SQLite file, which is then filled with
// many runs for a history model to page through and filter. Given a server, the point writes are
// repeated there, and runs queued in a second local file are timed until they have drained to it.
struct Spread {
    double median, p99, max;
};

// Works on its own copy, so the sort leaves the caller's list in order. It needs at least one
// timing, because the indexes and back() need an element.
Spread spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // Picks elements without interpolating: 200 timings give ms[100] as the median and ms[198] as
    // p99. With 20 timings p99 lands on index 19, the maximum itself.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

// Writes a run point by point and gives each commit's time in ms.
std::vector<double> pointWrites(rx::results::Store& store, int points)
{
    rx::calrun::Run sample =
        rxtest::sampleRun(QStringLiteral("BENCH-20250101-%1").arg(points), QStringLiteral("BENCH"), points);
    // The copy keeps the sample's other fields but starts without points; the loop adds them back
    // one at a time, so each write sees a run that has just grown by point i.
    rx::calrun::Run run = sample;
    run.points.clear();
    QString why;
    store.beginRun(run, &why);
    std::vector<double> ms;
    for (int i = 0; i < points; ++i) {
        run.points.push_back(sample.points[size_t(i)]);
        // The clock starts after push_back, so growing the vector is not counted. A failed write
        // is reported, but its time still enters the list.
        QElapsedTimer t;
        t.start();
        if (!store.writePoint(run, i, &why))
            std::fprintf(stderr, "write: %s\n", qPrintable(why));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 20000;
    int points = 200;
    std::optional<rx::results::ServerTarget> target;
    rx::CommandLine commandLine(
        QStringLiteral("The results store's figures: point commits, history pages, forwarding."));
    commandLine.number({QStringLiteral("runs")}, QStringLiteral("N"), QStringLiteral("Runs in the history (20000)."), 1,
                       &runs);
    commandLine.number({QStringLiteral("points")}, QStringLiteral("N"),
                       QStringLiteral("Points written one by one (200)."), 1, &points);
    commandLine.value({QStringLiteral("server")}, QStringLiteral("URI"),
                      QStringLiteral("A PostgreSQL server to measure as well (libpq URI)."),
                      [&target](const QString& value, QString* why) {
                          target = rx::results::parseServerUri(value, why);
                          return target.has_value();
                      });
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;

    // Declared before the stores, so it is destroyed after them and the directory outlives the
    // files they use.
    QTemporaryDir dir;
    QString why;
    auto local = rx::results::Store::openLocal(dir.filePath(QStringLiteral("bench.sqlite")), &why);
    if (!local) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    Spread s = spread(pointWrites(*local, points));
    std::printf("point commit, SQLite (WAL, synchronous FULL), %d points: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                points, s.median, s.p99, s.max);

    QElapsedTimer t;
    t.start();
    rxtest::insertRuns(*local, runs, &why);
    std::printf("history of %d runs inserted in %.0f ms\n", runs, double(t.elapsed()));
    // Read after the inserts and before the model exists, so the growth printed later leaves out
    // what inserting took.
    const double before = rxbenchtool::residentMiB();
    rx::results::HistoryModel model;
    t.restart();
    model.setStore(local.get());
    std::printf("first page shown (count and %d rows) in %.2f ms\n", rx::results::HistoryModel::kPage,
                double(t.nsecsElapsed()) / 1e6);
    std::vector<double> pages;
    for (int i = 0; i < 20 && model.canFetchMore({}); ++i) {
        t.restart();
        model.fetchMore({});
        pages.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    s = spread(pages);
    std::printf("each further page, 20 of them: median %.2f ms, max %.2f ms; %d rows held, %.1f MiB more resident\n",
                s.median, s.max, model.rowCount(), rxbenchtool::residentMiB() - before);
    t.restart();
    model.setFilter(
        {QStringLiteral("W647"), rx::results::HistoryFilter::Outcome::Fail, {}, {}, QStringLiteral("tech")});
    std::printf("a filter of model, verdict and text over %d runs: %.2f ms (%d listed)\n", runs,
                double(t.nsecsElapsed()) / 1e6, model.total());

    if (target) {
        auto server = rx::results::Store::openServer(*target, &why);
        if (!server) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        s = spread(pointWrites(*server, points));
        std::printf("point commit, PostgreSQL, %d points: median %.2f ms, p99 %.2f ms, max %.2f ms\n", points, s.median,
                    s.p99, s.max);
        rx::results::ResultsConfig config;
        config.benchName = QStringLiteral("FWD");
        config.localPath = dir.filePath(QStringLiteral("forward.sqlite"));
        {
            // The block destroys this object before online opens the same file. It leaves 200 runs
            // of 8 points, 1600 points in all, for online to forward.
            rx::results::Results offline(config);
            for (int i = 0; i < 200; ++i) {
                rx::calrun::Run run = rxtest::sampleRun({}, {}, 8);
                offline.beginRun(run, &why);
                offline.finish(run, &why);
            }
        }
        config.server = target;
        config.retryMs = 100;
        // Restarted before online is built, so opening the file and reaching the server count in
        // the figure.
        t.restart();
        rx::results::Results online(config);
        // Both conditions are needed: a server that is already reachable may still have runs to
        // come.
        rxbenchtool::runUntil([&] { return online.serverReachable() && online.waiting() == 0; });
        std::printf("200 waiting runs of 8 points forwarded in %.0f ms\n", double(t.elapsed()));
    }
    return 0;
}
