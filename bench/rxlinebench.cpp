// rxlinebench: how the bench's line behaves against a virtual module line served by a thread
// of its own on a pseudo-terminal, paced at 9600 baud.
//
//   reply delay    from the virtual line writing a reply's last byte to the reply being handed
//                  to the caller (median, 99th percentile)
//   CPU            the bench thread's CPU time per exchange and while it waits out a silent
//                  0.5 s time limit, with its wake-ups (context switches)
//   scan           wall time per silent and per answering address of a real scan window;
//                  with --fast the fast scan of the whole range 0..255 instead: its wall
//                  time and the rows it found (the demonstration line's 8), and how many
//                  addresses its second pass asked again; --slow MS makes the module at
//                  address 4 answer MS late (use it with --windows none)
//   polling        each test window polling its module for --seconds (30): the bench
//                  thread's CPU and wake-ups per second and per poll, then the same for every
//                  thread of the process but the virtual line's (the raster engine's workers
//                  among them), and the achieved polling period against the one set;
//                  --windows W247,W847 picks the windows by model code (all eight by default,
//                  none for no polling); with --unpainted a window is hidden, leaving out the
//                  cost of painting
//   monitor        with --monitor the traffic monitor is open (from the main window's menu)
//                  while the windows poll, listing every line; at the end the ring is filled
//                  past its 100 000 lines and the resident memory it takes is printed
//
// The virtual line paces its replies at 9600 baud, each byte in its own character time, as
// the worst case; --fifo N hands them on N at a time, as a UART's receive FIFO or a USB
// adapter does.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "app/bench.h"
#include "app/frmComm.h"
#include "benchrig.h"
#include "link/frames.h"
#include "link/line.h"
#include "monitor/frmMonitor.h"
#include "sim/demo.h"
#include "sim/linethread.h"
#include "sim/virtualline.h"
#include "testwin/testframe.h"

using namespace rx;
using namespace rxbenchtool;

namespace {

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    offscreenUnlessSet();
    QApplication app(argc, argv);
    int pollSeconds = 30;
    int fifo = 1;
    bool fast = false;
    int slowMs = 0;
    bool unpainted = false;
    bool withMonitor = false;
    QStringList chosen; // empty: every window
    rx::CommandLine commandLine(
        QStringLiteral("How the bench's line behaves against the virtual demonstration line, paced at 9600 baud."));
    addSeconds(commandLine, QStringLiteral("How long each window polls (30)."), 1, &pollSeconds);
    commandLine.number({QStringLiteral("fifo")}, QStringLiteral("N"),
                       QStringLiteral("Reply bytes reach the line N at a time (1)."), 1, &fifo);
    commandLine.flag({QStringLiteral("fast")},
                     QStringLiteral("Time the fast scan of 0..255 in place of the normal one."),
                     [&fast] { fast = true; });
    commandLine.number({QStringLiteral("slow")}, QStringLiteral("MS"),
                       QStringLiteral("The module at address 4 answers MS late (0)."), 0, &slowMs);
    addWindows(commandLine, QStringLiteral("The windows that poll, by model code (all eight; none for no polling)."),
               &chosen, rxbenchtool::kDemoModels + QStringList{QStringLiteral("none")});
    commandLine.flag({QStringLiteral("unpainted")}, QStringLiteral("Hide each window: leave out the cost of painting."),
                     [&unpainted] { unpainted = true; });
    commandLine.flag({QStringLiteral("monitor")},
                     QStringLiteral("Keep the traffic monitor open while the windows poll."),
                     [&withMonitor] { withMonitor = true; });
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;

    std::atomic<qint64> lastByteNs{0};
    // Polls seen by the virtual line, by module address.
    std::array<std::atomic<int>, 256> polls{};
    sim::LineThread simLine;
    const bool started = startPacedDemo(simLine, fifo, "rxlinebench", [&](sim::VirtualLine& line) {
        line.module(4)->faults.lateMs = slowMs;
        QObject::connect(
            &line, &sim::VirtualLine::replySent, &line, [&](const QByteArray&, qint64 ns) { lastByteNs = ns; },
            Qt::DirectConnection);
        QObject::connect(
            &line, &sim::VirtualLine::requestReceived, &line,
            [&](const QByteArray& f) {
                if (f.size() == 8 && f[1] == 0x03 && (f[3] == 0x10 || f[3] == 0x00))
                    ++polls[std::uint8_t(f[0])];
            },
            Qt::DirectConnection);
    });
    if (!started)
        return 1;
    std::atomic<long> simTid{0};
    simLine.post([&](sim::VirtualLine&) { simTid = long(::syscall(SYS_gettid)); });

