/*
 * Tests the monitor's core with hand-made exchange records instead of a serial line. record()
 * builds an exchange with fixed times and feed() passes it to a Capture as its start and then its
 * end; the capture turns it into numbered lines in a bounded ring and updates the counters. A
 * TrafficModel sees those lines only once they are published, so tests call publish() or wait for
 * the capture's own batch. The rest checks verdicts, cell texts, saved files and the journal, and
 * the ring tests also compare the process's memory before and after.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "link/frames.h"
#include "monitor/capture.h"
#include "monitor/counters.h"
#include "monitor/journal.h"
#include "monitor/traffic.h"
#include "monitor/trafficmodel.h"

using namespace rx;
using namespace rx::monitor;

Q_DECLARE_METATYPE(rx::ReplyOutcome)

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The poll of a single-phase module at address 1 and its genuine answer.
const QByteArray kPoll = pollFrame(1, 10);
// Address, function 03, a byte count of 20, twenty data bytes and the CRC: 3 + 20 + 2 = 25 bytes,
// the length that record() sets as threshold and that a poll for ten two-byte registers calls for.
QByteArray answer(std::uint8_t addr = 1)
{
    QByteArray body;
    body.append(char(addr)).append(char(0x03)).append(char(20));
    body.append(QByteArray(20, char(0x11)));
    return withCrc(body);
}

// An exchange as the line reports it, times in ms from 1 s.
ExchangeRecord record(const QByteArray& frame, const QByteArray& reply, ReplyOutcome outcome, double replyMs = 30,
                      const QByteArray& emptied = {})
{
    // The times hang together: bytes emptied at 999 ms, the frame sent from 1000 to 1008 ms, and
    // the reply's last byte replyMs after that, so 1038 ms by default.
    ExchangeRecord r;
    r.who = QStringLiteral("单相窗口");
    r.frame = frame;
    // Frames starting with & are the text lines, which carry no CRC.
    r.frameHasCrc = !frame.startsWith('&');
    r.emptied = emptied;
    r.emptiedNs = emptied.isEmpty() ? 0 : 999'000'000;
    r.sentNs = 1'000'000'000;
    r.lastSentNs = r.sentNs + 8'000'000;
    r.threshold = 25;
    r.timeLimitMs = 300;
    r.reply = reply;
    // Zero stands for no reply at all. The exchange is then taken as over when the 300 ms limit
    // has run out, counted from the start of sending.
    r.lastReceivedNs = reply.isEmpty() ? 0 : r.lastSentNs + qint64(replyMs * 1e6);
    r.takenNs = r.lastReceivedNs ? r.lastReceivedNs : r.sentNs + 300'000'000;
    r.outcome = outcome;
    return r;
}

// The start must come before the end: it enters the emptied bytes, if there are any, and the
// frame, and the end adds the reply line. An exchange thus makes two lines, or three with emptied
// bytes.
void feed(Capture& c, const ExchangeRecord& r)
{
    c.started(r);
    c.ended(r);
}

// The process's resident memory; 0 where the system does not say it in /proc.
long residentKiB()
{
#ifndef Q_OS_UNIX
    return 0;
#else
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second number in statm is the resident size in pages; a line that does not parse
        // counts as 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // Pages to KiB: with pages of 4096 bytes, 1000 pages give 4000.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
#endif
}

} // namespace

// The monitor's core without a line: verdicts, counters, the filter, the forms and the ring.
class TestTraffic : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a frame, the reply to it, whether the verdict is bad and its wording. CRC,
    // address and function are judged separately, so a reply with a wrong CRC still says whether
    // the other two match.
    void verdictOfAReply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("bad");
        QTest::addColumn<QString>("text");
        QByteArray badCrc = answer();
        // Inverting the last byte is certain to change it, whatever the CRC was.
        badCrc[badCrc.size() - 1] = char(~badCrc[badCrc.size() - 1]);
        QTest::newRow("genuine") << kPoll << answer() << false << "CRC正确，地址、功能码相符";
        QTest::newRow("bad CRC") << kPoll << badCrc << true << "CRC错误，地址、功能码相符";
        QTest::newRow("another address") << kPoll << answer(5) << true << "CRC正确，地址不符（05）";
        QTest::newRow("another function") << kPoll << withCrc(hex("01040200")) << true << "CRC正确，功能码不符（04）";
        // Modbus marks an exception by setting the top bit of the function code, so 83 answers 03,
        // and the next byte, 02, is the reason.
        QTest::newRow("exception") << kPoll << withCrc(hex("018302")) << true << "CRC正确，异常响应 02：非法数据地址";
        QTest::newRow("exception of a private command")
            << shortPrivateFrame(1, 0x31) << withCrc(hex("01D301")) << true << "CRC正确，异常响应 01：非法功能";
        // A single byte has no room for a function code or a CRC, so the verdict has to come out
        // without reading past the end.
        QTest::newRow("one byte") << kPoll << hex("01") << true << "CRC错误，无功能码";
        QTest::newRow("the text line is not judged") << textFrame(1) << hex("0D0A") << false << "";
        QTest::newRow("bytes after the answer")
            << kPoll << answer() + hex("5555") << true << "CRC正确，地址、功能码相符，其后多 2 字节";
    }
    void verdictOfAReply()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, reply);
        // The expected length of 25 is what lets the 27-byte reply be judged as a good answer
        // followed by 2 extra bytes.
        const Verdict v = judgeReply(frame, !frame.startsWith('&'), reply, 25);
        QTEST(v.bad(), "bad");
        QTEST(verdictText(v, Direction::Received), "text");
    }

    // Emptied bytes answer no known question, so the verdict names the address and function found
    // in them without saying whether they match. The line counts as an error even though its CRC
    // is right.
    void emptiedBytesSayWhoseTheyLookLike()
    {
        const TrafficLine l = emptiedLine(QStringLiteral("测试"), answer(3), 5);
        QCOMPARE(l.direction, Direction::Emptied);
        QVERIFY(l.error);
        QCOMPARE(l.address, 3);
        QCOMPARE(verdictText(l.verdict, l.direction), QString("CRC正确，地址 03，功能码 03"));
        QCOMPARE(exceptionText(0x06), QString("从站设备忙"));
        QCOMPARE(exceptionText(0x42), QString("未知异常码"));
    }

    // Follows one exchange from record to lines to cell texts, then checks which missing or
    // unexpected replies count as errors.
    void linesOfAnExchange()
    {
        ExchangeRecord r = record(kPoll, answer(), ReplyOutcome::Complete, 42.5, answer(2));
        const std::vector<TrafficLine> start = startLines(r);
        QCOMPARE(start.size(), std::size_t(2));
        QCOMPARE(start[0].direction, Direction::Emptied);
        QCOMPARE(start[0].address, 1); // found under the module asked, as well as under its own
        QCOMPARE(start[0].verdict.address, 2);
        QCOMPARE(start[1].direction, Direction::Sent);
        QCOMPARE(start[1].bytes, kPoll);
        QVERIFY(!start[1].write);
        const TrafficLine reply = replyLine(r);
        // The reply time runs from the last byte sent, not from the start of the frame. The time
        // column below counts from the start and so shows 8 ms more, 50.5 against 42.5.
        QCOMPARE(reply.replyNs, qint64(42'500'000));
        QVERIFY(!reply.error);

        // The base is set to the moment the frame starts, so that line reads 0.0 and its clock
        // time is exactly the one given here.
        const TimeBase time(1'000'000'000, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 100)));
        QCOMPARE(cellText(start[1], ColTime, time), QString("0.0"));
        QCOMPARE(cellText(reply, ColTime, time), QString("50.5"));
        QCOMPARE(cellText(reply, ColReply, time), QString("42.5"));
        QCOMPARE(cellText(start[1], ColBytes, time), QString("01 03 00 10 00 0A C4 08"));
        QCOMPARE(cellText(start[1], ColThreshold, time), QString("25"));
        QCOMPARE(cellText(start[1], ColLimit, time), QString("300"));
        QCOMPARE(cellText(reply, ColOutcome, time), QString("完整"));
        // Emptied bytes belong to no request, so their threshold cell stays empty.
        QCOMPARE(cellText(start[0], ColThreshold, time), QString());
        // The text form separates fields by tabs and keeps the empty ones, so a sent frame still
        // has its places for reply time, outcome and verdict.
        QCOMPARE(formatLine(start[1], time, Format::Text),
                 QString("0.0\t2024-05-06T07:08:09.100\t发送\t单相窗口\t01 03 00 10 00 0A C4 08\t8\t25\t300\t\t\t"));

        // The text line names its module in hex digits and is a write; its silence is no fault.
        const ExchangeRecord text = record(textFrame(10), {}, ReplyOutcome::None);
        QCOMPARE(startLines(text)[0].address, 10);
        QVERIFY(startLines(text)[0].write);
        QVERIFY(!replyLine(text).error);
        // A listen that hears something heard a late reply.
        QVERIFY(replyLine(record({}, answer(), ReplyOutcome::Foreign)).error);
        QVERIFY(!replyLine(record({}, {}, ReplyOutcome::None)).error);
    }

    // Feeds twelve exchanges whose counts can be worked out by hand. The text line and the listen
    // at the end must leave no trace in the counters, as neither asks a module for an answer.
    void countersAfterAKnownSequence()
    {
        Counters c;
        QByteArray badCrc = answer();
        // One bit changed in a data byte spoils the CRC but leaves address and function as they
        // were.
        badCrc[3] = char(badCrc[3] ^ 0x01);
        for (double ms : {20.0, 30.0, 40.0})
            c.add(record(kPoll, answer(), ReplyOutcome::Complete, ms));
        c.add(record(kPoll, {}, ReplyOutcome::None));
        c.add(record(kPoll, answer().left(20), ReplyOutcome::Short));
        c.add(record(kPoll, badCrc, ReplyOutcome::Foreign));
        c.add(record(kPoll, withCrc(hex("018302")), ReplyOutcome::Short, 10));
        c.add(record(kPoll, withCrc(hex("018302")), ReplyOutcome::Short, 12));
        c.add(record(kPoll, answer() + hex("00"), ReplyOutcome::Long));
        c.add(record(pollFrame(2, 10), answer(7), ReplyOutcome::Foreign)); // another module's answer
        c.add(record(textFrame(1), {}, ReplyOutcome::None));               // asks for no answer
        c.add(record({}, answer(), ReplyOutcome::Foreign));                // a listen asks nobody

        QCOMPARE(c.modules().size(), std::size_t(2));
        const ModuleCounters& m = c.modules().at(1);
        // Three complete, one silent, one cut, one garbled, two exceptions and one too long make
        // nine.
        QCOMPARE(m.exchanges, quint64(9));
        QCOMPARE(m.complete, quint64(3));
        QCOMPARE(m.none, quint64(1));
        // The cut reply and the two exceptions, which are also shorter than the 25 bytes asked
        // for.
        QCOMPARE(m.shortReplies, quint64(3));
        QCOMPARE(m.foreign, quint64(1));
        QCOMPARE(m.longReplies, quint64(1));
        QCOMPARE(m.badCrc, quint64(2)); // the cut reply and the garbled one
        QCOMPARE(m.exceptions, (std::map<int, quint64>{{2, 2}}));
        // The module's own answers: three polls, two exceptions and the long one, whose first
        // 25 bytes are the answer.
        QCOMPARE(m.times.count(), quint64(6));
        // The fastest answer is an exception, at 10 ms: a refusal is timed like any other answer
        // of the module.
        QCOMPARE(m.times.minNs(), qint64(10'000'000));
        QCOMPARE(m.times.maxNs(), qint64(40'000'000));
        // The six times are 10, 12, 20, 30, 30 and 40 ms, the long reply having the default 30.
        // Half of six is three, and the third is 20; the 0.1 ms of tolerance allows for times
        // being kept in bins.
        QVERIFY(qAbs(m.times.percentileNs(0.5) - 20'000'000) <= 100'000);
        // Module 7 answered a poll meant for module 2. The exchange is counted against the module
        // that was asked, but its time is not, since that module said nothing.
        const ModuleCounters& other = c.modules().at(2);
        QCOMPARE(other.foreign, quint64(1));
        QCOMPARE(other.times.count(), quint64(0));

        const std::vector<QStringList> rows = counterRows(c);
        QCOMPARE(rows[0].size(), counterTitles().size());
        QCOMPARE(rows[0][0], QString("1 (01H)"));
        QCOMPARE(rows[0][8], QString("02 非法数据地址×2"));
        QCOMPARE(rows[0][9], QString("10.0"));
        QCOMPARE(rows[0][12], QString("40.0"));
        QCOMPARE(rows[1][9], QString()); // no answer: no times
    }

    // Checks that percentiles taken from bins stay close to the true values without each sample
    // being stored.
    void percentilesWithinABin()
    {
        ReplyTimes t;
        for (int i = 1000; i >= 1; --i) // 1 .. 1000 ms, in no particular order
            t.add(qint64(i) * 1'000'000);
        QCOMPARE(t.count(), quint64(1000));
        // The allowed error grows with the value, as the bins do: 500/200 + 1 = 3.5 ms at the
        // median and 990/200 + 1 = 5.95 ms at the 99th percentile.
        QVERIFY(qAbs(t.percentileNs(0.5) - 500'000'000) <= 500'000'000 / 200 + 1'000'000);
        QVERIFY(qAbs(t.percentileNs(0.99) - 990'000'000) <= 990'000'000 / 200 + 1'000'000);
        // The top percentile must be the exact maximum, not the edge of its bin.
        QCOMPARE(t.percentileNs(1.0), qint64(1'000'000'000));
        QVERIFY(t.bins() < 1500); // a few hundred bins, not a sample each
    }

    void counterResetKeepsTheList()
    {
        Capture c;
        feed(c, record(kPoll, answer(), ReplyOutcome::Complete));
        feed(c, record(kPoll, {}, ReplyOutcome::None));
        QCOMPARE(c.counters().modules().at(1).exchanges, quint64(2));
        c.counters().reset();
        QVERIFY(c.counters().modules().empty());
        QCOMPARE(c.size(), std::size_t(4));
        // The exchange's frame goes with its failed reply among the errors.
        QVERIFY(!c.line(c.firstSeq()).error);
        QVERIFY(c.line(c.firstSeq() + 2).error && c.line(c.firstSeq() + 3).error);
    }

    // Runs a mix of ten lines through several filters, then lifts the filter and checks by
    // sequence number that nothing was lost or reordered.
    void filterHidesButNeverDrops()
    {
        Capture c;
        TrafficModel model(c);
        // Two lines for each of the first three exchanges, three for the one with emptied bytes
        // before it and one for the loose bytes: 2 + 2 + 2 + 3 + 1 = 10.
        auto mix = [&] {
            feed(c, record(kPoll, answer(), ReplyOutcome::Complete));
            feed(c, record(pollFrame(2, 10), {}, ReplyOutcome::None));
            feed(c, record(energyClearFrame(1), withCrc(hex("011000A70001")), ReplyOutcome::Complete));
            feed(c, record(kPoll, answer(), ReplyOutcome::Complete, 30, answer(2)));
            c.emptied(QStringLiteral("测试"), hex("0203"), 2'000'000'000);
            c.publish();
        };
        mix();
        QCOMPARE(model.rowCount(), 10);
        struct Case {
            Filter filter;
            int rows;
        };
        // A filter holds address, function, errors only and writes only, with -1 for no
        // restriction. The last case combines three of them and leaves the answer of module 2
        // emptied before a poll of module 1: it is filed under 1, has function 03 and is an error.
        const Case cases[] = {
            {{1, -1, false, false}, 7},    // three exchanges of module 1 and the bytes emptied before one
            {{2, -1, false, false}, 4},    // the poll of 2, the emptied answer of 2, the loose bytes of 2
            {{-1, 0x10, false, false}, 2}, // the energy clear
            {{-1, -1, true, false}, 4},    // the silent exchange whole, and both emptied lines
            {{-1, -1, false, true}, 2},    {{1, 0x03, true, false}, 1},
        };
        for (const Case& k : cases) {
            model.setFilter(k.filter);
            QCOMPARE(model.rowCount(), k.rows);
            // The count alone could be right with the wrong rows, so each row is also put to the
            // filter itself.
            for (int r = 0; r < model.rowCount(); ++r)
                QVERIFY(k.filter.passes(model.lineAt(r)));
        }
        // Lines that come while the filter hides them are there when it is lifted.
        model.setFilter({-1, 0x10, false, false});
        mix();
        // Two lines of the energy clear from each of the two mixes; the second mix arrived while
        // the filter was already on.
        QCOMPARE(model.rowCount(), 4);
        model.setFilter({});
        QCOMPARE(model.rowCount(), 20);
        QCOMPARE(c.size(), std::size_t(20));
        for (int r = 0; r < model.rowCount(); ++r)
            QCOMPARE(model.lineAt(r).seq, c.firstSeq() + quint64(r));
    }

    // Checks that a view gets complete exchanges, many at a time, and that a pause delays them
    // without loss.
    void viewsSeeWholeExchangesInBatches()
    {
        Capture c;
        TrafficModel model(c);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const ExchangeRecord r = record(kPoll, answer(), ReplyOutcome::Complete);
        c.started(r);
        c.publish();
        QCOMPARE(model.rowCount(), 0); // the frame waits for its reply
        c.ended(r);
        for (int i = 0; i < 20; ++i)
            feed(c, r);
        QCOMPARE(model.rowCount(), 0);
        // Nobody publishes here: the capture's own timer has to do it once the wait lets events
        // run. One exchange and twenty more, at two lines each, make 42.
        QTRY_COMPARE(model.rowCount(), 42); // at the next batch, in one insertion
        QCOMPARE(inserted.size(), 1);
        model.setPaused(true);
        feed(c, r);
        c.publish();
        QCOMPARE(model.rowCount(), 42);
        model.setPaused(false);
        // Ending the pause brings the missing two lines at once, with no further publish().
        QCOMPARE(model.rowCount(), 44);
        // A model reset would cost a view its selection, so new lines have to arrive as
        // insertions.
        QCOMPARE(reset.size(), 0);
    }

    // Overfills the ring, then feeds far more and checks that neither its size nor the process's
    // memory keeps growing.
    void ringBoundsTheMemory()
    {
        Capture c;
        TrafficModel model(c);
        const ExchangeRecord r = record(kPoll, answer(), ReplyOutcome::Complete);
        auto run = [&](int exchanges) {
            for (int i = 0; i < exchanges; ++i) {
                feed(c, r);
                // The loop never returns to the event loop, so the capture's timer cannot fire;
                // publishing every 500 exchanges takes its place.
                if (i % 500 == 0)
                    c.publish();
            }
            c.publish();
        };
        run(60'000); // more than the ring holds
        QVERIFY(c.size() <= std::size_t(Capture::kLines));
        // The ring may fall up to one percent short of full, which leaves it free to drop old
        // lines several at a time.
        QVERIFY(c.size() >= std::size_t(Capture::kLines * 99 / 100));
        // Read once the ring is full, so the cost of filling it is not taken for growth.
        const long warm = residentKiB();
        run(150'000);
        const long after = residentKiB();
        // 60,000 and 150,000 exchanges at two lines each make 420,000 lines. Numbering starts at 1
        // and the end is one past the last, hence the extra one.
        QCOMPARE(c.endSeq(), quint64(420'001));
        QVERIFY(c.size() <= std::size_t(Capture::kLines));
        QCOMPARE(model.rowCount(), int(c.size()));
        QCOMPARE(model.lineAt(0).seq, c.firstSeq());
        // The counters still include the exchanges whose lines have long left the ring.
        QCOMPARE(c.counters().modules().at(1).exchanges, quint64(210'000));
#if !defined(__SANITIZE_ADDRESS__) && defined(Q_OS_UNIX)
        // (AddressSanitizer holds freed memory back on purpose; Windows has no /proc to read.)
        QVERIFY2(after - warm < 4096, qPrintable(QStringLiteral("%1 KiB more").arg(after - warm)));
#else
        Q_UNUSED(warm);
        Q_UNUSED(after);
#endif
    }

    // Each reply comes in a buffer of the serial layer's reading size, as the port reads it; a
    // full ring, listed, keeps the lines' own bytes only: its accounting and the process's
    // memory both stay within the ring's stated 15 MiB.
    void fullRingKeepsOnlyTheBytes()
    {
        const long start = residentKiB();
        Capture c;
        TrafficModel model(c);
        ExchangeRecord r = record(kPoll, answer(), ReplyOutcome::Complete);
        auto feedRead = [&](int exchanges) {
            for (int i = 0; i < exchanges; ++i) {
                QByteArray read;
                // A QByteArray copy shares its buffer, spare capacity included. A line that merely
                // shared this one would hold 32 KiB for a reply of 25 bytes, about 1.8 GiB over
                // 60,000 replies.
                read.reserve(32 * 1024);
                read.append(answer());
                r.reply = read;
                feed(c, r);
                if (i % 500 == 0)
                    c.publish();
            }
            c.publish();
        };
        feedRead(500);
        // The cost of a line is first taken over 1000 lines, so that a wasteful one shows before
        // the ring is filled.
        const std::size_t perLine = c.heldBytes() / c.size();
        QVERIFY2(perLine < 200, qPrintable(QStringLiteral("%1 bytes a line").arg(perLine)));
        feedRead(60'000); // past the ring's size
        QVERIFY(c.size() >= std::size_t(Capture::kLines * 99 / 100));
        QCOMPARE(model.rowCount(), int(c.size()));
        QVERIFY2(c.heldBytes() < 15 * 1024 * 1024, qPrintable(QString::number(c.heldBytes())));
        QVERIFY(c.heldBytes() / c.size() < 200);
#if !defined(__SANITIZE_ADDRESS__)
        // Where the resident size cannot be read, both readings are 0 and the ring's own
        // accounting above is the measure that counts.
        const long grown = residentKiB() - start;
        QVERIFY2(grown < 15 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
#else
        Q_UNUSED(start); // (AddressSanitizer holds freed memory back on purpose.)
#endif
    }

    void savedRangeAsTextAndCsv()
    {
        QTemporaryDir dir;
        Capture c;
        ExchangeRecord r = record(kPoll, answer(), ReplyOutcome::Complete);
        // A comma and quotation marks in the source name force the CSV form to quote the field and
        // double the inner quotes.
        r.who = QStringLiteral("单相, \"窗口\"");
        // Placed by the capture's own time base, as the saved range is given in its milliseconds.
        // The times that depend on the start have to be moved along with it.
        r.sentNs = c.time().ns(100);
        r.lastSentNs = r.sentNs + 8'000'000;
        r.lastReceivedNs = r.lastSentNs + 30'000'000;
        feed(c, r);
        ExchangeRecord later = r;
        later.sentNs = c.time().ns(1000);
        later.lastSentNs = later.sentNs + 8'000'000;
        later.reply.clear();
        later.lastReceivedNs = 0;
        later.takenNs = later.sentNs + 300'000'000;
        later.outcome = ReplyOutcome::None;
        feed(c, later);

        QString why;
        const QString csv = dir.filePath("a.csv");
        // From 50 to 500 ms takes in the first exchange, sent at 100 and answered at 138 ms, and
        // leaves out the second, sent at 1000 ms.
        QVERIFY(saveLines(csv, Format::Csv, c, 50, 500, {}, &why));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY(all.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(all.mid(3)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3); // the header, the first exchange's two lines
        QCOMPARE(lines[0], QString("时间(ms),时刻,方向,来源,字节,字节数,N,T(ms),应答(ms),结果,判定"));
        QVERIFY(lines[1].startsWith("100.0,"));
        QVERIFY2(lines[1].contains(",\"单相, \"\"窗口\"\"\",01 03 00 10 00 0A C4 08,8,25,300,,,"),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].endsWith(",25,25,300,30.0,完整,CRC正确，地址、功能码相符"), qPrintable(lines[2]));

        const QString text = dir.filePath("b.txt");
        Filter errors;
        errors.errorsOnly = true;
        QVERIFY(saveLines(text, Format::Text, c, 0, 1e9, errors, &why));
        QFile t(text);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QStringList tl = QString::fromUtf8(t.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The heading, the unanswered frame and the line for its missing reply; the answered
        // exchange is filtered out.
        QCOMPARE(tl.size(), 3);
        // Shifted by one because the saved form has the clock time as its second field, a column
        // the list does not show.
        QCOMPARE(tl[2].split(QLatin1Char('\t')).value(ColOutcome + 1), QString("无应答"));

        QVERIFY(!saveLines(dir.filePath("no/such/dir/c.txt"), Format::Text, c, 0, 1e9, {}, &why));
        QVERIFY(!why.isEmpty());
    }

    // Provokes a write failure twice, once at the opening and once in the middle of a journal, and
    // expects the journal to close itself and report the second exactly once.
    void journalStopsOnAWriteError()
    {
#ifndef Q_OS_UNIX
        QSKIP("a full disk is made with /dev/full and a file size limit, which only Unix has");
#else
        Journal j;
        QString why;
        // The heading is handed to the system at once: a full disk shows at the opening.
        QVERIFY(!j.open("/dev/full", &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!j.isOpen());

        // A file that cannot grow past 8 KiB stands for a disk that fills up meanwhile.
        QTemporaryDir dir;
        QVERIFY(j.open(dir.filePath("j.log"), &why));
        QSignalSpy failed(&j, &Journal::failed);
        const TrafficLine l = replyLine(record(kPoll, answer(), ReplyOutcome::Complete));
        const TimeBase time;
        // Going past the file size limit raises SIGXFSZ, which would end the process; with the
        // signal ignored, the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // Only the soft limit is lowered, so the process may raise it again afterwards without
        // special rights.
        rlimit small = before;
        small.rlim_cur = 8192;
        setrlimit(RLIMIT_FSIZE, &small);
        for (int i = 0; i < 200 && j.isOpen(); ++i) {
            j.write(l, time);
            // Every twentieth round waits longer than the flush interval, so buffered lines really
            // reach the file and meet the limit; the other rounds just let pending events run.
            QTest::qWait(i % 20 == 0 ? Journal::kFlushMs + 50 : 0);
        }
        // Put back before the checks: a failing QCOMPARE leaves the function at once, and the low
        // limit would then stay on the whole process.
        setrlimit(RLIMIT_FSIZE, &before);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed[0][0].toString().isEmpty());
        QVERIFY(!j.isOpen());
        j.write(l, time); // a closed journal takes nothing
        QCOMPARE(failed.size(), 1);
        QFile f(dir.filePath("j.log"));
        // More than 4096 bytes shows that what was written before the failure is still there.
        QVERIFY(f.size() <= 8192 && f.size() > 4096);
#endif
    }
};

QTEST_MAIN(TestTraffic)
#include "tst_traffic.moc"
