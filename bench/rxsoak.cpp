// rxsoak: the bench's line and its polling test windows against a virtual module line for a
// long run, with faults on the line at a steady rate. A program that prints figures, and
// fails (exit status 1, with a line saying why) when the bench misbehaves.
//
//   rxsoak [--minutes M | --seconds S] [--fault-every-ms N] [--switch-ms N] [--windows W247,...]
//
// The virtual line runs in a thread of its own on a pseudo-terminal, paced at 9600 baud, with
// a plain module for each window at addresses 1, 2, ... whose registers hold values distinct
// for each module. The bench opens the line under a stable name (a symbolic link that follows
// the line to each new pseudo-terminal, as /dev/serial/by-id names follow an adapter). Every
// test window is open at once (--windows picks them by model code), each on a module of its
// own. The selected row moves on to the next module every --switch-ms (5000), as an operator
// clicking through the module list; the windows must go on polling their own modules.
//
// Every --fault-every-ms (2000) the next fault in turn: silence, a late reply (within the time
// limit, or past it, so that it lands in a later exchange), truncation, extra bytes, a bad
// CRC, a burst of noise toward the bench, the device vanishing for two seconds and coming back
// on a new pseudo-terminal. A module fault lasts half the interval, at most one second, on
// every module.
//
// It fails when
//   - the bench sends a frame while an exchange is in flight (frameSent before replyTaken);
//   - a window polls another module than its own;
//   - a window shows, after any tick, anything else than its own decode makes of the polled
//     module's genuine reply (or of no reply, when the reply taken was not exactly that one):
//     a foreign, torn or garbled reply must never show;
//   - a window has not polled 5 s after the device came back, or for 10 s while it was there;
//   - a loss is reported more than once;
//   - the resident memory grows more than 8 MiB over what it was after the warm-up.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "app/bench.h"
#include "benchrig.h"
#include "link/frames.h"
#include "link/line.h"
#include "sim/linethread.h"
#include "sim/virtualline.h"
#include "testwin/testframe.h"

using namespace rx;
using namespace rxbenchtool;

namespace {

constexpr int kDownMs = 2000;
constexpr qint64 kNsPerMs = 1'000'000;
constexpr qint64 kResumeBoundNs = 5'000 * kNsPerMs;
constexpr qint64 kStallBoundNs = 10'000 * kNsPerMs;
constexpr double kGrowthBoundMiB = 8;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // freed memory is held in quarantine: its growth says nothing
#else
constexpr bool kSanitized = false;
#endif

enum class Fault { Silence, LateWithin, LatePast, Truncation, Extra, BadCrc, Noise, Vanish, Count };
constexpr int kFaults = int(Fault::Count);
const char* const kFaultNames[kFaults] = {"silence",     "late within the limit", "late past the limit",
                                          "truncation",  "extra bytes",           "bad CRC",
                                          "noise burst", "device vanished"};

enum class Outcome { Complete, Silent, Short, Extra, BadCrc, Foreign, Garbled, NotSent, Count };
constexpr int kOutcomes = int(Outcome::Count);
const char* const kOutcomeNames[kOutcomes] = {"complete", "silent",  "short",   "extra bytes",
                                              "bad CRC",  "foreign", "garbled", "not sent (port closed)"};

// Register r of the module at 'address': distinct for every module and register, within the
// positive 15 bits that every register form reads as a plain magnitude.
std::uint16_t registerValue(int address, int r) { return std::uint16_t(address * 1500 + r * 37); }

// What the threads share.
struct Shared {
    std::array<std::atomic<int>, kFaults> injected{};
    std::atomic<bool> present{true};
    std::atomic<qint64> backNs{0}; // when the device last came back
};

// Puts the faults on the line, in the line's thread.
class FaultInjector : public QObject {
public:
    FaultInjector(sim::VirtualLine& line, Shared& shared, int everyMs)
        : QObject(&line), m_line(line), m_shared(shared), m_everyMs(everyMs), m_lastsMs(std::min(1000, everyMs / 2))
    {
        m_every.setInterval(everyMs);
        connect(&m_every, &QTimer::timeout, this, &FaultInjector::next);
    }
    void start() { m_every.start(); }

private:
    void setAll(const sim::Faults& f)
    {
        for (const auto& m : m_line.modules())
            m->faults = f;
    }

    void noise()
    {
        QByteArray bytes(int(m_random.bounded(8, 49)), '\0');
        for (char& b : bytes)
            b = char(m_random.bounded(256));
        m_line.injectNoise(bytes);
    }

