// The single-phase modules W247 and W257: measurement registers from the applied signal,
// energy counters and their clear, and the private calibration commands.
#include <QTest>

#include "benchside.h"
#include "link/frames.h"
#include "sim/demo.h"
#include "sim/encoding.h"
#include "sim/models.h"
#include "sim/singlephase.h"

using namespace rx::sim;

namespace {

// The ten registers from 0x0010 as the bench reads them.
struct Poll {
    // Voltage and current count in hundredths of a percent of the range, so 10000 is 100 %.
    int voltage = 0;
    int current = 0;
    // Both powers are shares of full voltage times full current, again with 10000 for 100 %: half
    // the current at 45° gives 3536.
    int active = 0;
    int reactive = 0;
    // The cosine of the phase angle times 10000, negative when active power is.
    int powerFactor = 0;
    // In millihertz: 50000 is 50 Hz.
    int frequency = 0;
    qint64 activeEnergy = 0;
    qint64 reactiveEnergy = 0;
};

// The high byte comes first. The casts matter because a plain char may be signed, and a byte of
// 0x80 or more would then spill its sign over the whole word. 0x27 0x10 gives 10000.
int word(const QByteArray& b, int at) { return quint8(b[at]) << 8 | quint8(b[at + 1]); }
// 0xEC78 is 60536, and 60536 - 65536 = -5000.
int twosComplement(int w) { return w >= 0x8000 ? w - 0x10000 : w; }
// The top bit is the sign and the other 15 are the size: 0x89C4 gives -0x09C4 = -2500.
int signMagnitude(int w) { return w & 0x8000 ? -(w & 0x7FFF) : w; }
// The same form over two registers, with the one sign bit at the top of the high word: 0x8000 and
// 0x0E10 give -3600. The low word is used whole, without a sign of its own.
qint64 signMagnitude(int hi, int lo)
{
    const qint64 magnitude = qint64(hi & 0x7FFF) << 16 | lo;
    return hi & 0x8000 ? -magnitude : magnitude;
}

// A reply of 25 bytes with the byte count 20; anything else decodes as nothing.
std::optional<Poll> decode(const QByteArray& reply)
{
    // 3 bytes of head, 20 of data and 2 of CRC make 25. The size is tested first, so that an empty
    // or short reply is turned away before a byte of it is read. The CRC is checked by building it
    // again over the first 23 bytes.
    if (reply.size() != 25 || reply[2] != 20 || rx::withCrc(reply.left(23)) != reply)
        return std::nullopt;
    // Takes the register's own number: 0x15 lies at 3 + 2 × 5 = 13, in bytes 13 and 14. Valid from
    // 0x10 to 0x19, the ten registers of the reply.
    const auto reg = [&](int r) { return word(reply, 3 + 2 * (r - 0x10)); };
    Poll p;
    // Voltage and current are in two's complement while the powers and the power factor use sign
    // and magnitude. The two agree for positive values, so a mix-up would show only with negative
    // ones.
    p.voltage = twosComplement(reg(0x10));
    p.current = twosComplement(reg(0x11));
    p.active = signMagnitude(reg(0x12));
    p.reactive = signMagnitude(reg(0x13));
    p.powerFactor = signMagnitude(reg(0x14));
    // Unsigned, since 60 Hz is 60000 and would come out as -5536 if read as two's complement.
    p.frequency = reg(0x15);
    p.activeEnergy = signMagnitude(reg(0x16), reg(0x17));
    p.reactiveEnergy = signMagnitude(reg(0x18), reg(0x19));
    return p;
}

// The measurements of a poll; the energies are looked at on their own.
QString text(const std::optional<Poll>& p)
{
    // A missing or damaged reply becomes a text that matches no expected reading, so the test
    // fails with a clear message and nothing is dereferenced.
    if (!p)
        return QStringLiteral("no reading");
    return QStringLiteral("U %1 I %2 P %3 Q %4 PF %5 F %6")
        .arg(p->voltage)
        .arg(p->current)
        .arg(p->active)
        .arg(p->reactive)
        .arg(p->powerFactor)
        .arg(p->frequency);
}

// A module on no line, whose answer() takes the time as an argument; energyCounts() relies on that
// to choose its own seconds.
Module singlePhase(std::uint8_t address = 1) { return Module(address, "W247", makeBehaviour("W247")); }

// The reference points into the module and is good only as long as that module lives.
SinglePhase& behaviourOf(Module& m) { return *m.behaviourAs<SinglePhase>(); }

} // namespace

