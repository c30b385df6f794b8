// rxsharebench: how the eight test windows share the line when all of them are open at once,
// each on a module of its own: the demonstration line (one module of each model at addresses
// 1 to 8), served by a thread of its own on a pseudo-terminal and paced at 9600 baud.
//
//   rxsharebench [--seconds S] [--fifo N]
//
// After a warm-up of two seconds it counts, for --seconds (30), each window's polls as they go
// on the wire and prints the period it achieved against the one it set, and the largest gap
// between two of its polls; then what the line carried in all. At 9600 baud the eight windows
// ask for about 50 exchanges a second and the line carries about 39: every window should then
// get its turn once a round, none waiting much more than a round of the others.
#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/bench.h"
#include "benchrig.h"
#include "link/line.h"
#include "testwin/testframe.h"

using namespace rx;
using namespace rxbenchtool;

namespace {

constexpr qint64 kNsPerMs = 1'000'000;

struct Share {
    TestWindow* w = nullptr;
    QString model;
    int polls = 0;
    qint64 lastNs = 0;
    qint64 largestGapNs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    offscreenUnlessSet();
    // The offscreen platform's notes about window hints it ignores say nothing here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(RX_VERSION));
    int seconds = 30;
    int fifo = 1;
    rx::CommandLine commandLine(
        QStringLiteral("How the eight test windows, each on a module of its own, share the paced virtual line."));
    addSeconds(commandLine, QStringLiteral("Measure for S seconds (30)."), 1, &seconds);
    commandLine.number({QStringLiteral("fifo")}, QStringLiteral("N"),
                       QStringLiteral("Hand the replies on N bytes at a time, as a receive FIFO (1)."), 1, &fifo);
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;

    sim::LineThread simLine;
    if (!startPacedDemo(simLine, fifo, "rxsharebench"))
        return 1;

    QTextStream out(stdout);
    {
        BenchOnDevice rig(simLine.slavePath());
        if (!rig.open("rxsharebench"))
            return 1;
        Bench& bench = *rig.bench;
        Line& line = bench.line();

        // The demonstration line's modules, in address order.
        const QStringList models{"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"};
        std::vector<Share> shares;
        for (int i = 0; i < int(models.size()); ++i) {
            TestWindow* w = bench.registry().open(bench, models[i], i + 1);
            if (!w) {
                std::fprintf(stderr, "rxsharebench: no window for %s\n", qPrintable(models[i]));
                return 1;
            }
            shares.push_back({w, models[i]});
        }

        bool counting = false;
        qint64 exchanges = 0;
        QObject context;
        QObject::connect(&line, &Line::frameSent, &context, [&](const QByteArray& frame) {
            if (!counting)
                return;
            ++exchanges;
            if (frame.size() != 8 || frame[1] != 0x03)
                return;
            for (Share& s : shares) {
                if (s.w != line.jobOwner())
                    continue;
                const qint64 now = monotonicNs();
                if (s.lastNs)
                    s.largestGapNs = std::max(s.largestGapNs, now - s.lastNs);
                s.lastNs = now;
                ++s.polls;
            }
        });

        bool over = false;
        QTimer::singleShot(2000, &context, [&] { counting = true; });
        QTimer::singleShot(2000 + seconds * 1000, &context, [&] { over = true; });
        runUntil([&] { return over; });

        out << "rxsharebench: eight windows, each on its module of the demonstration line at 9600 baud, for " << seconds
            << " s\n";
        double asked = 0;
        for (const Share& s : shares) {
            const int set = s.w->identity().pollingMs;
            asked += 1000.0 / set;
            const double period = seconds * 1000.0 / std::max(1, s.polls);
            out << s.w->objectName() << " (" << s.model << ", " << rowText(s.w->address()) << "): " << s.polls
                << " polls, period " << QString::number(period, 'f', 1) << " ms (set " << set << " ms), largest gap "
                << QString::number(double(s.largestGapNs) / kNsPerMs, 'f', 0) << " ms\n";
        }
        out << "asked for " << QString::number(asked, 'f', 1) << " exchanges a second, the line carried "
            << QString::number(double(exchanges) / seconds, 'f', 1) << "\n";
        out.flush();
        for (const Share& s : shares)
            s.w->close();
        runUntil([&] { return line.idle(); });
        bench.port().close();
    }
    return 0;
}