    void next()
    {
        // The line's records of every frame would grow for the whole run and be counted as
        // the bench's memory.
        m_line.clearRecords();
        const Fault fault = Fault(m_turn++ % kFaults);
        ++m_shared.injected[std::size_t(fault)];
        sim::Faults f;
        switch (fault) {
        case Fault::Silence: f.silent = true; break;
        case Fault::LateWithin: f.lateMs = 150; break;
        case Fault::LatePast: f.lateMs = 450; break;
        case Fault::Truncation: f.truncate = 1 + m_turn / kFaults % 3; break;
        case Fault::Extra: f.extra = 1 + m_turn / kFaults % 2; break;
        case Fault::BadCrc: f.badCrc = true; break;
        case Fault::Noise:
            // Three bursts over the fault's time, to meet replies on their way too.
            for (int k = 0; k < 3; ++k)
                QTimer::singleShot(k * m_lastsMs / 3, this, [this] { noise(); });
            return;
        case Fault::Vanish:
            m_line.close();
            m_shared.present = false;
            QTimer::singleShot(std::min(kDownMs, m_everyMs - 100), this, [this] {
                QString why;
                if (!m_line.openPty(&why))
                    std::fprintf(stderr, "rxsoak: the device cannot come back: %s\n", qPrintable(why));
                m_shared.backNs = monotonicNs();
                m_shared.present = true;
            });
            return;
        case Fault::Count: return;
        }
        setAll(f);
        QTimer::singleShot(m_lastsMs, this, [this] { setAll(sim::Faults{}); });
    }