class TestSinglePhase : public QObject {
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void readings_data();
    void readings();
    void demoModuleReadsLow();
    void energyCounts();
    void energyOverTheLine();
    void commands_data();
    void commands();
};

void TestSinglePhase::encodings_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("value");
    QTest::addColumn<uint>("expected");

    QTest::newRow("share 100 %") << "share" << 1.0 << 10000u;
    QTest::newRow("share 99.8 %") << "share" << 0.998 << 9980u;
    // -5000 in two's complement: 65536 - 5000 = 60536 = 0xEC78.
    QTest::newRow("share -50 %") << "share" << -0.5 << 0xEC78u;
    // 0.00005 × 10000 = 0.5, which is rounded up to 1, not cut off.
    QTest::newRow("share rounds") << "share" << 0.00005 << 1u;
    QTest::newRow("share clamps high") << "share" << 4.0 << 0x7FFFu;
    QTest::newRow("share clamps low") << "share" << -4.0 << 0x8000u;
    QTest::newRow("sm16 positive") << "sm16" << 0.3536 << 3536u;
    QTest::newRow("sm16 negative") << "sm16" << -0.25 << 0x89C4u;
    // -0.1 rounds to zero, and the sign bit must go with it; otherwise the word would be 0x8000, a
    // minus zero.
    QTest::newRow("sm16 no negative zero") << "sm16" << -0.00001 << 0u;
    // -50000 does not fit into 15 bits, so the size stops at 0x7FFF and the sign bit is kept,
    // giving 0xFFFF.
    QTest::newRow("sm16 clamps") << "sm16" << -5.0 << 0xFFFFu;
    // The 32-bit form cuts the fraction off where the 16-bit ones round: 3600.9 gives 3600. The
    // expected energies below depend on this.
    QTest::newRow("sm32 positive") << "sm32" << 3600.9 << 3600u;
    QTest::newRow("sm32 negative") << "sm32" << -3600.7 << 0x80000E10u;
    QTest::newRow("sm32 no negative zero") << "sm32" << -0.4 << 0u;
    QTest::newRow("sm32 clamps") << "sm32" << 3e9 << 0x7FFFFFFFu;
    QTest::newRow("unsigned") << "unsigned" << 49925.4 << 49925u;
    QTest::newRow("unsigned clamps high") << "unsigned" << 70000.0 << 65535u;
    QTest::newRow("unsigned clamps low") << "unsigned" << -3.0 << 0u;
}

void TestSinglePhase::encodings()
{
    QFETCH(QString, form);
    QFETCH(double, value);
    QFETCH(uint, expected);

    // Any form other than the first three goes to unsignedWord(), so a new form needs a branch of
    // its own here. The results are widened to uint to share one comparison.
    const uint got = form == QLatin1String("share")  ? shareWord(value)
                     : form == QLatin1String("sm16") ? signMagnitude16(value)
                     : form == QLatin1String("sm32") ? signMagnitude32(value)
                                                     : unsignedWord(value);
    QCOMPARE(got, expected);
}

