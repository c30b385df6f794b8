/*
 * Runs a Capture on the bench's line against simulated modules and compares the recorded lines and
 * per-address counters with faults injected on purpose. Each test attaches the Capture before the
 * traffic it judges, drives exchanges through a window, a scan or the Owner helper, waits for the
 * line to fall idle, and then reads the lines back by direction. The module's fault settings are
 * shared state that the line keeps using, so their order relative to the waits matters.
 */
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "app/frmComm.h"
#include "link/frames.h"
#include "monitor/capture.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::monitor;
using rxtest::BenchOnLine;
using rxtest::WindowRig;

namespace {

// Walks the half-open range from firstSeq() to endSeq() and copies each match, oldest first. As
// the result is a copy, references into it stay valid while the capture goes on growing.
std::vector<TrafficLine> linesOf(const Capture& c, Direction d)
{
    std::vector<TrafficLine> l;
    for (quint64 s = c.firstSeq(); s < c.endSeq(); ++s)
        if (c.line(s).direction == d)
            l.push_back(c.line(s));
    return l;
}

// A window of the test's own: its caption names the exchanges it starts.
struct Owner {
    QWidget window;
    explicit Owner(const QString& caption) { window.setWindowTitle(caption); }

    // One exchange as a job of this window, waited for.
    void exchange(Line& line, const Request& r)
    {
        // The callback sets this local by reference, so the method must not return before the
        // callback has run. That is why a timeout ends the process with qFatal instead of failing
        // one test. Waiting for idle as well keeps the next exchange from overlapping this one.
        bool done = false;
        line.post(&window, nullptr, [&] { line.exchange(r, [&](const QByteArray&) { done = true; }); });
        if (!QTest::qWaitFor([&] { return done && line.idle(); }, 5000))
            qFatal("the exchange never ended");
    }
};

// Asks for 10 registers. The threshold of 25 bytes is address, function code and byte count (3),
// ten two-byte registers (20) and the CRC (2). The completion check captures addr by value because
// it runs after this function has returned.
Request poll(std::uint8_t addr = 1, std::uint16_t reg = 0x0010)
{
    Request r = makeRequest(ExchangeKind::Poll, pollFrame(addr, 10, reg), 25);
    r.complete = [addr](const QByteArray& b) { return isReadReply(b, addr, 10); };
    return r;
}

} // namespace

// Lets ReplyOutcome be a column type in the data table below; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(rx::ReplyOutcome)

