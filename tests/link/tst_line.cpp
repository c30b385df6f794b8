/*
 * Runs the line's job queue over a serial port whose other end is a simulated module line or a
 * scripted slave, and checks how exchanges end, take turns and survive the loss of the device. A
 * posted job gets its turn, calls exchange, and the callback receives the reply when enough bytes
 * have come, the request's own test is met, the time limit passes or the port is gone. A callback
 * may start a further exchange within the same job, and other jobs wait until that chain ends.
 * Progress depends on the event loop, so the tests wait with functions that keep it turning.
 */
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "link/frames.h"
#include "link/line.h"
#include "link/serialcontrol.h"
#include "sim/virtualline.h"
#include "testsupport.h"

using namespace rx;

// The line against a virtual module line on a real pseudo-terminal.
class TestLine : public QObject {
    Q_OBJECT

    struct Rig {
        // The order matters: the port opens the simulator's device and the line works on the port,
        // so each is built after the one it depends on and torn down before it.
        sim::VirtualLine sim;
        std::unique_ptr<SerialControl> port;
        std::unique_ptr<Line> line;
        // With a name, Com1 is that stable name of the line (as /dev/serial/by-id names an
        // adapter), which follows it to every new pseudo-terminal; Com2 is another device.
        explicit Rig(const QString& name = {})
        {
            QString why;
            // A failed QVERIFY would just return from the constructor and let the test go on with
            // a half-built rig, so failures here abort the run.
            if (!sim.openPty(&why))
                qFatal("pty: %s", qPrintable(why));
            if (!name.isEmpty() && !sim.setStableName(name, &why))
                qFatal("stable name: %s", qPrintable(why));
            // Address 1 is the sole module. Tests that need silence address 2, 3 or 9 instead.
            sim.addModule(1, "W247");
            PortMap map;
            map.set(1, name.isEmpty() ? sim.slavePath() : name);
            // This must be a device that exists, since portClosedOnPurposeStaysClosed expects
            // switching to Com2 to succeed.
            map.set(2, QStringLiteral("/dev/null"));
            port = std::make_unique<SerialControl>(map);
            line = std::make_unique<Line>(*port);
            // Opened here because an exchange on a port that was never opened, or was closed on
            // purpose, ends at once with an empty reply.
            if (!port->open(&why))
                qFatal("open: %s", qPrintable(why));
        }
        ~Rig()
        {
            // The line refers to the port and so goes first. The port goes before the simulator
            // closes, so teardown is not taken for a lost device.
            line.reset();
            port.reset();
            sim.close();
        }
        // The device goes away; the port has seen it by the return.
        void lose()
        {
            // The spy is in place before the device is closed. The wait turns the event loop so
            // that the port can notice, for up to 2 s.
            QSignalSpy lost(port.get(), &SerialControl::lost);
            sim.close();
            if (!lost.wait(2000))
                qFatal("loss not seen");
        }
        void comeBack()
        {
            QString why;
            if (!sim.openPty(&why))
                qFatal("pty: %s", qPrintable(why));
        }
        // One exchange as a job; returns the reply and how long it took from the send.
        QByteArray exchange(const Request& r, qint64* ms = nullptr)
        {
            QByteArray reply;
            bool done = false;
            QElapsedTimer t;
            // The clock starts inside the job, so time spent queued behind other jobs is not
            // counted.
            line->post(nullptr, nullptr, [&] {
                t.start();
                line->exchange(r, [&](const QByteArray& b) {
                    reply = b;
                    done = true;
                });
            });
            // The callbacks hold references to this function's locals. Returning without a reply
            // would leave them dangling, so running out of time aborts instead.
            if (!QTest::qWaitFor([&] { return done; }, 5000))
                qFatal("exchange never ended");
            // Read after the wait has returned, so it includes the wait's own polling step; the
            // tests' bounds leave room for that.
            if (ms)
                *ms = t.elapsed();
            return reply;
        }
    };

private slots:
    void replyEndsTheWaitAtTheThreshold()
    {
        Rig rig;
        qint64 ms = 0;
        const QByteArray reply = rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)), &ms);
        // A Modbus reply of 11 bytes: address 01, function 03, byte count 06, six data bytes and
        // two CRC bytes. The last four data bytes, 57 32 34 37, are "W247" in ASCII, the module
        // added by the rig.
        QCOMPARE(reply.toHex(), QByteArray("0103060106573234374e09"));
        // Ending this early shows that the byte count ended the wait and not the time limit.
        QVERIFY2(ms < 200, qPrintable(QString::number(ms)));
        QCOMPARE(rig.sim.requests().value(0), scanFrame(1));
    }

    void silenceEndsAtTheTimeLimit()
    {
        Rig rig;
        qint64 ms = 0;
        // No module has address 9. Ten registers would give a reply of 3 + 2 × 10 + 2 = 25 bytes,
        // which is the count being awaited.
        const QByteArray reply = rig.exchange(makeRequest(ExchangeKind::Poll, pollFrame(9, 10), 25), &ms);
        QVERIFY(reply.isEmpty());
        // The limit of a poll is 0.3 s. The lower bound allows for a timer firing a little early,
        // the upper one for a busy machine.
        QVERIFY2(ms >= 295 && ms < 400, qPrintable(QString::number(ms)));
    }

    void longerReplyIsTakenWhole_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("truncate");
        QTest::addColumn<int>("size");
        // The size is 11 + extra - truncate, so the rows expect 11, 12 and 10 bytes against a
        // threshold of 11.
        QTest::newRow("exact") << 0 << 0 << 11;
        QTest::newRow("one byte more") << 1 << 0 << 12;
        QTest::newRow("one byte short: waits out the limit") << 0 << 1 << 10;
    }
    void longerReplyIsTakenWhole()
    {
        QFETCH(int, extra);
        QFETCH(int, truncate);
        Rig rig;
        rig.sim.module(1)->faults.extra = extra;
        rig.sim.module(1)->faults.truncate = truncate;
        // The extra byte comes in the same write as the rest.
        const QByteArray reply = rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)));
        // The threshold ends the wait but does not cut the reply: with 12 bytes there, 12 are
        // handed on. Ten bytes never reach it, yet they are still delivered when the limit passes.
        QTEST(int(reply.size()), "size");
    }

    // What the line hands on (the reply, bytes emptied before a send) holds its bytes in an
    // allocation of their own, not in the serial layer's reading buffer of tens of KiB, which
    // a monitor keeping 100 000 of them would keep alive.
    void bytesTakenKeepNoLargerBuffer()
    {
        Rig rig;
        QByteArray reply, recordReply, emptied;
        QObject::connect(rig.line.get(), &Line::exchangeEnded, [&](const ExchangeRecord& r) {
            recordReply = r.reply;
            // Keeps the last non-empty value, so an exchange that found nothing to empty does not
            // wipe the bytes the test wants to inspect.
            if (!r.emptied.isEmpty())
                emptied = r.emptied;
        });
        // For 11 bytes the capacity must stay below 43. A slice still sharing the large reading
        // buffer would report far more.
        auto ownsItsBytes = [](const QByteArray& b) { return !b.isEmpty() && b.capacity() < b.size() + 32; };
        reply = rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)));
        QCOMPARE(reply.size(), 11);
        QVERIFY2(ownsItsBytes(reply), qPrintable(QString::number(reply.capacity())));
        QVERIFY2(ownsItsBytes(recordReply), qPrintable(QString::number(recordReply.capacity())));
        // A late reply, emptied before the next send.
        rig.sim.module(1)->faults.lateMs = 650;
        QVERIFY(rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1))).isEmpty());
        rig.sim.module(1)->faults.lateMs = 0;
        QTest::qWait(250);
        QCOMPARE(rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1))).size(), 11);
        // The whole late reply of 11 bytes was found and emptied before the third request went
        // out.
        QCOMPARE(emptied.size(), 11);
        QVERIFY2(ownsItsBytes(emptied), qPrintable(QString::number(emptied.capacity())));
    }

    void lateReplyIsNotCountedIntoTheNext()
    {
        Rig rig;
        // The timing needs a scan limit between 400 and 650 ms: below 650, so that the first
        // exchange ends empty, and above 400, so that the limit plus the 250 ms wait goes past the
        // reply's arrival at 650.
        rig.sim.module(1)->faults.lateMs = 650;
        QVERIFY(rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1))).isEmpty());
        rig.sim.module(1)->faults.lateMs = 0;
        QTest::qWait(250); // the late reply arrives in between
        // A scan probe empties the buffer too, so it sees its own reply only.
        const QByteArray reply = rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)));
        QCOMPARE(reply.size(), 11);
    }

    void jobsRunOneAtATimeInOrder()
    {
        Rig rig;
        QStringList events;
        for (int i = 0; i < 3; ++i) {
            // The index is captured by value because the jobs run after the loop has ended.
            // Addresses 2 and 3 are silent, so those two jobs also show that a wait which runs out
            // hands the line on.
            rig.line->post(nullptr, nullptr, [&, i] {
                events << QStringLiteral("start %1").arg(i);
                rig.line->exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(std::uint8_t(i + 1))),
                                   [&, i](const QByteArray&) { events << QStringLiteral("reply %1").arg(i); });
            });
        }
        // Three starts and three replies make six events.
        QVERIFY(QTest::qWaitFor([&] { return events.size() == 6; }, 5000));
        QCOMPARE(events, QStringList({"start 0", "reply 0", "start 1", "reply 1", "start 2", "reply 2"}));
    }

    // From the event loop a job on an idle line starts at once, sparing a turn of the loop;
    // on a busy line it waits its turn as any other.
    void jobFromTheLoopStartsAtOnceOnAnIdleLine()
    {
        Rig rig;
        QStringList events;
        auto job = [&](int i) {
            return [&, i] {
                events << QStringLiteral("start %1").arg(i);
                rig.line->exchange(
                    makeRequest(ExchangeKind::ScanProbe, scanFrame(std::uint8_t(i))),
                    [&, i](const QByteArray& r) { events << QStringLiteral("reply %1 %2").arg(i).arg(r.size()); });
            };
        };
        // The event is there as soon as postNow returns, with no turn of the event loop in
        // between: the job ran inside the call.
        QVERIFY(rig.line->postNow(nullptr, nullptr, job(1)));
        QCOMPARE(events, QStringList({"start 1"}));
        // The return value is true here too, although the job merely queued behind the first. It
        // tells that the job was accepted, not that it started.
        QVERIFY(rig.line->postNow(nullptr, nullptr, job(2)));
        QCOMPARE(events, QStringList({"start 1"}));
        // The length counts waiting jobs; the one now on the line is not included.
        QCOMPARE(rig.line->queueLength(), 1);
        QVERIFY(QTest::qWaitFor([&] { return events.size() == 4; }, 5000));
        // The numbers are address and reply size: module 1 answers with 11 bytes, address 2 not at
        // all.
        QCOMPARE(events, QStringList({"start 1", "reply 1 11", "start 2", "reply 2 0"}));
        QCOMPARE(rig.sim.requests(), QList<QByteArray>({scanFrame(1), scanFrame(2)}));
    }

    void jobChainsExchangesWithoutInterruption()
    {
        Rig rig;
        QList<QByteArray> frames;
        connect(rig.line.get(), &Line::frameSent, this, [&](const QByteArray& f) { frames << f; });
        rig.line->post(nullptr, nullptr, [&] {
            // The second exchange is started from the first one's callback and so belongs to the
            // same job. That is why the scan posted afterwards comes third, not in between.
            rig.line->exchange(makeRequest(ExchangeKind::Poll, pollFrame(1, 10), 25), [&](const QByteArray&) {
                rig.line->exchange(makeRequest(ExchangeKind::TextLine, textFrame(1)), [](const QByteArray&) {});
            });
        });
        rig.line->post(nullptr, nullptr, [&] {
            rig.line->exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(2)), [](const QByteArray&) {});
        });
        // Three frames sent is not yet the end, as the last exchange is still waiting for its
        // reply. Idle is awaited too, so that no callback outlives the test's locals.
        QVERIFY(QTest::qWaitFor([&] { return frames.size() == 3 && rig.line->idle(); }, 5000));
        QCOMPARE(frames, QList<QByteArray>({pollFrame(1, 10), textFrame(1), scanFrame(2)}));
    }

    void sourceKeepsOneWaitingJob()
    {
        Rig rig;
        int ran = 0;
        // Just the address of this variable matters, as the key that identifies the source; its
        // value is never read.
        int source = 0;
        bool blockerDone = false;
        // Polling the silent address 9 keeps the line occupied for the whole time limit, so the
        // source's job stays queued while it is examined.
        rig.line->post(nullptr, nullptr, [&] {
            rig.line->exchange(makeRequest(ExchangeKind::Poll, pollFrame(9, 1), 7),
                               [&](const QByteArray&) { blockerDone = true; });
        });
        QVERIFY(rig.line->post(nullptr, &source, [&] { ++ran; }));
        // Refused because a job of the same source is still waiting. The later count of 1 confirms
        // that the refused one never ran.
        QVERIFY(!rig.line->post(nullptr, &source, [&] { ++ran; }));
        QVERIFY(rig.line->queued(&source));
        QVERIFY(QTest::qWaitFor([&] { return blockerDone && rig.line->idle() && rig.line->queueLength() == 0; }, 2000));
        QCOMPARE(ran, 1);

        rig.line->post(nullptr, nullptr, [&] {
            rig.line->exchange(makeRequest(ExchangeKind::Poll, pollFrame(9, 1), 7), [](const QByteArray&) {});
        });
        rig.line->post(nullptr, &source, [&] { ++ran; });
        // The dropped job leaves the count at 1. The extra 20 ms further down would let a job that
        // was still pending show itself.
        rig.line->drop(&source);
        QVERIFY(QTest::qWaitFor([&] { return rig.line->idle() && rig.line->queueLength() == 0; }, 2000));
        QTest::qWait(20);
        QCOMPARE(ran, 1);
    }

    void cancelDropsAWindowsTraffic()
    {
        Rig rig;
        QObject window;
        rig.sim.module(1)->faults.lateMs = 150; // the reply is still awaited when the window goes
        bool continued = false, queuedRan = false, otherRan = false;
        rig.line->post(&window, nullptr, [&] {
            rig.line->exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)),
                               [&](const QByteArray&) { continued = true; });
        });
        rig.line->post(&window, nullptr, [&] { queuedRan = true; });
        // A job without an owner must survive the cancellation and get its turn, which shows that
        // the line was freed.
        rig.line->post(nullptr, nullptr, [&] { otherRan = true; });
        // Waiting until the simulator has the request makes sure that cancel meets a running
        // exchange and not a job still in the queue.
        QTRY_COMPARE(rig.sim.requests().size(), 1); // the first job is on the line
        rig.line->cancel(&window);
        QVERIFY(QTest::qWaitFor([&] { return otherRan; }, 2000));
        // The callback must stay uncalled, even with an empty reply, since it may refer to the
        // window that is going away.
        QVERIFY(!continued);
        QVERIFY(!queuedRan);
    }

    void closedPortEndsAtOnce()
    {
        Rig rig;
        rig.port->close();
        qint64 ms = 0;
        // The callback still comes, with an empty reply, so a caller waiting for the end of its
        // exchange is not left hanging.
        QVERIFY(rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)), &ms).isEmpty());
        QVERIFY2(ms < 50, qPrintable(QString::number(ms)));
        QVERIFY(rig.sim.requests().isEmpty());
    }

    void lostDeviceEndsTheExchangeAndIsReportedOnce()
    {
        Rig rig;
        QSignalSpy lost(rig.line.get(), &Line::lineLost);
        rig.sim.module(1)->faults.silent = true;
        // Starts non-empty, so finding it empty later proves that the callback delivered an empty
        // reply.
        QByteArray reply = "x";
        bool done = false;
        QElapsedTimer t;
        rig.line->post(nullptr, nullptr, [&] {
            t.start();
            // With a limit of 3000 ms, an end within 1000 ms can come from the loss of the device
            // alone. The module is silent, so no reply can end it either.
            rig.line->exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1), 11, 3000), [&](const QByteArray& b) {
                reply = b;
                done = true;
            });
        });
        QTest::qWait(50);
        rig.sim.close();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 2000));
        QVERIFY(t.elapsed() < 1000);
        QVERIFY(reply.isEmpty());
        QVERIFY(!rig.port->portOpen());
        // Further exchanges on the lost port end empty and must not raise the signal again.
        for (int i = 0; i < 3; ++i)
            QVERIFY(rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1))).isEmpty());
        QCOMPARE(lost.count(), 1);
    }

    void lostDeviceIsReopenedWhenBack()
    {
        RX_NEEDS_PTY();
        QTemporaryDir dir;
        // The directory is declared before the rig and so outlives it, keeping the place of the
        // stable name until the port is gone.
        Rig rig(dir.filePath("com1"));
        // With an interval of 0 an attempt to reopen is due at the next exchange.
        rig.port->setReopenIntervalMs(0);
        QSignalSpy lost(rig.line.get(), &Line::lineLost);
        const Request scan = makeRequest(ExchangeKind::ScanProbe, scanFrame(1));
        // The second round shows that a successful reopening arms the report again: once per loss,
        // so the count equals the round.
        for (int loss = 1; loss <= 2; ++loss) {
            rig.lose();
            // While it is away the exchanges end at once, and the loss is not reported again.
            QVERIFY(rig.exchange(scan).isEmpty());
            QVERIFY(!rig.port->portOpen());
            rig.comeBack();
            // The exchange itself brings the port back and is then carried out in full, giving the
            // module's 11 bytes.
            QCOMPARE(rig.exchange(scan).size(), 11);
            QVERIFY(rig.port->portOpen());
            QCOMPARE(lost.count(), loss);
        }
    }

    void reopenIsTriedAtMostOncePerInterval()
    {
        RX_NEEDS_PTY();
        QTemporaryDir dir;
        Rig rig(dir.filePath("com1"));
        const Request scan = makeRequest(ExchangeKind::ScanProbe, scanFrame(1));
        // The interval counts from the loss: no attempt comes sooner, the device back or not.
        rig.port->setReopenIntervalMs(3'600'000);
        rig.lose();
        rig.comeBack();
        QVERIFY(rig.exchange(scan).isEmpty());
        QVERIFY(!rig.port->portOpen());
        rig.port->setReopenIntervalMs(0);
        QCOMPARE(rig.exchange(scan).size(), 11);

        // And from each attempt that failed.
        rig.lose();
        QVERIFY(rig.exchange(scan).isEmpty()); // tried, nothing there
        // Set after the failed attempt, so the hour is measured from that attempt and holds back
        // the next exchange although the device has returned.
        rig.port->setReopenIntervalMs(3'600'000);
        rig.comeBack();
        QVERIFY(rig.exchange(scan).isEmpty());
        QVERIFY(!rig.port->portOpen());
        rig.port->setReopenIntervalMs(0);
        QCOMPARE(rig.exchange(scan).size(), 11);
    }

    void portClosedOnPurposeStaysClosed_data()
    {
        QTest::addColumn<bool>("otherPort");
        QTest::newRow("closed by the bench after the loss") << false;
        QTest::newRow("another port chosen, then this one again") << true;
    }
    void portClosedOnPurposeStaysClosed()
    {
        QFETCH(bool, otherPort);
        RX_NEEDS_PTY();
        QTemporaryDir dir;
        Rig rig(dir.filePath("com1"));
        // Reopening is due at once and the device is back, so nothing but the deliberate close or
        // change of port can keep it shut.
        rig.port->setReopenIntervalMs(0);
        rig.lose();
        rig.comeBack();
        if (otherPort) {
            QString why;
            // Going to Com2 and back leaves the same port number selected, but the port no longer
            // counts as lost and waiting to be reopened.
            QVERIFY2(rig.port->setCommPort(2, &why), qPrintable(why));
            QVERIFY2(rig.port->setCommPort(1, &why), qPrintable(why));
        } else {
            rig.port->close();
        }
        rig.sim.clearRecords();
        QVERIFY(rig.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1))).isEmpty());
        QVERIFY(!rig.port->portOpen());
        QVERIFY(rig.sim.requests().isEmpty());
        // Opening it is left to whoever opens ports on purpose, as the scan does.
        QString why;
        // Staying closed is no lasting block: an explicit open succeeds.
        QVERIFY2(rig.port->open(&why), qPrintable(why));
    }

    void timerTicksWaitForTheirTurn()
    {
        Rig rig;
        rig.sim.module(1)->faults.silent = true;
        QObject window;
        int ticks = 0;
        QElapsedTimer t;
        // Declared after the rig, the window and the counter it uses, so it is destroyed before
        // them.
        LineTimer timer(*rig.line, &window, [&] {
            ++ticks;
            // Each tick waits 0.3 s for a reply that never comes: longer than the period.
            rig.line->exchange(makeRequest(ExchangeKind::Poll, pollFrame(1, 10), 25), [](const QByteArray&) {});
        });
        timer.setInterval(100);
        timer.setEnabled(true);
        t.start();
        QTest::qWait(1000);
        // Back to back, never on top of each other and never more than one waiting.
        QVERIFY2(ticks >= 2 && ticks <= 4, qPrintable(QString::number(ticks)));
        QVERIFY(rig.line->queueLength() <= 1);
        // Disabling also withdraws the tick still waiting in the queue, hence a length of 0 right
        // away and an unchanged count half a second later.
        timer.setEnabled(false);
        QCOMPARE(rig.line->queueLength(), 0);
        const int after = ticks;
        QTest::qWait(500);
        QCOMPARE(ticks, after);
    }

    // Three windows polling every 100 ms on a line where each exchange takes some 50 ms ask
    // for more than it carries. Each has its turn once a round: between two polls of one
    // window no other polls twice. (A tick that fell due while the last one still waited used
    // to be refused, and its window waited another period on top of the round.)
    void timersShareABusyLineInTurn()
    {
        Rig rig;
        // Three exchanges of 50 ms make a round of some 150 ms, more than the period of 100 ms, so
        // the line stays overloaded.
        rig.sim.module(1)->faults.lateMs = 50;
        QList<int> order;
        std::vector<std::unique_ptr<QObject>> windows;
        std::vector<std::unique_ptr<LineTimer>> timers;
        for (int i = 0; i < 3; ++i) {
            windows.push_back(std::make_unique<QObject>());
            timers.push_back(std::make_unique<LineTimer>(*rig.line, windows.back().get(), [&, i] {
                order << i;
                rig.line->exchange(makeRequest(ExchangeKind::Poll, pollFrame(1, 1), 7), [](const QByteArray&) {});
            }));
            timers.back()->setInterval(100);
            timers.back()->setEnabled(true);
            // The small offset makes the windows' first ticks fall due one after another.
            QTest::qWait(10);
        }
        QTest::qWait(2500);
        for (auto& t : timers)
            t->setEnabled(false);
        // At 50 ms each, 2500 ms has room for at most about 50 polls. Thirty shows that the line
        // was kept busy and gives the order check enough to work on.
        QVERIFY2(order.size() >= 30, qPrintable(QString::number(order.size())));
        QStringList twice;
        // For each poll, looks at what ran since the same window's previous one. In 0,1,2,0 the
        // last 0 has 1 and 2 between, which is fair; in 0,1,1,2,0 it has 1 twice and is noted. If
        // a window has no earlier poll, lastIndexOf gives -1 and the stretch begins at the start.
        for (int k = 3; k < order.size(); ++k) {
            const int previous = int(order.lastIndexOf(order[k], k - 1));
            const QList<int> between = order.mid(previous + 1, k - previous - 1);
            for (int other = 0; other < 3; ++other)
                if (between.count(other) > 1)
                    twice << QStringLiteral("%1 twice before %2 at %3").arg(other).arg(order[k]).arg(k);
        }
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral(", "))));
    }

    void zeroIntervalStopsTheTicks()
    {
        Rig rig;
        int ticks = 0;
        LineTimer timer(*rig.line, nullptr, [&] { ++ticks; });
        timer.setInterval(20);
        timer.setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return ticks > 0; }, 1000));
        // An interval of 0 stops the ticks without touching the enabled flag; the two are
        // independent.
        timer.setInterval(0);
        QVERIFY(timer.isEnabled());
        const int after = ticks;
        QTest::qWait(100);
        QCOMPARE(ticks, after);
    }

    void crcBytesOfTheLastFrame()
    {
        Rig rig;
        rig.exchange(makeRequest(ExchangeKind::Poll, readRegistersFrame(1, 0, 1), 7));
        // The bytes are held high byte first: the CRC of this request is 0x0A84, which Modbus
        // sends as 84 0A, low byte first.
        QCOMPARE(int(rig.line->CrcBytes[0]), 0x0A);
        QCOMPARE(int(rig.line->CrcBytes[1]), 0x84);
        rig.exchange(makeRequest(ExchangeKind::LongCommand, longPrivateFrame(1, 0x40, 0x16, 0, 0)));
        QCOMPARE(int(rig.line->CrcBytes[0]), 0xB1);
        QCOMPARE(int(rig.line->CrcBytes[1]), 0xFA);
        // The text line carries none: the last CRC stays.
        rig.exchange(makeRequest(ExchangeKind::TextLine, textFrame(1)));
        QCOMPARE(int(rig.line->CrcBytes[0]), 0xB1);
        QCOMPARE(int(rig.line->CrcBytes[1]), 0xFA);
    }

    void noiseNobodyReadsIsNotHoarded()
    {
        rxtest::ScriptedSlave slave;
        PortMap map;
        map.set(1, slave.slavePath());
        SerialControl port(map);
        QString why;
        QVERIFY2(port.open(&why), qPrintable(why));
        // Left uninitialized because the loop below fills every byte. The fixed seed gives the
        // same noise in each run.
        QByteArray noise(256 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(6);
        for (char& c : noise)
            c = char(rng.bounded(256));
        slave.send(noise);
        // Everything has come once its last bytes have; only the newest few kilobytes stay.
        QTRY_VERIFY_WITH_TIMEOUT(port.received().endsWith(noise.right(64)), 10000);
        // At most 8 KiB of the 256 KiB may remain. The lower bound of 64 matches the tail waited
        // for above.
        QVERIFY2(port.inBufferCount() <= 8192, qPrintable(QString::number(port.inBufferCount())));
        QVERIFY(port.inBufferCount() >= 64);
        // What is kept must be an unbroken tail of the noise: old bytes are discarded from the
        // front and none are lost in the middle.
        QVERIFY(noise.endsWith(port.received()));

        // An exchange on the same port still gets its reply.
        Line line(port);
        // Answers the scan of address 1 and returns nothing for other requests. The noise still
        // held by the port must be emptied before the send, or it would turn up in the reply
        // compared below.
        slave.answer = [](const QByteArray& request) {
            return request == scanFrame(1) ? QByteArray::fromHex("0103060106573234374E09") : QByteArray();
        };
        QByteArray reply;
        line.post(nullptr, nullptr, [&] {
            line.exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)), [&](const QByteArray& r) { reply = r; });
        });
        QTRY_COMPARE(reply.toHex(), QByteArray("0103060106573234374e09"));
    }

    void foreignBytesDoNotEndAWaitThatKnowsItsReply_data()
    {
        QTest::addColumn<bool>("knowsItsReply");
        QTest::addColumn<QByteArray>("reply");
        // Also 11 bytes long, so it meets the scan's threshold by count although it begins with
        // address 2.
        const QByteArray foreign = QByteArray::fromHex("0203060206573634371B0B");
        const QByteArray own = QByteArray::fromHex("0103060106573234374E09");
        QTest::newRow("threshold only: the foreign bytes end it") << false << foreign;
        // The reply is everything received, 11 + 11 = 22 bytes: the foreign ones are not cut off,
        // they merely no longer end the wait.
        QTest::newRow("own reply awaited: it comes after them") << true << foreign + own;
    }
    void foreignBytesDoNotEndAWaitThatKnowsItsReply()
    {
        QFETCH(bool, knowsItsReply);
        rxtest::ScriptedSlave slave;
        // Eleven bytes that are not the answer come at once; the answer 100 ms later.
        slave.answer = [&](const QByteArray&) {
            slave.send(QByteArray::fromHex("0203060206573634371B0B"));
            return QByteArray::fromHex("0103060106573234374E09");
        };
        slave.delayMs = 100;
        PortMap map;
        map.set(1, slave.slavePath());
        SerialControl port(map);
        QString why;
        QVERIFY2(port.open(&why), qPrintable(why));
        Line line(port);
        Request r = makeRequest(ExchangeKind::ScanProbe, scanFrame(1));
        // With a test of its own the request is no longer ended by the byte count. It checks the
        // end of what has come, because foreign bytes may stand before the answer.
        if (knowsItsReply)
            r.complete = [](const QByteArray& got) {
                return got.endsWith(QByteArray::fromHex("0103060106573234374E09"));
            };
        QByteArray reply;
        bool done = false;
        line.post(nullptr, nullptr, [&] {
            line.exchange(r, [&](const QByteArray& b) {
                reply = b;
                done = true;
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
        QTEST(reply, "reply");
    }

    void afterJobWaitsForTheJobToEnd()
    {
        Rig rig;
        QObject context;
        QStringList events;
        rig.line->post(nullptr, nullptr, [&] {
            rig.line->exchange(makeRequest(ExchangeKind::ScanProbe, scanFrame(1)), [&](const QByteArray&) {
                // Called before "reply" is noted but run after it: the function is held back until
                // the callback has returned and the job is over, which is why it finds the line
                // idle.
                rig.line->afterJob(&context,
                                   [&] { events << (rig.line->idle() ? "after, line idle" : "after, line busy"); });
                events << "reply";
            });
        });
        QTRY_COMPARE(events, QStringList({"reply", "after, line idle"}));
        // With no job on the line it runs from the event loop.
        rig.line->afterJob(&context, [&] { events << "idle"; });
        // Still 2 right after the call, so the function did not run inside afterJob even with the
        // line idle; the caller can finish its own work first.
        QCOMPARE(events.size(), 2);
        QTRY_COMPARE(events.size(), 3);
    }

    // Every module carries out a frame to address 0 and none answers: a command there would
    // clear, calibrate or readdress the whole line. Reads (the scan reads address 0) go out.
    void noCommandGoesToTheBroadcastAddress_data()
    {
        // The kind travels through the table as an int and is cast back to ExchangeKind where the
        // request is made.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("sent");
        QTest::newRow("energy clear") << int(ExchangeKind::EnergyClear) << energyClearFrame(0) << false;
        QTest::newRow("configuration") << int(ExchangeKind::AddressConfiguration) << configFrame(0, 1, 6) << false;
        QTest::newRow("short calibration") << int(ExchangeKind::ShortCommand) << shortPrivateFrame(0, 0x31) << false;
        QTest::newRow("long calibration")
            << int(ExchangeKind::LongCommand) << longPrivateFrame(0, 0x40, 0x18, 0, 0) << false;
        QTest::newRow("text line") << int(ExchangeKind::TextLine) << textFrame(0) << false;
        // The rows from here on show that refusal takes both a command and address 0: reads to
        // address 0 are sent, and so is the energy clear to address 1.
        QTest::newRow("scan read") << int(ExchangeKind::ScanProbe) << scanFrame(0) << true;
        QTest::newRow("poll") << int(ExchangeKind::Poll) << pollFrame(0, 10) << true;
        QTest::newRow("energy clear of module 1") << int(ExchangeKind::EnergyClear) << energyClearFrame(1) << true;
    }
    void noCommandGoesToTheBroadcastAddress()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, frame);
        QFETCH(bool, sent);
        Rig rig;
        QSignalSpy refused(rig.line.get(), &Line::broadcastRefused);
        qint64 ms = 0;
        const QByteArray reply = rig.exchange(makeRequest(ExchangeKind(kind), frame, 10, 300), &ms);
        // Gives a frame that did go out time to reach the simulator, so its absence from the
        // record means something.
        QTest::qWait(50);
        QCOMPARE(rig.sim.requests().contains(frame), sent);
        QCOMPARE(refused.size(), sent ? 0 : 1);
        if (!sent) {
            // The signal carries the refused frame, and the caller still gets its callback, with
            // an empty reply.
            QCOMPARE(refused[0][0].toByteArray(), frame);
            QVERIFY(reply.isEmpty());
            QVERIFY2(ms < 100, qPrintable(QString::number(ms))); // ends at once, not at its limit
        }
    }
};

// Nothing here needs widgets, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestLine)
#include "tst_line.moc"