void TestSinglePhase::readings_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("reading");

    QTest::newRow("45° lagging") << QByteArray("W247") << 1.0 << 0.5 << 45.0 << 50.0
                                 << "U 10000 I 5000 P 3536 Q 3536 PF 7071 F 50000";
    // A negative angle turns the sign of reactive power alone: 0.5 × sin(-30°) = -0.25 gives
    // -2500, while the power factor stays positive with the active power.
    QTest::newRow("30° leading") << QByteArray("W247") << 1.0 << 0.5 << -30.0 << 50.0
                                 << "U 10000 I 5000 P 4330 Q -2500 PF 8660 F 50000";
    QTest::newRow("135°, W257") << QByteArray("W257") << 0.5 << 1.0 << 135.0 << 60.0
                                << "U 5000 I 10000 P -3536 Q 3536 PF -7071 F 60000";
    // 120 % is passed on as 12000; readings are not cut off at the rated value.
    QTest::newRow("in phase, over range")
        << QByteArray("W247") << 1.2 << 1.0 << 0.0 << 49.925 << "U 12000 I 10000 P 12000 Q 0 PF 10000 F 49925";
    // The power factor comes from the angle, cos 60° = 0.5, and not from dividing the powers,
    // which would be zero by zero here.
    QTest::newRow("no current") << QByteArray("W247") << 1.0 << 0.0 << 60.0 << 50.0
                                << "U 10000 I 0 P 0 Q 0 PF 5000 F 50000";
}

// Polled over the line as the single-phase window polls: ten registers, 25 bytes.
void TestSinglePhase::readings()
{
    QFETCH(QByteArray, model);
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(double, phase);
    QFETCH(double, frequency);
    QFETCH(QString, reading);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    auto* b = bench.line.addModule(3, model).behaviourAs<SinglePhase>();
    QVERIFY(b);
    b->signal = PowerSignal::balanced(voltage, current, phase, frequency);

    QCOMPARE(text(decode(bench.exchange(rx::pollFrame(3, 10), 25))), reading);
}

void TestSinglePhase::demoModuleReadsLow()
{
    VirtualLine line;
    addDemoModules(line);
    // The demo's -0.2 % on the voltage carries into both powers, 0.998 × 0.5 × 0.70711 = 0.3528,
    // but leaves the power factor alone.
    QCOMPARE(text(decode(line.module(1)->answer(rx::pollFrame(1, 10), 0.0))),
             QStringLiteral("U 9980 I 5000 P 3528 Q 3528 PF 7071 F 50000"));
}

// Counted with a clock of the test's own: 1000 counts per second of full-range power.
void TestSinglePhase::energyCounts()
{
    Module m = singlePhase();
    const QByteArray poll = rx::pollFrame(1, 10);
    // Counting starts at the first poll. Had it started at time zero, 100 s would already have
    // given about 35355.
    QCOMPARE(decode(m.answer(poll, 100.0))->activeEnergy, 0);

    // 60 s at 0.5 × cos 45° = 0.353553 of full power.
    auto p = decode(m.answer(poll, 160.0));
    QCOMPARE(p->activeEnergy, 21213);
    QCOMPARE(p->reactiveEnergy, 21213);

    // 120 s at 135°: active power negative, reactive still positive.
    behaviourOf(m).signal.phaseDeg = 135.0;
    p = decode(m.answer(poll, 280.0));
    // The poll at 280 s charges the whole time since the last one with the signal as it now
    // stands: 21213 - 120 × 353.55 = -21213.
    QCOMPARE(p->activeEnergy, -21213);
    QCOMPARE(p->reactiveEnergy, 63639);

    // A refused value clears nothing; the clear itself answers as a standard write.
    QCOMPARE(m.answer(rx::writeRegisterFrame(1, 0x00A7, 0x00, 0x01), 290.0), rx::withCrc(hex("019003")));
    // The reply repeats the function, the register 0x00A7 and the count of one, without the value
    // written.
    QCOMPARE(m.answer(rx::energyClearFrame(1), 300.0), rx::withCrc(hex("011000A70001")));
    p = decode(m.answer(poll, 300.0));
    QCOMPARE(p->activeEnergy, 0);
    QCOMPARE(p->reactiveEnergy, 0);
    p = decode(m.answer(poll, 301.0));
    // One second at -353.55 counts, cut towards zero to -353.
    QCOMPARE(p->activeEnergy, -353);
    QCOMPARE(p->reactiveEnergy, 353);

    // Time that runs backwards counts nothing.
    p = decode(m.answer(poll, 200.0));
    // Counting the step from 301 s back to 200 s would have added some 35709 to the active energy.
    QCOMPARE(p->activeEnergy, -353);
}

