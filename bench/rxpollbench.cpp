// rxpollbench: what polling windows cost, beside mbpoll polling the same registers.
//
// For 1, 4 and 8 test windows (--counts), each polling its module of the paced demonstration
// line at its own period, without and then with the traffic monitor open and every window
// recording its readings and showing its trend: the bench's CPU per window (every thread of
// the process but the virtual lines'), its wake-ups per second, and its resident memory once
// the windows poll and after --seconds (120). In the same run mbpoll (Debian's package) polls
// the first window's registers of a module of another paced virtual line at the same period:
// its CPU and wake-ups are printed beside the bench's. Each figure is the median of --runs
// (3) runs, each in a process of its own.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "app/bench.h"
#include "app/frmComm.h"
#include "benchrig.h"
#include "recordui/windowtools.h"
#include "sim/linethread.h"
#include "testsupport.h"
#include "testwin/testwindow.h"

using namespace rx;
using namespace rxbenchtool;

namespace {

// What one run measured.
struct Figures {
    // The bench process's CPU, less the virtual lines' threads, divided by the number of windows.
    double cpuPerWindow = 0; // % of one core
    // For the whole process, not per window, so it is expected to grow with the number of windows.
    double wakeupsPerSecond = 0;
    // Read once the windows have settled and mbpoll has had a second to open its port, so start-up
    // allocations are not counted as growth.
    double rssStart = 0; // MiB
    double rssEnd = 0;
    double mbpollCpu = -1; // % of one core; -1: mbpoll did not run
    // Stays 0 when mbpoll did not run; cpu's -1 is what tells the two cases apart.
    double mbpollWakeups = 0;
};

// Takes the vector by value because it sorts it. An even count gives the upper of the two middle
// values: of 4 runs, the third smallest. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The kernel's thread id, which names the thread's folder under /proc/self/task; that is how
// taskUsage finds it.
long threadId() { return long(::syscall(SYS_gettid)); }

// The id of the thread a virtual line serves in.
long lineThreadId(sim::LineThread& thread)
{
    // The posted function writes here from the line's thread, so this function must not return
    // before the value has arrived. 0 can mark "not yet" because no thread has the id 0.
    std::atomic<long> tid{0};
    thread.post([&](sim::VirtualLine&) { tid = threadId(); });
    while (tid == 0)
        QThread::msleep(1);
    return tid;
}

// One run in this process: 'windows' windows, with or without the tools, for 'seconds'.
int runOnce(int windows, bool tools, bool monitorOnly, int seconds, int fifo)
{
    // Declared outside the block below, so the lines outlive the bench that has one of them open.
    // mbpoll gets a line of its own, which keeps its requests from mixing with the bench's on one
    // port.
    sim::LineThread benchLine, mbpollLine;
    if (!startPacedDemo(benchLine, fifo, "rxpollbench") || !startPacedDemo(mbpollLine, fifo, "rxpollbench"))
        return 1;
    // Both ids are needed to take the simulated modules' work out of the process's figures;
    // otherwise the pacing threads would count as the bench's cost.
    const long benchLineTid = lineThreadId(benchLine);
    const long mbpollLineTid = lineThreadId(mbpollLine);
    QTemporaryDir scratch;
    Figures f;
    {
        BenchOnDevice rig(benchLine.slavePath());
        Bench& bench = *rig.bench;
        // Must come before the windows open: the loop below looks up the record and trend tools in
        // each window.
        if (tools)
            bench.addReadingTools();
        if (!rig.open("rxpollbench"))
            return 1;
        if (tools || monitorOnly)
            bench.main()->mnuTraffic->trigger();
        // Has at least one entry after the loop, as --once takes no number below 1; front() below
        // relies on that.
        std::vector<TestWindow*> opened;
        // The demonstration line's modules, the first at address 1.
        for (int i = 0; i < windows && i < int(kDemoModels.size()); ++i) {
            // Index and address go together: kDemoModels[0], W247, is at address 1 and
            // kDemoModels[7], D905, at address 8.
            const QString& model = kDemoModels[i];
            TestWindow* w = bench.registry().open(bench, model, i + 1);
            if (!w) {
                std::fprintf(stderr, "rxpollbench: no window for %s\n", qPrintable(model));
                return 1;
            }
            opened.push_back(w);
            if (!tools)
                continue;
            // Starting a record asks for a file, so the dialog is answered next, before the trend
            // tool is triggered. The CSV files go to the temporary folder, which is deleted when
            // the run ends.
            w->tool(QLatin1String(record::kRecordTool))->trigger();
            const QString file = scratch.filePath(model + QStringLiteral(".csv"));
            if (!rxtest::answerFileDialog(w, file)) {
                std::fprintf(stderr, "rxpollbench: the record of %s did not start\n", qPrintable(model));
                return 1;
            }
            w->tool(QLatin1String(record::kTrendTool))->trigger();
        }
        // Waits inside the event loop, so the windows go on polling and painting; a plain sleep
        // would stop them. Between events the thread blocks, so the waiting itself adds next to no
        // CPU time.
        auto wait = [](int ms) {
            bool over = false;
            QTimer::singleShot(ms, [&] { over = true; });
            runUntil([&] { return over; });
        };
        wait(3000); // the windows settle

        // mbpoll on the other line: the first window's registers at its period.
        const TestWindow& first = *opened.front();
        const WindowDescription& d = first.description();
        QProcess mbpoll;
        // Without this QProcess would read mbpoll's output into this process, and that reading and
        // buffering would show up in the bench's own CPU and memory.
        mbpoll.setStandardOutputFile(QProcess::nullDevice());
        mbpoll.setStandardErrorFile(QProcess::nullDevice());
        const QString program = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        if (!program.isEmpty()) {
            // -0 makes mbpoll count registers from 0, to match pollRegister. The period is held to
            // at least 10 ms: a window set to 5 ms would be matched by mbpoll at 10.
            mbpoll.start(program, {QStringLiteral("-m"),
                                   QStringLiteral("rtu"),
                                   QStringLiteral("-b"),
                                   QStringLiteral("9600"),
                                   QStringLiteral("-P"),
                                   QStringLiteral("none"),
                                   QStringLiteral("-a"),
                                   QString::number(first.address()),
                                   QStringLiteral("-t"),
                                   QStringLiteral("4"),
                                   QStringLiteral("-0"),
                                   QStringLiteral("-r"),
                                   QString::number(d.pollRegister),
                                   QStringLiteral("-c"),
                                   QString::number(d.registers),
                                   QStringLiteral("-l"),
                                   QString::number(std::max(10, first.identity().pollingMs)),
                                   QStringLiteral("-o"),
                                   QStringLiteral("0.3"),
                                   mbpollLine.slavePath()});
            // Not fatal: the run goes on and the mbpoll figures keep their defaults.
            if (!mbpoll.waitForStarted(3000))
                std::fprintf(stderr, "rxpollbench: mbpoll did not start\n");
        } else {
            std::fprintf(stderr, "rxpollbench: no mbpoll (scripts/deps.sh installs it)\n");
        }
        // Without a running mbpoll the id is 0 and the folder does not exist; procUsage then
        // returns zeros, which are not used.
        const QByteArray mbpollDir = "/proc/" + QByteArray::number(mbpoll.processId());
        wait(1000); // mbpoll opens its port

        f.rssStart = residentMiB();
        // Counts threads that end during the measurement too. mbpoll is a separate process and is
        // not part of this sum.
        const Usage before = processUsage({benchLineTid, mbpollLineTid});
        const Usage mbBefore = procUsage(mbpollDir);
        QElapsedTimer t;
        t.start();
        wait(seconds * 1000);
        const Usage after = processUsage({benchLineTid, mbpollLineTid});
        const Usage mbAfter = procUsage(mbpollDir);
        // The time that really passed, not the time asked for, since the timer may fire late.
        const double elapsed = t.elapsed() / 1e3;
        f.rssEnd = residentMiB();
        // With 4 windows, 0.6 s of CPU in 120 s gives 0.6 / 120 * 100 / 4 = 0.125 % a window.
        f.cpuPerWindow = (after.cpuSeconds - before.cpuSeconds) / elapsed * 100 / windows;
        f.wakeupsPerSecond = (after.wakeups - before.wakeups) / elapsed;
        // An mbpoll that ended early has no usable closing figures, so it is reported as not run.
        // It is stopped after the last reading, because its /proc folder goes with it.
        if (mbpoll.state() == QProcess::Running) {
            f.mbpollCpu = (mbAfter.cpuSeconds - mbBefore.cpuSeconds) / elapsed * 100;
            f.mbpollWakeups = (mbAfter.wakeups - mbBefore.wakeups) / elapsed;
            mbpoll.terminate();
            mbpoll.waitForFinished(3000);
        }
        for (TestWindow* w : opened)
            w->close();
        bench.port().close();
    }
    // runChild reads this line back: the leading word, the order and the number of values must
    // match its sscanf format.
    std::printf("figures %.4f %.2f %.2f %.2f %.4f %.2f\n", f.cpuPerWindow, f.wakeupsPerSecond, f.rssStart, f.rssEnd,
                f.mbpollCpu, f.mbpollWakeups);
    return 0;
}

// Starts this program again for one run, so each run begins with fresh memory. Gives nothing when
// the child cannot start, exits with an error or prints no figures.
std::optional<Figures> runChild(const QString& self, const QStringList& args)
{
    QProcess child;
    // The child's complaints go straight to this program's stderr, while its stdout is kept for
    // parsing.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, args);
    // -1 waits without a time limit; the default of 30 s would cut off a normal run of 120 s.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    // Lines that do not yield all six numbers are passed over, so other output on stdout does no
    // harm.
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        Figures f;
        if (std::sscanf(line.constData(), "figures %lf %lf %lf %lf %lf %lf", &f.cpuPerWindow, &f.wakeupsPerSecond,
                        &f.rssStart, &f.rssEnd, &f.mbpollCpu, &f.mbpollWakeups)
            == 6)
            return f;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // Puts the choice in the environment, which the child processes inherit.
    offscreenUnlessSet();
    QApplication app(argc, argv);
    int seconds = 120;
    int runs = 3;
    int fifo = 1;
    // 0 means the whole program; a number of windows makes this process measure a single run.
    int once = 0;
    bool tools = false;
    bool monitorOnly = false;
    QList<int> counts{1, 4, 8};
    rx::CommandLine commandLine(
        QStringLiteral("What polling windows cost, without and with the monitor, record and trend, beside mbpoll."));
    addSeconds(commandLine, QStringLiteral("How long each run measures (120)."), 5, &seconds);
    commandLine.number({QStringLiteral("runs")}, QStringLiteral("N"),
                       QStringLiteral("Runs of each case; the median is printed (3)."), 1, &runs);
    commandLine.number({QStringLiteral("fifo")}, QStringLiteral("N"),
                       QStringLiteral("Reply bytes reach the line N at a time (1)."), 1, &fifo);
    commandLine.value(
        {QStringLiteral("counts")}, QStringLiteral("LIST"),
        QStringLiteral("Numbers of windows, apart by commas (1,4,8)."), [&counts](const QString& value, QString* why) {
            // A given list replaces the default: --counts 2 measures 2 windows alone.
            counts.clear();
            // Empty parts are kept by split and fail the conversion, so "1,,4" is refused, as is
            // "2,9" for going past the eight models.
            for (const QString& part : value.split(QLatin1Char(','))) {
                bool ok = false;
                const int n = part.toInt(&ok);
                if (!ok || n < 1 || n > int(kDemoModels.size())) {
                    *why = QStringLiteral("--counts takes numbers of windows from 1 to 8, not %1").arg(value);
                    return false;
                }
                counts << n;
            }
            return true;
        });
    // One run, in the process a run of the whole program starts.
    commandLine.number({QStringLiteral("once")}, QStringLiteral("WINDOWS"),
                       QStringLiteral("Measure one run of this many windows and print its figures."), 1, &once);
    commandLine.flag({QStringLiteral("tools")},
                     QStringLiteral("With --once: the monitor open, each window recording and showing its trend."),
                     [&tools] { tools = true; });
    commandLine.flag({QStringLiteral("monitor")},
                     QStringLiteral("With --once: the monitor open, no record and no trend."),
                     [&monitorOnly] { monitorOnly = true; });
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;
    // The child's way out, taken before the table heading is printed. --tools and --monitor have
    // an effect here alone.
    if (once)
        return runOnce(once, tools, monitorOnly, seconds, fifo);

    QTextStream out(stdout);
    out << "rxpollbench: " << seconds << " s a run, median of " << runs << " runs, paced at 9600 baud, replies " << fifo
        << " byte(s) at a time\n";
    // The rows below use the same field widths, negative ones aligned left; change both together.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("windows"), -8)
               .arg(QStringLiteral("tools"), -6)
               .arg(QStringLiteral("CPU/window %"), 13)
               .arg(QStringLiteral("wake-ups/s"), 11)
               .arg(QStringLiteral("RSS start -> end MiB"), 22)
               .arg(QStringLiteral("mbpoll CPU %"), 13)
               .arg(QStringLiteral("mbpoll wake-ups/s"), 18);
    out.flush();
    int failed = 0;
    for (int n : counts) {
        for (bool withTools : {false, true}) {
            // One entry per successful run in each; a failed run adds to none of them.
            std::vector<double> cpu, wake, rss0, rss1, mbCpu, mbWake;
            for (int r = 0; r < runs; ++r) {
                QStringList args{QStringLiteral("--once"), QString::number(n),       QStringLiteral("--seconds"),
                                 QString::number(seconds), QStringLiteral("--fifo"), QString::number(fifo)};
                if (withTools)
                    args << QStringLiteral("--tools");
                // Blocks until the child has ended, so runs follow one another and do not compete
                // for the CPU.
                const std::optional<Figures> f = runChild(QCoreApplication::applicationFilePath(), args);
                if (!f) {
                    ++failed;
                    continue;
                }
                cpu.push_back(f->cpuPerWindow);
                wake.push_back(f->wakeupsPerSecond);
                rss0.push_back(f->rssStart);
                rss1.push_back(f->rssEnd);
                mbCpu.push_back(f->mbpollCpu);
                mbWake.push_back(f->mbpollWakeups);
            }
            // A case whose runs all failed gets no row; the exit code still reports it.
            if (cpu.empty())
                continue;
            // Runs without mbpoll count as -1. Of three runs, -1, -1 and 0.2 give -1 and print a
            // dash, while -1, 0.2 and 0.3 give 0.2.
            const double mb = median(mbCpu);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                       .arg(n, -8)
                       .arg(withTools ? QStringLiteral("all") : QStringLiteral("none"), -6)
                       .arg(median(cpu), 13, 'f', 3)
                       .arg(median(wake), 11, 'f', 1)
                       .arg(QStringLiteral("%1 -> %2").arg(median(rss0), 0, 'f', 1).arg(median(rss1), 0, 'f', 1), 22)
                       .arg(mb < 0 ? QStringLiteral("-") : QString::number(mb, 'f', 3), 13)
                       .arg(mb < 0 ? QStringLiteral("-") : QString::number(median(mbWake), 'f', 1), 18);
            // Shows each row as soon as it is ready; with the defaults a row takes over six
            // minutes.
            out.flush();
        }
    }
    // One failed run is enough for exit code 1, even when its case still printed a median from the
    // others.
    return failed ? 1 : 0;
}