    sim::VirtualLine& m_line;
    Shared& m_shared;
    int m_everyMs;
    int m_lastsMs;
    int m_turn = 0;
    QTimer m_every{this};
    QRandomGenerator m_random{20240917u};
};

// One open test window and what the soak expects of it.
struct Watch {
    TestWindow* w = nullptr;
    QString model;
    QByteArray lastReplyData;      // the kept data, as the genuine replies make it
    QMap<QString, QString> labels; // label texts the window must show
    qint64 lastSendNs = 0;
    int lossesAtLastSend = 0;
    qint64 largestGapNs = 0;         // between two polls with the device there throughout
    qint64 largestGapOverLossNs = 0; // between two polls with a loss in between
    int polls = 0;
    int complete = 0;
    bool stallReported = false;
};

QString ms(qint64 ns) { return QString::number(double(ns) / kNsPerMs, 'f', 0) + QStringLiteral(" ms"); }

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform's notes about window hints it ignores say nothing here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
    });
    offscreenUnlessSet();
    QApplication app(argc, argv);
    int minutes = 10;
    int secondsGiven = 0;
    int faultEveryMs = 2000;
    int switchMs = 5000;
    QStringList models = rxbenchtool::kDemoModels;
    rx::CommandLine commandLine(QStringLiteral(
        "The bench's line and every test window against a faulty virtual line; fails when the bench misbehaves."));
    commandLine.number({QStringLiteral("minutes")}, QStringLiteral("M"), QStringLiteral("How long to run (10)."), 1,
                       &minutes);
    addSeconds(commandLine, QStringLiteral("How long to run, in place of --minutes."), 5, &secondsGiven);
    commandLine.number({QStringLiteral("fault-every-ms")}, QStringLiteral("N"),
                       QStringLiteral("The next fault every N ms (2000)."), 400, &faultEveryMs);
    commandLine.number({QStringLiteral("switch-ms")}, QStringLiteral("N"),
                       QStringLiteral("The windows move on to the next module every N ms (5000)."), 200, &switchMs);
    addWindows(commandLine, QStringLiteral("The windows to open, by model code (all eight)."), &models);
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;
    const int seconds = secondsGiven > 0 ? secondsGiven : 60 * minutes;
    // A tenth of the run, between 5 s and a minute, before the memory figure that counts.
    const int warmUpSeconds = std::clamp(seconds / 10, 5, 60);
    QTextStream out(stdout);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "rxsoak: no temporary folder\n");
        return 2;
    }
    const QString stableName = dir.filePath(QStringLiteral("usb-rs485-if00-port0"));

    // Each module's registers, read before the line goes to its thread; they never change.
    std::map<int, std::array<std::uint16_t, sim::Module::kRegisters>> registers;
    Shared shared;
    FaultInjector* injector = nullptr;
    sim::LineThread simLine;
    QString why;
    const bool started = simLine.start(
        [&](sim::VirtualLine& line) {
            line.setPacing(true);
            line.setBaud(9600);
            for (int a = 1; a <= int(models.size()); ++a) {
                sim::Module& m = line.addModule(std::uint8_t(a), "ZZZZ");
                for (int r = 0; r < sim::Module::kRegisters; ++r)
                    if (r != sim::Module::kIdentity)
                        m.setReg(r, registerValue(a, r));
                for (int r = 0; r < sim::Module::kRegisters; ++r)
                    registers[a][std::size_t(r)] = m.reg(r);
            }
            QString linkWhy;
            if (!line.setStableName(stableName, &linkWhy))
                std::fprintf(stderr, "rxsoak: %s\n", qPrintable(linkWhy));
            injector = new FaultInjector(line, shared, faultEveryMs);
        },
        &why);
    if (!started) {
        std::fprintf(stderr, "rxsoak: %s\n", qPrintable(why));
        return 2;
    }

    // The genuine reply of a module to a read; empty where no module stands.
    const auto genuine = [&](const QByteArray& frame) {
        if (frame.size() != 8 || frame[1] != 0x03)
            return QByteArray();
        const int a = quint8(frame[0]);
        const auto it = registers.find(a);
        if (it == registers.end())
            return QByteArray();
        const int first = quint8(frame[2]) << 8 | quint8(frame[3]);
        const int count = quint8(frame[4]) << 8 | quint8(frame[5]);
        QByteArray body;
        body.append(char(a)).append(char(0x03)).append(char(2 * count));
        for (int r = first; r < first + count && r < sim::Module::kRegisters; ++r)
            body.append(char(it->second[std::size_t(r)] >> 8)).append(char(it->second[std::size_t(r)]));
        return withCrc(body);
    };
    const auto classify = [](const QByteArray& reply, const QByteArray& expected, std::uint8_t address) {
        if (reply.isEmpty())
            return Outcome::Silent;
        if (reply == expected)
            return Outcome::Complete;
        if (!expected.isEmpty() && reply.startsWith(expected))
            return Outcome::Extra;
        // Another request's answer (a late reply, another count or module), maybe with more after it.
        if (quint8(reply[0]) != address
            || (reply.size() > 2 && isReadReply(reply, quint8(reply[0]), quint8(reply[2]) / 2)))
            return Outcome::Foreign;
        if (expected.startsWith(reply))
            return Outcome::Short;
        if (reply.size() == expected.size() && reply.chopped(2) == expected.chopped(2))
            return Outcome::BadCrc;
        return Outcome::Garbled;
    };

    int status = 0;
    {
        BenchOnDevice rig(stableName);
        if (!rig.open("rxsoak"))
            return 2;
        Bench& bench = *rig.bench;
        const CountedMessages& messages = rig.messages;
        Line& line = bench.line();
        const double rssStart = residentMiB();

        QStringList violations;
        const auto fail = [&](const QString& why) {
            if (violations.size() < 20)
                out << "FAIL: " << why << "\n" << Qt::flush;
            violations << why;
        };

        std::vector<Watch> watches;
        for (const QString& model : models) {
            TestWindow* w = bench.registry().open(bench, model, int(watches.size()) + 1);
            if (!w) {
                std::fprintf(stderr, "rxsoak: no window for %s\n", qPrintable(model));
                return 2;
            }
            // Ranges that make each module's readings differ in the boxes they scale.
            if (auto* frame = qobject_cast<TestFrame*>(w)) {
                if (frame->ui().Text1)
                    frame->ui().Text1->setText(QStringLiteral("220"));
                if (frame->ui().Text2)
                    frame->ui().Text2->setText(QStringLiteral("5"));
            }
            Watch wt;
            wt.w = w;
            wt.model = model;
            watches.push_back(wt);
        }
        const auto watchOf = [&](const QObject* owner) -> Watch* {
            for (Watch& wt : watches)
                if (wt.w == owner)
                    return &wt;
            return nullptr;
        };

        // One exchange at a time, as the bench's line sees it.
        bool inFlight = false;
        QByteArray sentFrame;
        qint64 exchanges = 0;
        std::array<qint64, kOutcomes> outcomes{};
        qint64 boxesChecked = 0;
        qint64 ticksChecked = 0;
        int losses = 0;
        int resumed = 0;
        qint64 seenBackNs = 0;
        qint64 longestResumeNs = 0;
        QObject context;
        QObject::connect(&line, &Line::lineLost, &context, [&] { ++losses; });
        QObject::connect(&line, &Line::frameSent, &context, [&](const QByteArray& frame) {
            if (inFlight)
                fail(QStringLiteral("the bench sent %1 while an exchange was in flight").arg(hexSpaced(frame)));
            inFlight = true;
            sentFrame = frame;
            const qint64 now = monotonicNs();
            if (const qint64 back = shared.backNs; back > seenBackNs) {
                seenBackNs = back;
                ++resumed;
                longestResumeNs = std::max(longestResumeNs, now - back);
            }
            Watch* wt = watchOf(line.jobOwner());
            if (!wt)
                return;
            if (frame.size() > 1 && frame[1] == 0x03 && quint8(frame[0]) != wt->w->address())
                fail(QStringLiteral("%1, bound to module %2, sent %3")
                         .arg(wt->w->objectName())
                         .arg(wt->w->address())
                         .arg(hexSpaced(frame)));
            if (wt->lastSendNs) {
                qint64& gap = losses != wt->lossesAtLastSend ? wt->largestGapOverLossNs : wt->largestGapNs;
                gap = std::max(gap, now - wt->lastSendNs);
            }
            wt->lastSendNs = now;
            wt->lossesAtLastSend = losses;
            ++wt->polls;
        });
        QObject::connect(&line, &Line::replyTaken, &context, [&](const QByteArray& reply, qint64 sentNs, qint64) {
            inFlight = false;
            ++exchanges;
            Watch* wt = watchOf(line.jobOwner());
            if (!wt)
                return;
            const bool sent = sentNs != 0;
            const Outcome outcome = sent ? classify(reply, genuine(sentFrame), quint8(sentFrame[0])) : Outcome::NotSent;
            ++outcomes[std::size_t(outcome)];
            if (outcome == Outcome::Complete)
                ++wt->complete;
            // What the window must show now: its own decode of the module's genuine reply (with
            // what came after it), or of nothing, from the data the genuine replies left it.
            const bool own = outcome == Outcome::Complete || outcome == Outcome::Extra;
            TickInput in = wt->w->input(own ? reply : QByteArray());
            in.lastReplyData = wt->lastReplyData;
            const TickView expected = wt->w->decode(in);
            wt->lastReplyData = expected.lastReplyData;
            for (auto it = expected.labels.begin(); it != expected.labels.end(); ++it)
                wt->labels[it.key()] = it.value();
            // Judged once the window's own continuation has shown its view.
            QMetaObject::invokeMethod(
                &context,
                [&, wt, expected, reply] {
                    if (!wt->w->isOpen())
                        return;
                    ++ticksChecked;
                    const auto* frame = qobject_cast<const TestFrame*>(wt->w);
                    for (int i = 0; frame && i < kMaxBoxes; ++i) {
                        const QLineEdit* box = frame->ui().Text3[i];
                        if (!box)
                            continue;
                        if (box->text() != expected.text3[std::size_t(i)])
                            fail(QStringLiteral("%1 shows \"%2\" in Text3(%3) where the module's registers give \"%4\" "
                                                "(reply taken: %5)")
                                     .arg(wt->w->objectName(), box->text())
                                     .arg(i)
                                     .arg(expected.text3[std::size_t(i)], hexSpaced(reply)));
                        else if (!box->text().isEmpty())
                            ++boxesChecked;
                    }
                    for (auto it = wt->labels.begin(); it != wt->labels.end(); ++it) {
                        const auto* label = wt->w->findChild<QLabel*>(it.key());
                        if (label && label->text() != it.value())
                            fail(QStringLiteral("%1 shows \"%2\" in %3 where the module's registers give \"%4\" "
                                                "(reply taken: %5)")
                                     .arg(wt->w->objectName(), label->text(), it.key(), it.value(), hexSpaced(reply)));
                        else if (label)
                            ++boxesChecked;
                    }
                },
                Qt::QueuedConnection);
        });

        // The selected module moves on, as an operator clicks through the list.
        QTimer switcher;
        QObject::connect(&switcher, &QTimer::timeout, &context, [&] {
            bench.state.ModuleAddr = std::int16_t(bench.state.ModuleAddr % int(watches.size()) + 1);
        });
        switcher.start(switchMs);

        // Polling goes on, and comes back with the device.
        const qint64 startNs = monotonicNs();
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, &context, [&] {
            if (!shared.present)
                return;
            const qint64 now = monotonicNs();
            const qint64 back = shared.backNs;
            for (Watch& wt : watches) {
                if (wt.stallReported)
                    continue;
                if (wt.lastSendNs < back && now - back > kResumeBoundNs) {
                    fail(QStringLiteral("%1 has not polled since the device came back %2 ago")
                             .arg(wt.w->objectName(), ms(now - back)));
                    wt.stallReported = true;
                } else if (now - std::max({wt.lastSendNs, back, startNs}) > kStallBoundNs) {
                    fail(QStringLiteral("%1 has not polled for %2").arg(wt.w->objectName(), ms(now - wt.lastSendNs)));
                    wt.stallReported = true;
                }
            }
        });
        watchdog.start(250);

        // Resident memory, once a second; the largest after the warm-up is the one judged.
        double rssWarm = 0;
        double rssLargest = 0;
        QTimer memory;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&memory, &QTimer::timeout, &context, [&] {
            const double rss = residentMiB();
            if (clock.elapsed() < warmUpSeconds * 1000)
                return;
            if (rssWarm == 0)
                rssWarm = rss;
            rssLargest = std::max(rssLargest, rss);
        });
        memory.start(1000);

        out << "rxsoak: " << seconds << " s, windows " << models.join(QLatin1Char(','))
            << " each polling its module of 1.." << watches.size() << " (the selection moving every " << switchMs
            << " ms) on a virtual line at 9600 baud, a fault every " << faultEveryMs << " ms\n"
            << Qt::flush;
        simLine.post([injector](sim::VirtualLine&) { injector->start(); });
        bool over = false;
        QTimer::singleShot(seconds * 1000, &context, [&] { over = true; });
        runUntil([&] { return over || violations.size() >= 20; });

        watchdog.stop();
        switcher.stop();
        memory.stop();
        for (Watch& wt : watches)
            wt.w->close();
        runUntil([&] { return line.idle(); });
        const double rssEnd = residentMiB();
        bench.port().close();

        int vanished = 0;
        out << "faults injected:";
        for (int f = 0; f < kFaults; ++f) {
            out << (f ? ", " : " ") << kFaultNames[f] << " " << shared.injected[std::size_t(f)];
            if (Fault(f) == Fault::Vanish)
                vanished = shared.injected[std::size_t(f)];
        }
        out << "\nexchanges: " << exchanges << "\noutcomes:";
        for (int o = 0; o < kOutcomes; ++o)
            out << (o ? ", " : " ") << kOutcomeNames[o] << " " << outcomes[std::size_t(o)];
        out << "\nreadings checked: " << boxesChecked << " shown values over " << ticksChecked
            << " ticks, each its window's decode of the polled module's own registers\n";
        out << "device: vanished " << vanished << " times, losses seen " << losses << ", reported "
            << messages.texts.size() << ", polling resumed " << resumed
            << " times (longest from the return to the first poll " << ms(longestResumeNs) << ")\n";
        for (const Watch& wt : watches)
            out << wt.w->objectName() << " (" << wt.model << ", " << rowText(wt.w->address()) << "): " << wt.polls
                << " polls, " << wt.complete << " complete, largest gap between polls " << ms(wt.largestGapNs)
                << " (over a loss " << ms(wt.largestGapOverLossNs) << ")\n";
        out << "RSS: start " << QString::number(rssStart, 'f', 1) << " MiB, after the warm-up of " << warmUpSeconds
            << " s " << QString::number(rssWarm, 'f', 1) << " MiB, largest since "
            << QString::number(rssLargest, 'f', 1) << " MiB, end " << QString::number(rssEnd, 'f', 1) << " MiB\n";

        if (messages.texts.size() > vanished)
            fail(QStringLiteral("%1 losses reported for %2 vanishings").arg(messages.texts.size()).arg(vanished));
        for (const Watch& wt : watches)
            if (wt.complete == 0)
                fail(QStringLiteral("%1 never had a complete reply").arg(wt.w->objectName()));
        if (kSanitized)
            out << "memory growth not judged: built with AddressSanitizer\n";
        else if (rssWarm > 0 && rssLargest - rssWarm > kGrowthBoundMiB)
            fail(QStringLiteral("resident memory grew by %1 MiB after the warm-up")
                     .arg(QString::number(rssLargest - rssWarm, 'f', 1)));
        if (violations.isEmpty()) {
            out << "result: pass\n";
        } else {
            out << "result: FAIL (" << violations.size() << "): " << violations.first() << "\n";
            status = 1;
        }
        out.flush();
    }
    return status;
}