    {
        BenchOnDevice rig(simLine.slavePath());
        if (!rig.open("rxlinebench"))
            return 1;
        Bench& bench = *rig.bench;
        Line& line = bench.line();
        QTextStream out(stdout);

        // Reply delay and CPU per exchange.
        std::vector<double> delaysMs;
        qint64 takenNs = 0;
        QObject::connect(&line, &Line::replyTaken, [&](const QByteArray&, qint64, qint64 t) { takenNs = t; });
        constexpr int kExchanges = 300;
        const Usage before = threadUsage();
        for (int n = 0; n < kExchanges; ++n) {
            bool done = false;
            line.post(nullptr, nullptr, [&] {
                line.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)), [&](const QByteArray& r) {
                    if (r.size() == 11)
                        delaysMs.push_back((takenNs - lastByteNs.load()) / 1e6);
                    done = true;
                });
            });
            runUntil([&] { return done; });
        }
        const Usage after = threadUsage();
        out << "reply delay, last byte written to reply handed over (" << delaysMs.size() << " exchanges): median "
            << QString::number(percentile(delaysMs, 0.5), 'f', 3) << " ms, 99th percentile "
            << QString::number(percentile(delaysMs, 0.99), 'f', 3) << " ms\n";
        out << "bench CPU per exchange: "
            << QString::number((after.cpuSeconds - before.cpuSeconds) / kExchanges * 1e3, 'f', 3)
            << " ms (wake-ups per exchange: " << double(after.wakeups - before.wakeups) / kExchanges << ")\n";

        // A silent 0.5 s wait.
        {
            bool done = false;
            const Usage b = threadUsage();
            QElapsedTimer t;
            t.start();
            line.post(nullptr, nullptr, [&] {
                line.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(99)),
                              [&](const QByteArray&) { done = true; });
            });
            runUntil([&] { return done; });
            const Usage a = threadUsage();
            out << "silent wait of " << t.elapsed() << " ms: bench CPU "
                << QString::number((a.cpuSeconds - b.cpuSeconds) * 1e3, 'f', 3) << " ms ("
                << QString::number((a.cpuSeconds - b.cpuSeconds) / (t.elapsed() / 1e3) * 100, 'f', 3)
                << " % of one core), wake-ups " << (a.wakeups - b.wakeups) << "\n";
        }
        out.flush();

        // A real scan: silent addresses, then answering ones.
        auto scan = [&](int first, int last, bool fastScan) {
            bench.showSearch();
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmSearch") && w->isVisible())
                    dialog = w;
            dialog->findChild<QLineEdit*>("Text2")->setText(QString::number(first));
            dialog->findChild<QLineEdit*>("Text1")->setText(QString::number(last));
            dialog->findChild<QCheckBox*>("CheFast")->setChecked(fastScan);
            QElapsedTimer t;
            t.start();
            dialog->findChild<QPushButton*>("OK")->click();
            auto scanning = [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("frmSearching") && w->isVisible())
                        return true;
                return false;
            };
            runUntil([&] { return !scanning(); });
            return t.elapsed() / double(last - first + 1);
        };
        if (fast) {
            int probes = 0;
            const auto counter = QObject::connect(&line, &Line::frameSent, [&](const QByteArray& f) {
                probes += f.size() == 8 && f[1] == 0x03 && f[3] == 0x20;
            });
            const double perAddress = scan(0, 255, true);
            QObject::disconnect(counter);
            out << "fast scan of 0..255 at 9600 baud: " << QString::number(perAddress * 256 / 1000, 'f', 2) << " s ("
                << QString::number(perAddress, 'f', 1) << " ms per address), " << bench.main()->LV->topLevelItemCount()
                << " rows, " << probes - 256 << " addresses asked again"
                << (slowMs ? QStringLiteral(" (address 4 answers %1 ms late)").arg(slowMs) : QString()) << "\n";
        } else {
            const double silent = scan(100, 119, false);
            const double answering = scan(1, 8, false);
            out << "scan: " << QString::number(silent, 'f', 1) << " ms per silent address, "
                << QString::number(answering, 'f', 1) << " ms per answering address (tick 100 ms)\n";
        }
        out.flush();

        // The traffic monitor open while the windows poll.
        monitor::frmMonitor* traffic = nullptr;
        if (withMonitor) {
            bench.main()->mnuTraffic->trigger();
            traffic = qobject_cast<monitor::frmMonitor*>(bench.monitor());
            out << "traffic monitor open\n";
        }

        // Each window polling its module of the demonstration line.
        struct Target {
            const char* model;
            int address;
        };
        const std::vector<Target> all{{"W247", 1}, {"W647", 2}, {"W847", 3}, {"W947", 4},
                                      {"L247", 5}, {"Q657", 6}, {"N247", 7}, {"D905", 8}};
        for (const Target& target : all) {
            if (!chosen.isEmpty() && !chosen.contains(QLatin1String(target.model)))
                continue;
            TestWindow* w = bench.registry().open(bench, QString::fromLatin1(target.model), target.address);
            if (!w) {
                out << target.model << ": no window\n";
                continue;
            }
            // --unpainted keeps the window's controls but hides it, which leaves out the cost
            // of painting the readings and shows what the line and the window logic cost alone.
            if (unpainted)
                w->hide();
            QElapsedTimer warm;
            warm.start();
            runUntil([&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                return warm.elapsed() > 2000;
            });
            const int periodMs = w->identity().pollingMs;
            const int pollsBefore = polls[std::size_t(target.address)];
            const Usage b = threadUsage();
            const Usage pb = processUsage(simTid);
            QElapsedTimer t;
            t.start();
            bool over = false;
            QTimer::singleShot(pollSeconds * 1000, [&] { over = true; });
            runUntil([&] { return over; });
            const Usage a = threadUsage();
            const Usage pa = processUsage(simTid);
            const double seconds = t.elapsed() / 1e3;
            const int n = polls[std::size_t(target.address)] - pollsBefore;
            const double period = seconds * 1e3 / std::max(1, n);
            out << w->objectName() << " (" << target.model << ") polling for " << QString::number(seconds, 'f', 1)
                << " s: " << n << " polls, period " << QString::number(period, 'f', 1) << " ms (set " << periodMs
                << " ms, " << QString::number((period - periodMs) / periodMs * 100, 'f', 2) << " %), bench CPU "
                << QString::number((a.cpuSeconds - b.cpuSeconds) / seconds * 100, 'f', 3) << " % of one core, "
                << QString::number((a.wakeups - b.wakeups) / seconds, 'f', 1) << " wake-ups per second ("
                << QString::number(double(a.wakeups - b.wakeups) / std::max(1, n), 'f', 1)
                << " per poll); with its other threads "
                << QString::number((pa.cpuSeconds - pb.cpuSeconds) / seconds * 100, 'f', 3) << " %, "
                << QString::number((pa.wakeups - pb.wakeups) / seconds, 'f', 1) << " wake-ups per second\n";
            out.flush();
            w->close();
        }
        if (traffic) {
            // The ring filled past its size with lines like a poll's, through the list.
            const double before = residentMiB();
            const std::size_t held = traffic->capture().size();
            ExchangeRecord r;
            r.who = QStringLiteral("DiagnostMN24");
            r.frame = pollFrame(7, 1);
            r.frameHasCrc = true;
            r.threshold = 7;
            r.timeLimitMs = 300;
            r.reply = withCrc(QByteArray::fromHex("01030213 88"));
            r.outcome = ReplyOutcome::Complete;
            for (int i = 0; i < monitor::Capture::kLines; ++i) {
                r.sentNs = monotonicNs();
                r.lastSentNs = r.sentNs + 8'000'000;
                r.lastReceivedNs = r.takenNs = r.lastSentNs + 10'000'000;
                traffic->capture().started(r);
                traffic->capture().ended(r);
                if (i % 1000 == 0)
                    QCoreApplication::processEvents();
            }
            traffic->capture().publish();
            QCoreApplication::processEvents();
            out << "traffic monitor: " << held << " lines held after polling; ring filled to "
                << traffic->capture().size() << " lines (" << traffic->model().rowCount() << " listed): resident "
                << QString::number(before, 'f', 1) << " -> " << QString::number(residentMiB(), 'f', 1) << " MiB\n";
        }
        bench.port().close();
    }
    return 0;
}