// The monitor's lines and counters for what the line really carries: a virtual module line on
// a pseudo-terminal, with its injected faults.
class TestCapture : public QObject {
    Q_OBJECT
private slots:
    // The counts follow from a whole reply of 25 bytes: cutting 3 leaves 22, adding 2 gives 27.
    // The long reply still has a correct CRC, so the check covers the expected bytes and not the
    // surplus.
    void pollsOfAWindow_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<ReplyOutcome>("outcome");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("genuine") << "" << ReplyOutcome::Complete << 25 << "CRC正确，地址、功能码相符";
        QTest::newRow("short") << "truncate" << ReplyOutcome::Short << 22 << "CRC错误，地址、功能码相符";
        // Bytes enough, but not the answer: the wait goes on to the time limit.
        QTest::newRow("bad CRC") << "badCrc" << ReplyOutcome::Foreign << 25 << "CRC错误，地址、功能码相符";
        QTest::newRow("long") << "extra" << ReplyOutcome::Long << 27 << "CRC正确，地址、功能码相符，其后多 2 字节";
        QTest::newRow("silent") << "silent" << ReplyOutcome::None << 0 << "";
    }
    void pollsOfAWindow()
    {
        QFETCH(QString, fault);
        WindowRig rig("W247", "W247");
        Capture capture(rig.bench->line());
        sim::Faults& f = rig.module().faults;
        f.truncate = fault == "truncate" ? 3 : 0;
        f.badCrc = fault == "badCrc";
        f.extra = fault == "extra" ? 2 : 0;
        f.silent = fault == "silent";
        // A poll already on its way may still have had the module as it was.
        QVERIFY(rig.waitPoll(1));
        QVERIFY(rig.waitPoll(1));
        // The last line of each direction is judged, since earlier ones may date from before the
        // fault was set.
        const std::vector<TrafficLine> sent = linesOf(capture, Direction::Sent);
        const std::vector<TrafficLine> received = linesOf(capture, Direction::Received);
        QVERIFY(sent.size() >= 2 && received.size() >= 2);
        const TrafficLine& s = sent.back();
        const TrafficLine& r = received.back();
        QCOMPARE(s.who, rig.w->windowTitle());
        QCOMPARE(s.bytes, pollFrame(1, 10));
        QCOMPARE(s.threshold, 25);
        QCOMPARE(s.timeLimitMs, 300);
        QCOMPARE(r.who, rig.w->windowTitle());
        QTEST(r.outcome, "outcome");
        QTEST(int(r.bytes.size()), "count");
        QTEST(verdictText(r.verdict, r.direction), "verdict");
        // Every injected fault, silence included, must flag the received line as an error.
        QCOMPARE(r.error, !fault.isEmpty());
        // A reply time below zero marks a line without bytes; there was no arrival to measure.
        QCOMPARE(r.replyNs >= 0, !r.bytes.isEmpty());
        QVERIFY(r.ns >= s.ns);
    }

    // Only address 1 has a module, so scanning address 9 has to run into its 500 ms limit. A
    // received line is still recorded, with no bytes, which keeps sent and received lines paired.
    void silentScanAddress()
    {
        BenchOnLine rig({"1:W247"});
        Capture capture(rig.bench->line());
        QVERIFY(rig.scan(9, 9));
        const std::vector<TrafficLine> sent = linesOf(capture, Direction::Sent);
        const std::vector<TrafficLine> received = linesOf(capture, Direction::Received);
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(received.size(), std::size_t(1));
        QCOMPARE(sent[0].who, QString("搜索"));
        QCOMPARE(sent[0].bytes, scanFrame(9));
        QCOMPARE(sent[0].threshold, 11);
        QCOMPARE(sent[0].timeLimitMs, 500);
        QCOMPARE(received[0].outcome, ReplyOutcome::None);
        QVERIFY(received[0].bytes.isEmpty());
        // 490 ms instead of 500 leaves 10 ms for timer tolerance.
        QVERIFY(received[0].ns - sent[0].ns >= 490'000'000); // taken at the time limit
        QCOMPARE(capture.counters().modules().at(9).none, quint64(1));
    }

    void exceptionReplyInWords()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.bench->ensurePortOpen(false));
        Capture capture(rig.bench->line());
        Owner owner(QStringLiteral("寄存器读取"));
        owner.exchange(rig.bench->line(), poll(1, 0x00FA)); // past the last register
        const std::vector<TrafficLine> received = linesOf(capture, Direction::Received);
        QCOMPARE(received.size(), std::size_t(1));
        QCOMPARE(received[0].who, QString("寄存器读取"));
        // An exception reply is address, function code, exception code and two CRC bytes. Five
        // bytes stay under the threshold of 25, so the outcome is Short even though the frame is
        // valid; the verdict text and the exception counter tell it apart from a truncated reply.
        QCOMPARE(received[0].bytes.size(), 5);
        QCOMPARE(received[0].outcome, ReplyOutcome::Short);
        QCOMPARE(verdictText(received[0].verdict, Direction::Received), QString("CRC正确，异常响应 02：非法数据地址"));
        QCOMPARE(capture.counters().modules().at(1).exceptions, (std::map<int, quint64>{{2, 1}}));
    }

    void lateReplyIsEmptiedInView()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.bench->ensurePortOpen(false));
        Capture capture(rig.bench->line());
        Owner owner(QStringLiteral("单相"));
        // The delay must exceed the poll's time limit, so that the first exchange ends as None,
        // and must be over before the second one starts. With a limit of 300 ms, as the window's
        // polls have, the 350 ms wait below reaches about 650 ms, well past 450.
        rig.sim.module(1)->faults.lateMs = 450;
        owner.exchange(rig.bench->line(), poll());
        rig.sim.module(1)->faults.lateMs = 0;
        QTest::qWait(350); // the late reply comes in between
        owner.exchange(rig.bench->line(), poll());

        const std::vector<TrafficLine> emptied = linesOf(capture, Direction::Emptied);
        QCOMPARE(emptied.size(), std::size_t(1));
        const TrafficLine& e = emptied[0];
        QCOMPARE(e.who, QString("单相"));
        QCOMPARE(e.bytes.size(), 25);
        QVERIFY(e.error);
        QCOMPARE(verdictText(e.verdict, e.direction), QString("CRC正确，地址 01，功能码 03"));
        const std::vector<TrafficLine> received = linesOf(capture, Direction::Received);
        QCOMPARE(received.size(), std::size_t(2));
        QCOMPARE(received[0].outcome, ReplyOutcome::None);
        QCOMPARE(received[1].outcome, ReplyOutcome::Complete);
        // In order: the first exchange, the late bytes, the second exchange.
        QVERIFY(received[0].ns < e.ns);
        // The emptied bytes take the sequence number just before the second request: the line is
        // cleared first and the frame sent afterwards, so stale bytes cannot pass as the new
        // answer.
        QCOMPARE(capture.line(e.seq + 1).direction, Direction::Sent);
        QVERIFY(e.ns <= capture.line(e.seq + 1).ns);
    }

    void countersAfterAKnownSequenceOfFaults()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.bench->ensurePortOpen(false));
        Capture capture(rig.bench->line());
        capture.publish();
        Owner owner(QStringLiteral("单相"));
        Line& line = rig.bench->line();
        sim::Faults& f = rig.sim.module(1)->faults;
        // Runs one exchange under one fault. f refers to the module's own settings, so assigning a
        // fresh Faults clears whatever was set and no fault leaks into the next step.
        auto once = [&](auto set) {
            set();
            owner.exchange(line, poll());
            f = sim::Faults{};
        };
        once([] {});
        once([] {});
        once([&] { f.silent = true; });
        once([&] { f.truncate = 4; });
        once([&] { f.badCrc = true; });
        once([&] { f.extra = 1; });
        owner.exchange(line, poll(1, 0x00FA));
        owner.exchange(line, poll(2)); // nobody there

        // Module 1 saw six exchanges through once() and the one past the last register. They split
        // into 2 complete, 1 none, 2 short (truncated and exception), 1 foreign and 1 long, which
        // is 7 again. The two bad CRCs are the truncated and the corrupted reply, so CRC errors
        // are counted across outcomes.
        const ModuleCounters& m = capture.counters().modules().at(1);
        QCOMPARE(m.exchanges, quint64(7));
        QCOMPARE(m.complete, quint64(2));
        QCOMPARE(m.none, quint64(1));
        QCOMPARE(m.shortReplies, quint64(2));
        QCOMPARE(m.foreign, quint64(1));
        QCOMPARE(m.longReplies, quint64(1));
        QCOMPARE(m.badCrc, quint64(2));
        QCOMPARE(m.exceptions, (std::map<int, quint64>{{2, 1}}));
        // Six replies brought bytes but only four are timed, so a reply with bytes does not by
        // itself enter the time statistics.
        QCOMPARE(m.times.count(), quint64(4));
        QVERIFY(m.times.minNs() <= m.times.percentileNs(0.5));
        QVERIFY(m.times.percentileNs(0.5) <= m.times.percentileNs(0.99));
        QVERIFY(m.times.percentileNs(0.99) <= m.times.maxNs());
        QVERIFY(m.times.maxNs() < 300'000'000);
        QCOMPARE(capture.counters().modules().at(2).none, quint64(1));

        const std::size_t lines = capture.size();
        // Eight exchanges, each with one sent and one received line; nothing was left over to be
        // emptied.
        QCOMPARE(lines, std::size_t(16));
        capture.counters().reset();
        QVERIFY(capture.counters().modules().empty());
        // Resetting the counters must leave the recorded lines alone.
        QCOMPARE(capture.size(), lines);
    }

    void eachStarterIsNamed()
    {
        BenchOnLine rig({"1:W247"});
        Capture capture(rig.bench->line());
        QVERIFY(rig.scan(1, 1));
        rig.clickRow(0);
        // Bytes left on the line are what the Test command empties.
        rig.sim.injectNoise(QByteArray::fromHex("FFFE"));
        QTest::qWait(50);
        QTest::mouseClick(rig.main().Command4, Qt::LeftButton);
        auto* w = qobject_cast<TestFrame*>(rig.bench->registry().window(WindowId::Diagnost24));
        QVERIFY(w);
        // Waits until the newest reply belongs to the test window, so its polling is known to be
        // running before the button is pressed.
        QTRY_VERIFY(!linesOf(capture, Direction::Received).empty()
                    && linesOf(capture, Direction::Received).back().who == w->windowTitle());
        QTest::mouseClick(w->ui().Command4, Qt::LeftButton); // energy clear
        QVERIFY(rig.waitIdle());
        QTRY_VERIFY(rig.sim.requests().contains(energyClearFrame(1)));
        QVERIFY(rig.waitIdle());
        w->close();
        rig.bench->registry().open(*rig.bench, "W247", 1); // the text line after the first poll
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(1)));
        QVERIFY(rig.waitIdle());
        rig.bench->registry().window(WindowId::Diagnost24)->close();
        QVERIFY(rig.waitIdle());
        QTest::mouseClick(rig.main().Command3, Qt::LeftButton); // the address configuration
        QWidget* config = BenchOnLine::window("frmConfig");
        QVERIFY(config);
        QTest::mouseClick(config->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        QVERIFY(rig.waitIdle());

        // Keyed by frame bytes, so a later sender of the same frame replaces an earlier one. The
        // poll frame is therefore checked for the last window that sent it.
        QMap<QByteArray, QString> whoSent;
        for (const TrafficLine& l : linesOf(capture, Direction::Sent))
            whoSent[l.bytes] = l.who;
        QCOMPARE(whoSent.value(scanFrame(1)), QString("搜索"));
        QCOMPARE(whoSent.value(pollFrame(1, 10)), w->windowTitle());
        QCOMPARE(whoSent.value(energyClearFrame(1)), QString("电能清零"));
        // The text frame shares the name of the energy clear and does not carry the window's
        // title.
        QCOMPARE(whoSent.value(textFrame(1)), QString("电能清零"));
        QCOMPARE(whoSent.value(configFrame(1, 1, 6)), QString("地址配置"));
        const std::vector<TrafficLine> emptied = linesOf(capture, Direction::Emptied);
        QVERIFY(!emptied.empty());
        // The leftover bytes are credited to the Test command that cleared them, not to the window
        // it opened.
        QCOMPARE(emptied.front().who, QString("测试"));
        QCOMPARE(emptied.front().bytes, QByteArray::fromHex("FFFE"));
    }
};

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