void TestSinglePhase::energyOverTheLine()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    bench.line.addModule(1, "W247");
    const QByteArray poll = rx::pollFrame(1, 10);
    constexpr double kCountsPerSecond = 1000.0 * 0.5 * 0.70710678;

    const auto e1 = decode(bench.exchange(poll, 25));
    // Taken after the first reply and, for t2, before the second poll, so t2 - t1 is no longer
    // than the time the module counted. That makes it fit for the lower limit.
    const qint64 t1 = rx::monotonicNs();
    QTest::qWait(200);
    const qint64 t2 = rx::monotonicNs();
    const auto e2 = decode(bench.exchange(poll, 25));
    const qint64 t3 = rx::monotonicNs();
    QVERIFY(e1 && e2);
    const qint64 grown = e2->activeEnergy - e1->activeEnergy;
    QVERIFY2(grown >= qint64(kCountsPerSecond * double(t2 - t1) / 1e9) - 1, qPrintable(QString::number(grown)));
    // The module counted from the moment it took the first poll, a little before t1, hence the 5
    // ms on top. The one count more allows for both readings being cut to whole numbers.
    QVERIFY2(grown <= qint64(kCountsPerSecond * double(t3 - t1 + 5'000'000) / 1e9) + 1,
             qPrintable(QString::number(grown)));
    // At 45° active and reactive power are equal, so both counters have to grow alike.
    QCOMPARE(e2->reactiveEnergy - e1->reactiveEnergy, grown);

    QCOMPARE(bench.exchange(rx::energyClearFrame(1), 8), rx::withCrc(hex("011000A70001")));
    const qint64 cleared = rx::monotonicNs();
    const auto e3 = decode(bench.exchange(poll, 25));
    const qint64 polled = rx::monotonicNs();
    QVERIFY(e3);
    // Only the transfer time lies between the clear and this poll, so a count of zero is as good
    // as one or two. An energy that was not cleared would exceed the limit.
    QVERIFY2(e3->activeEnergy >= 0
                 && e3->activeEnergy <= qint64(kCountsPerSecond * double(polled - cleared + 5'000'000) / 1e9),
             qPrintable(QString::number(e3->activeEnergy)));

    // The text line that follows the first full poll after a clear is taken without a reply.
    QCOMPARE(bench.exchange(rx::textFrame(1), 4, 100), QByteArray());
    // The silence alone could also mean that the text never arrived, so the line's record of
    // requests is checked too.
    QCOMPARE(bench.line.requests().last(), hex("2630310D"));
}

