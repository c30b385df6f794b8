// The virtual line over a real pseudo-terminal, seen from the bench's serial control and line.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "benchside.h"
#include "link/frames.h"
#include "sim/demo.h"
#include "sim/linethread.h"
#include "testsupport.h"

using rx::sim::Faults;
using rx::sim::VirtualLine;

Q_DECLARE_METATYPE(Faults)

namespace {

// Module 1 W247, 2 W248 (a model without behaviour), 10 D905.
void addModules(VirtualLine& line)
{
    line.addModule(1, "W247");
    line.addModule(2, "W248");
    line.addModule(10, "D905");
}

const QByteArray kScan1Reply = QByteArray::fromHex("0103060106573234374E09");

} // namespace

class TestLine : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void moveToNewAddress();
    void broadcastIsExecutedSilently();
    void faults_data();
    void faults();
    void lateReply();
    void pacing_data();
    void pacing();
    void resynchronises();
    void closingHangsUpTheBench();
    void noiseReachesTheBenchOnly();
    void stableNameFollowsTheLine();
    void servesFromItsOwnThread();
};

void TestLine::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: silence
    QTest::addColumn<bool>("taken");       // recorded as a request, not as garbled

    QByteArray badCrc = rx::scanFrame(1);
    badCrc[6] = char(badCrc[6] ^ 0x80);

    QTest::newRow("scan of module 1") << rx::scanFrame(1) << kScan1Reply << true;
    QTest::newRow("scan of module 10") << rx::scanFrame(10) << rx::withCrc(hex("0A03060A0644393035")) << true;
    QTest::newRow("nobody at 3") << rx::scanFrame(3) << QByteArray() << true;
    QTest::newRow("broadcast read") << rx::scanFrame(0) << QByteArray() << true;
    QTest::newRow("bad CRC") << badCrc << QByteArray() << false;
    QTest::newRow("text line") << rx::textFrame(1) << QByteArray() << true;
    QTest::newRow("measurements of a model without behaviour")
        << rx::pollFrame(2, 10) << rx::withCrc(hex("020314") + QByteArray(20, '\0')) << true;
    QTest::newRow("last register") << rx::readRegistersFrame(2, 0x00FF, 1) << rx::withCrc(hex("0203020000")) << true;
    QTest::newRow("read past the map") << rx::readRegistersFrame(1, 0x00FF, 2) << rx::withCrc(hex("018302")) << true;
    QTest::newRow("read of no register") << rx::readRegistersFrame(1, 0x0010, 0) << rx::withCrc(hex("018303")) << true;
    QTest::newRow("read of 126 registers")
        << rx::readRegistersFrame(1, 0x0000, 126) << rx::withCrc(hex("018303")) << true;
    QTest::newRow("function 04") << rx::withCrc(hex("010400100001")) << rx::withCrc(hex("018401")) << true;
    QTest::newRow("function of unknown length") << rx::withCrc(hex("012B0E0100")) << rx::withCrc(hex("01AB01")) << true;
    QTest::newRow("write into the model code")
        << rx::writeRegisterFrame(1, 0x0021, 0x41, 0x42) << rx::withCrc(hex("019002")) << true;
    QTest::newRow("speed code 2") << rx::configFrame(1, 5, 2) << rx::withCrc(hex("019003")) << true;
    QTest::newRow("speed code 10") << rx::configFrame(1, 5, 10) << rx::withCrc(hex("019003")) << true;
    QTest::newRow("new address 0") << rx::configFrame(1, 0, 6) << rx::withCrc(hex("019003")) << true;
    QTest::newRow("write past the map") << rx::writeRegisterFrame(2, 0x0100, 0, 1) << rx::withCrc(hex("029002"))
                                        << true;
    QTest::newRow("write with a wrong byte count")
        << rx::withCrc(hex("02100030000103000102")) << rx::withCrc(hex("029003")) << true;
    QTest::newRow("private command of a model without behaviour")
        << rx::shortPrivateFrame(2, 0x30) << rx::withCrc(hex("02D301")) << true;
}

// Each request on its own line, so that a fault of one cannot leak into the next.
void TestLine::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, taken);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);

    QCOMPARE(bench.exchange(request, reply.isEmpty() ? 1 : int(reply.size()), 100), reply);
    QCOMPARE(bench.line.requests(), taken ? QList<QByteArray>{request} : QList<QByteArray>{});
    QCOMPARE(bench.line.garbled(), taken ? QList<QByteArray>{} : QList<QByteArray>{request});
}

