// A bench's side of a run, in a process of its own so a test can kill it mid-way: begins the
// test's sample run in the store given, writes its points one by one (saying so on standard
// output after each has been committed) and finishes it.
// With a server's URI, the bench also sends its runs there.
//   rxresults_writer STORE POINTS DELAY_MS [SERVER]
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "results/results.h"
#include "resultstest.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5)
        return 2;
    rx::results::ResultsConfig config;
    config.benchName = QStringLiteral("W1");
    config.localPath = args[1];
    if (args.size() == 5)
        config.server = rx::results::parseServerUri(args[4], nullptr);
    rx::results::Results results(config);
    const rx::calrun::Run sample = rxtest::sampleRun({}, config.benchName, args[2].toInt());
    rx::calrun::Run run = sample;
    run.points.clear();
    run.calibrations.clear();
    run.finished = false;
    QString why;
    if (!results.beginRun(run, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("begun %s\n", qPrintable(run.certificateNumber));
    std::fflush(stdout);

    QTimer timer;
    timer.setInterval(args[3].toInt());
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (run.finished) {
            if (results.waiting() == 0)
                QCoreApplication::exit(0);
            return;
        }
        if (run.points.size() == sample.points.size()) {
            run.finished = true;
            if (!results.finish(run, &why)) {
                QCoreApplication::exit(1);
                return;
            }
            // With a server, the bench ends once the server has its run.
            if (!config.server || results.waiting() == 0)
                QCoreApplication::exit(0);
            return;
        }
        run.points.push_back(sample.points[run.points.size()]);
        if (!results.point(run, int(run.points.size()) - 1, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            QCoreApplication::exit(1);
            return;
        }
        std::printf("point %d\n", int(run.points.size()) - 1);
        std::fflush(stdout);
    });
    timer.start();
    return app.exec();
}