void TestSinglePhase::commands_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QByteArray>("head"); // the last reply's first three bytes
    QTest::addColumn<int>("replyLength");
    QTest::addColumn<QString>("reading"); // the poll that follows

    using rx::longPrivateFrame;
    using rx::shortPrivateFrame;
    const QString untouched = QStringLiteral("U 9980 I 5000 P 3528 Q 3528 PF 7071 F 50000");
    // Successful replies carry D3 as well; the third byte tells them apart. It repeats the command
    // on success and is 01 or 03 on a refusal.
    const QByteArray refused = hex("01D301");
    const QByteArray badValue = hex("01D303");

    // The demo module reads its voltage 0.2 % low: 9980. 1 / 0.998 × 4194304 = 0x4020D5.
    QTest::newRow("voltage calibration lands on the rated value")
        << QList<QByteArray>{longPrivateFrame(1, 0x54, 0x40, 0x20, 0xD5)} << hex("01D354") << 8
        << "U 10000 I 5000 P 3536 Q 3536 PF 7071 F 50000";
    // 0x480000 / 0x400000 = 1.125, and 5000 × 1.125 = 5625. The powers grow by the same factor.
    QTest::newRow("current calibration by 1.125")
        << QList<QByteArray>{longPrivateFrame(1, 0x57, 0x48, 0x00, 0x00)} << hex("01D357") << 8
        << "U 9980 I 5625 P 3970 Q 3970 PF 7071 F 50000";
    // The second coefficient is 0.5 and applies on top of the first: 1.125 × 0.5 = 0.5625, so 5000
    // becomes 2812.5, rounded to 2813.
    QTest::newRow("calibrations multiply")
        << QList<QByteArray>{longPrivateFrame(1, 0x57, 0x48, 0x00, 0x00), longPrivateFrame(1, 0x57, 0x20, 0x00, 0x00)}
        << hex("01D357") << 8 << "U 9980 I 2813 P 1985 Q 1985 PF 7071 F 50000";
    QTest::newRow("neutral coefficient") << QList<QByteArray>{longPrivateFrame(1, 0x54, 0x40, 0x00, 0x00)}
                                         << hex("01D354") << 8 << untouched;
    QTest::newRow("coefficient 0 is refused")
        << QList<QByteArray>{longPrivateFrame(1, 0x54, 0, 0, 0)} << badValue << 5 << untouched;
    QTest::newRow("current zero") << QList<QByteArray>{shortPrivateFrame(1, 0x30)} << hex("01D330") << 10
                                  << "U 9980 I 0 P 0 Q 0 PF 7071 F 50000";
    QTest::newRow("voltage zero") << QList<QByteArray>{shortPrivateFrame(1, 0x31)} << hex("01D331") << 10
                                  << "U 0 I 5000 P 0 Q 0 PF 7071 F 50000";
    // The last command undoes the voltage, zero and phase steps before it, but the demo's own 0.2
    // % error stays: it belongs to the module and is not a calibration.
    QTest::newRow("standard values undo calibration")
        << QList<QByteArray>{longPrivateFrame(1, 0x54, 0x40, 0x20, 0xD5), shortPrivateFrame(1, 0x30),
                             longPrivateFrame(1, 0x40, 0x0C, 0, 0), shortPrivateFrame(1, 0x37)}
        << hex("01D337") << 10 << untouched;
    // 0x16 is 22, the value from which the two rows below count their units, so the angle does not
    // move. The reply is 16 bytes long where the other phase values get 8.
    QTest::newRow("initial phase value") << QList<QByteArray>{longPrivateFrame(1, 0x40, 0x16, 0, 0)} << hex("01D340")
                                         << 16 << untouched;
    // 22 - 12 = 10 units of 0.0182° towards a larger angle: 45.182°.
    QTest::newRow("phase calibration") << QList<QByteArray>{longPrivateFrame(1, 0x40, 0x0C, 0, 0)} << hex("01D340") << 8
                                       << "U 9980 I 5000 P 3517 Q 3540 PF 7049 F 50000";
    // A negative value travels as value + 256: 22 - (-2) = 24 units.
    QTest::newRow("negative phase value") << QList<QByteArray>{longPrivateFrame(1, 0x40, 0xFE, 0, 0)} << hex("01D340")
                                          << 8 << "U 9980 I 5000 P 3501 Q 3555 PF 7017 F 50000";
    QTest::newRow("unknown short command")
        << QList<QByteArray>{shortPrivateFrame(1, 0x38)} << refused << 5 << untouched;
    QTest::newRow("unknown long command")
        << QList<QByteArray>{longPrivateFrame(1, 0x60, 0x40, 0, 0)} << refused << 5 << untouched;
}

// Each command as the calibration buttons send it, to the demo line's W247.
void TestSinglePhase::commands()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QByteArray, head);
    QFETCH(int, replyLength);
    QFETCH(QString, reading);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addDemoModules(bench.line);

    // The requests go out in order and the last reply is compared. Each row has a bench of its
    // own, so no calibration is carried over to the next.
    QCOMPARE(bench.exchangeEach(requests), privateReply(head, replyLength));
    QCOMPARE(text(decode(bench.exchange(rx::pollFrame(1, 10), 25))), reading);
}

QTEST_GUILESS_MAIN(TestSinglePhase)
#include "tst_sim_singlephase.moc"