void TestLine::moveToNewAddress()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);

    // The reply comes from the address the request went to, then the module is at 9, 19200.
    QCOMPARE(bench.exchange(rx::configFrame(1, 9, 7), 8), rx::withCrc(hex("011000200001")));
    QCOMPARE(bench.exchange(rx::scanFrame(1), 11, 100), QByteArray());
    QCOMPARE(bench.exchange(rx::scanFrame(9), 11), rx::withCrc(hex("090306090757323437")));
    QVERIFY(bench.line.module(9));
    QCOMPARE(bench.line.module(9)->speedCode(), 7);
    QVERIFY(!bench.line.module(1));

    // Onto an address that is taken: both modules answer, as on a real line.
    QCOMPARE(bench.exchange(rx::configFrame(9, 2, 6), 8), rx::withCrc(hex("091000200001")));
    QCOMPARE(bench.exchange(rx::scanFrame(2), 22, 200).size(), 22);
}

void TestLine::broadcastIsExecutedSilently()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);

    // The bench's line sends no command to address 0: straight through the port.
    bench.port->output(rx::writeRegisterFrame(0, 0x0030, 0x12, 0x34));
    for (std::uint8_t a : {1, 2, 10})
        QTRY_COMPARE(bench.line.module(a)->reg(0x0030), 0x1234);
    QTest::qWait(100);
    QCOMPARE(bench.port->inBufferCount(), 0); // nobody answered
    QCOMPARE(bench.exchange(rx::readRegistersFrame(10, 0x0030, 1), 7), rx::withCrc(hex("0A03021234")));
}

void TestLine::faults_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<QByteArray>("reply");

    const auto with = [](auto set) {
        Faults f;
        set(f);
        return f;
    };
    QTest::newRow("none") << Faults{} << kScan1Reply;
    QTest::newRow("silent") << with([](Faults& f) { f.silent = true; }) << QByteArray();
    QTest::newRow("truncate 3") << with([](Faults& f) { f.truncate = 3; }) << kScan1Reply.left(8);
    QTest::newRow("truncate all") << with([](Faults& f) { f.truncate = 20; }) << QByteArray();
    QTest::newRow("extra 2") << with([](Faults& f) { f.extra = 2; }) << kScan1Reply + QByteArray(2, '\0');
    QTest::newRow("bad CRC") << with([](Faults& f) { f.badCrc = true; })
                             << QByteArray::fromHex("010306010657323437B1F6");
    QTest::newRow("bad CRC, one extra") << with([](Faults& f) {
        f.badCrc = true;
        f.extra = 1;
    }) << QByteArray::fromHex("010306010657323437B1F600");
}

void TestLine::faults()
{
    QFETCH(Faults, faults);
    QFETCH(QByteArray, reply);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);
    bench.line.module(1)->faults = faults;

    QCOMPARE(bench.exchange(rx::scanFrame(1), reply.isEmpty() ? 1 : int(reply.size()), 100), reply);
    // Only the faulty module misbehaves, and it still hears every request.
    QCOMPARE(bench.exchange(rx::scanFrame(2), 11), rx::withCrc(hex("020306020657323438")));
    QCOMPARE(bench.line.requests().size(), 2);
}

void TestLine::lateReply()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);
    bench.line.module(1)->faults.lateMs = 400;

    // Past the bench's limit: nothing within it, the whole reply some time later.
    QCOMPARE(bench.exchange(rx::scanFrame(1), 11, 200), QByteArray());
    const qint64 sentNs = rx::monotonicNs() - 200'000'000;
    QSignalSpy arrived(bench.port.get(), &rx::SerialControl::bytesArrived);
    QVERIFY(arrived.wait(1000));
    QVERIFY(bench.port->lastReceiveNs() - sentNs >= 390'000'000);
    QCOMPARE(bench.port->input(), kScan1Reply);

    // A late module does not hold up another module's reply.
    QCOMPARE(bench.exchange(rx::scanFrame(1), 1, 50), QByteArray());
    QCOMPARE(bench.exchange(rx::scanFrame(2), 11, 200), rx::withCrc(hex("020306020657323438")));
}

void TestLine::pacing_data()
{
    QTest::addColumn<QString>("benchSettings");
    QTest::addColumn<int>("lineBaud"); // 0: follow the bench
    QTest::addColumn<bool>("paced");
    QTest::addColumn<int>("lineTimeUs"); // 11 characters
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("pieces"); // 0: more than two

    QTest::newRow("follows the bench at 1200") << "1200,n,8,1" << 0 << true << 11 * 10 * 1000000 / 1200 << 1 << 0;
    QTest::newRow("two stop bits make 11 bits") << "1200,n,8,2" << 0 << true << 11 * 11 * 1000000 / 1200 << 1 << 0;
    QTest::newRow("its own 9600 over a bench at 1200")
        << "1200,n,8,1" << 9600 << true << 11 * 10 * 1000000 / 9600 << 1 << 0;
    QTest::newRow("not paced") << "1200,n,8,1" << 0 << false << 0 << 1 << 1;
    // A receive FIFO that hands on 8 bytes at a time: 8, then the last 3 at the end.
    QTest::newRow("in groups of 8") << "1200,n,8,1" << 0 << true << 11 * 10 * 1000000 / 1200 << 8 << 2;
}

void TestLine::pacing()
{
    QFETCH(QString, benchSettings);
    QFETCH(int, lineBaud);
    QFETCH(bool, paced);
    QFETCH(int, lineTimeUs);
    QFETCH(int, chunk);
    QFETCH(int, pieces);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);
    QString why;
    QVERIFY2(bench.port->setSettings(benchSettings, &why), qPrintable(why));
    bench.line.setPacing(paced);
    bench.line.setBaud(lineBaud);
    bench.line.setPacingChunk(chunk);

    QSignalSpy arrivals(bench.port.get(), &rx::SerialControl::bytesArrived);
    qint64 elapsedNs = 0;
    // Woken by every byte (a threshold of 1), so that the arrivals show how the reply comes.
    QCOMPARE(bench.exchange(rx::scanFrame(1), 1, 1000, &elapsedNs, [](const QByteArray& r) { return r.size() >= 11; }),
             kScan1Reply);
    const qint64 elapsedUs = elapsedNs / 1000;
    QVERIFY2(elapsedUs >= lineTimeUs, qPrintable(QString::number(elapsedUs)));
    QVERIFY2(elapsedUs < lineTimeUs + 60'000, qPrintable(QString::number(elapsedUs)));
    if (pieces == 0)
        QVERIFY(arrivals.size() > 2); // the reply trickles in
    else
        QCOMPARE(int(arrivals.size()), pieces);
}

void TestLine::resynchronises()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);
    QSignalSpy garbled(&bench.line, &VirtualLine::garbledReceived);

    // A torn frame is dropped at the gap that follows it; the next frame is understood.
    bench.port->output(rx::scanFrame(1).left(5));
    QVERIFY(garbled.wait(500));
    QCOMPARE(bench.exchange(rx::scanFrame(1), 11), kScan1Reply);

    // A bad CRC loses the rest of its burst, a good frame included; after the gap all is well.
    QByteArray bad = rx::scanFrame(2);
    bad[7] = char(bad[7] ^ 0x01);
    QCOMPARE(bench.exchange(bad + rx::scanFrame(1), 1, 100), QByteArray());
    QCOMPARE(bench.exchange(rx::scanFrame(1), 11), kScan1Reply);

    QCOMPARE(bench.line.garbled(), (QList<QByteArray>{rx::scanFrame(1).left(5), bad + rx::scanFrame(1)}));
    QCOMPARE(bench.line.requests(), (QList<QByteArray>{rx::scanFrame(1), rx::scanFrame(1)}));
}

void TestLine::closingHangsUpTheBench()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);
    QCOMPARE(bench.exchange(rx::scanFrame(1), 11), kScan1Reply);

    QSignalSpy lost(bench.port.get(), &rx::SerialControl::lost);
    QSignalSpy closed(&bench.line, &VirtualLine::closed);
    bench.line.close();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!bench.line.isOpen());
    QVERIFY(lost.wait(1000));
    QCOMPARE(lost[0][0].toString(), bench.line.slavePath());
    QVERIFY(!bench.port->portOpen());
}

void TestLine::noiseReachesTheBenchOnly()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addModules(bench.line);
    const QByteArray noise = hex("55AA0103FF");

    // On a quiet line the bench receives the burst as it is; no module hears it.
    QSignalSpy arrived(bench.port.get(), &rx::SerialControl::bytesArrived);
    bench.line.injectNoise(noise);
    QVERIFY(arrived.wait(1000));
    QTRY_COMPARE(bench.port->received(), noise);
    bench.port->discardInput();
    QTest::qWait(50); // longer than the line's gap at 9600 baud
    QVERIFY(bench.line.requests().isEmpty());
    QVERIFY(bench.line.garbled().isEmpty());

    // During a paced reply the burst lands inside it, and the reply's bytes go on around it.
    QString why;
    QVERIFY2(bench.port->setSettings("1200,n,8,1", &why), qPrintable(why));
    bench.line.setPacing(true);
    // The reply takes 92 ms at 1200 baud: 40 ms after it starts, about five bytes are out.
    QObject context;
    QObject::connect(&bench.line, &VirtualLine::replyQueued, &context,
                     [&] { QTimer::singleShot(40, &context, [&] { bench.line.injectNoise(noise); }); });
    const QByteArray reply = bench.exchange(rx::scanFrame(1), int(kScan1Reply.size() + noise.size()), 1000);
    const qsizetype at = reply.indexOf(noise);
    QVERIFY2(at > 0 && at < kScan1Reply.size(), qPrintable(reply.toHex(' ')));
    QCOMPARE(QByteArray(reply).remove(at, noise.size()), kScan1Reply);
    QCOMPARE(bench.line.requests(), QList<QByteArray>{rx::scanFrame(1)});
}

void TestLine::stableNameFollowsTheLine()
{
    RX_NEEDS_PTY();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("com1");
    VirtualLine line;
    addModules(line);
    QString why;
    QVERIFY2(line.openPty(&why), qPrintable(why));
    QVERIFY2(line.setStableName(name, &why), qPrintable(why));
    QCOMPARE(QFileInfo(name).symLinkTarget(), line.slavePath());

    rx::PortMap map;
    map.set(1, name);
    rx::SerialControl port(map);
    rx::Line wire(port);
    const auto scan1 = [&] {
        QByteArray reply;
        QSignalSpy taken(&wire, &rx::Line::replyTaken);
        wire.post(nullptr, nullptr, [&] {
            wire.exchange(rx::Request{rx::scanFrame(1), 11, 300, true}, [&](const QByteArray& r) { reply = r; });
        });
        return taken.wait(2000) ? reply : QByteArray("no reply taken");
    };
    QVERIFY2(port.open(&why), qPrintable(why));
    QCOMPARE(scan1(), kScan1Reply);

    // Gone: the name goes with it. Back on a new pseudo-terminal: the name leads there.
    QSignalSpy lost(&port, &rx::SerialControl::lost);
    line.close();
    QVERIFY(!QFileInfo(name).isSymLink());
    QVERIFY(lost.wait(1000));
    QVERIFY(!port.open(&why));
    QVERIFY2(line.openPty(&why), qPrintable(why));
    QCOMPARE(QFileInfo(name).symLinkTarget(), line.slavePath());
    QVERIFY2(port.open(&why), qPrintable(why));
    QCOMPARE(scan1(), kScan1Reply);
    port.close();
}

void TestLine::servesFromItsOwnThread()
{
    auto thread = std::make_unique<rx::sim::LineThread>();
    QString why;
    QVERIFY2(thread->start([](VirtualLine& l) { rx::sim::addDemoModules(l); }, &why), qPrintable(why));
    QVERIFY(thread->line()->thread() != QThread::currentThread());

    rx::PortMap map;
    map.set(1, thread->slavePath());
    auto port = std::make_unique<rx::SerialControl>(map);
    QVERIFY2(port->open(&why), qPrintable(why));
    rx::Line wire(*port);
    const auto exchange = [&](const QByteArray& frame) {
        QByteArray reply;
        QSignalSpy taken(&wire, &rx::Line::replyTaken);
        wire.post(nullptr, nullptr, [&] {
            wire.exchange(rx::Request{frame, 11, 200, true}, [&](const QByteArray& r) { reply = r; });
        });
        return taken.wait(2000) ? reply : QByteArray("no reply taken");
    };

    const char* const models[] = {"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"};
    for (std::uint8_t a = 1; a <= 8; ++a) {
        // Register 0x0020 of the W947 holds its C-phase power (45°, 50 % current: 3536).
        const QByteArray identity = a == 4 ? hex("0DD0") : QByteArray().append(char(a)).append(char(6));
        QByteArray body;
        body.append(char(a)).append("\x03\x06", 2).append(identity).append(models[a - 1]);
        QCOMPARE(exchange(rx::scanFrame(a)), rx::withCrc(body));
    }

    // Work posted to the line runs in its thread.
    QTimer done;
    done.setSingleShot(true);
    QSignalSpy ran(&done, &QTimer::timeout);
    thread->post([&done](VirtualLine& l) {
        l.module(8)->faults.silent = true;
        QMetaObject::invokeMethod(&done, qOverload<>(&QTimer::start));
    });
    QVERIFY(ran.wait(1000));
    QCOMPARE(exchange(rx::scanFrame(8)), QByteArray());

    port.reset();
    thread.reset();
}

QTEST_GUILESS_MAIN(TestLine)
#include "tst_sim_line.moc"
