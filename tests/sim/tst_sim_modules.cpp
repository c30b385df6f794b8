// The single-channel (L247, H257, H247, Q257), three-phase current (Q657), frequency (N247)
// and switch-input (D905) modules: their registers, the calibration commands of the first
// two, the switch inputs, and the demo line's modules 5 to 8.
#include <QTest>

#include "benchside.h"
#include "link/frames.h"
#include "sim/demo.h"
#include "sim/switchinputs.h"
#include "sim/transducers.h"
#include "tickview.h"

using namespace rx::sim;
using rxtest::pollReply;

namespace {

// Puts the values of a table row to the module: the signal shares of a single-channel or
// three-phase current module, the hertz of a frequency module, the inputs of a switch-input
// module.
void apply(Module& m, const QList<double>& values)
{
    // behaviourAs gives null for a model of another kind, so only the matching block acts. A value
    // missing from the row counts as 0.
    if (auto* b = m.behaviourAs<SingleChannel>())
        b->signal = values.value(0);
    if (auto* b = m.behaviourAs<ThreePhaseCurrent>())
        for (int phase = 0; phase < 3; ++phase)
            b->signal[std::size_t(phase)] = values.value(phase);
    if (auto* b = m.behaviourAs<Frequency>())
        b->hertz = values.value(0);
    if (auto* b = m.behaviourAs<SwitchInputs>())
        b->setInputs(std::uint8_t(values.value(0)));
}

} // namespace

// Most tests set up a fresh virtual line for each row, so a calibration or a changed signal cannot
// reach the next row. Requests go through the real serial path, and the effect of a command is
// judged by the poll that follows it, not by looking into the module.
class TestModules : public QObject {
    Q_OBJECT
private slots:
    void readings_data();
    void readings();
    void demoLine();
    void commands_data();
    void commands();
    void windowFrames_data();
    void windowFrames();
    void switchInputs();
};

void TestModules::readings_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("words");

    // Single channel: sign-magnitude ten-thousandths of the range.
    QTest::newRow("L247 half range") << QByteArray("L247") << QList<double>{0.5} << 0x10 << 1 << QByteArray("1388");
    // 0.5 is 5000 = 0x1388; the minus sign only sets bit 15, giving 0x9388. Two's complement would
    // give 0xEC78.
    QTest::newRow("H257 reversed") << QByteArray("H257") << QList<double>{-0.5} << 0x10 << 1 << QByteArray("9388");
    QTest::newRow("H247 full range") << QByteArray("H247") << QList<double>{1.0} << 0x10 << 1 << QByteArray("2710");
    QTest::newRow("Q257 smallest negative")
        << QByteArray("Q257") << QList<double>{-0.0001} << 0x10 << 1 << QByteArray("8001");
    // -0.4 of a step rounds to 0, and the sign must go with it, or the word would be 0x8000.
    QTest::newRow("no negative zero") << QByteArray("L247") << QList<double>{-0.00004} << 0x10 << 1
                                      << QByteArray("0000");
    // 40000 steps do not fit in 15 bits, so the magnitude stops at 0x7FFF and the sign bit makes
    // it 0xFFFF.
    QTest::newRow("magnitude clamps") << QByteArray("L247") << QList<double>{-4.0} << 0x10 << 1 << QByteArray("FFFF");
    // Three-phase current: two's complement, phases A, B, C.
    QTest::newRow("Q657 phases") << QByteArray("Q657") << QList<double>{1.0, 0.5, -0.2} << 0x10 << 3
                                 << QByteArray("27101388F830");
    // 40000 and -40000 stop at the ends of a signed word, 0x7FFF and 0x8000, instead of wrapping
    // round to the other sign.
    QTest::newRow("Q657 clamps") << QByteArray("Q657") << QList<double>{4.0, -4.0, 0.0} << 0x10 << 3
                                 << QByteArray("7FFF80000000");
    // Frequency: whole hertz, bit 15 never set.
    QTest::newRow("N247 50 Hz") << QByteArray("N247") << QList<double>{50.0} << 0x10 << 1 << QByteArray("0032");
    // Cutting off the fraction would give 49 = 0x0031.
    QTest::newRow("N247 rounds") << QByteArray("N247") << QList<double>{49.6} << 0x10 << 1 << QByteArray("0032");
    QTest::newRow("N247 largest") << QByteArray("N247") << QList<double>{32767.0} << 0x10 << 1 << QByteArray("7FFF");
    // 40000 would be 0x9C40, with bit 15 set, so the value stops at 0x7FFF.
    QTest::newRow("N247 clamps") << QByteArray("N247") << QList<double>{40000.0} << 0x10 << 1 << QByteArray("7FFF");
    // Switch inputs: the low byte, in both registers; the high byte stays zero.
    QTest::newRow("D905 inputs") << QByteArray("D905") << QList<double>{0xA5} << 0x10 << 1 << QByteArray("00A5");
    // A different pattern from the row above, so that the low and high halves of the byte cannot
    // be mixed up unnoticed.
    QTest::newRow("D905 at 0x0000") << QByteArray("D905") << QList<double>{0x5A} << 0x00 << 1 << QByteArray("005A");
    QTest::newRow("D905 all closed") << QByteArray("D905") << QList<double>{0xFF} << 0x10 << 1 << QByteArray("00FF");
}

// Polled over the line as the windows poll.
void TestModules::readings()
{
    QFETCH(QByteArray, model);
    QFETCH(QList<double>, values);
    QFETCH(int, reg);
    QFETCH(int, count);
    QFETCH(QByteArray, words);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    Module& m = bench.line.addModule(3, model);
    // A model without behaviour would answer polls with zeros, so this check stops the row before
    // a misleading comparison.
    QVERIFY(m.behaviour());
    apply(m, values);

    // Address, function and byte count, then two bytes a register, then two of CRC: three
    // registers make 11 bytes. Used as the threshold, it ends the exchange as soon as the reply is
    // whole.
    const int length = 5 + 2 * count;
    QCOMPARE(bench.exchange(rx::pollFrame(3, std::uint16_t(count), std::uint16_t(reg)), length),
             pollReply(QByteArray::fromHex(words), 3));
}

// The demo line's modules 5 to 8 answer the scan with their model and the polls of their
// windows with the demo signals.
void TestModules::demoLine()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addDemoModules(bench.line);

    const struct {
        std::uint8_t address;
        const char* model;
        int count;
        const char* words;
    } rows[] = {
        {5, "L247", 1, "1392"},         // +0.5010
        {6, "Q657", 3, "272E138807D0"}, // 1.003, 0.5, 0.2
        {7, "N247", 1, "0032"},         // 50 Hz
        {8, "D905", 1, "00A5"},         // inputs 1, 3, 6 and 8 closed
    };
    for (const auto& row : rows) {
        // The scan reply has three bytes of head and the two bytes of register 0x0020 before the
        // four characters of the model code, hence offset 5.
        const QByteArray scan = bench.exchange(rx::scanFrame(row.address), 11);
        QCOMPARE(scan.mid(5, 4), QByteArray(row.model));
        QCOMPARE(bench.exchange(rx::pollFrame(row.address, std::uint16_t(row.count)), 5 + 2 * row.count),
                 pollReply(QByteArray::fromHex(row.words), row.address));
    }
    // The switch-input module must give the same word at register 0x0000 as in the poll above.
    QCOMPARE(bench.exchange(rx::pollFrame(8, 1, 0x0000), 7), pollReply(QByteArray::fromHex("00A5"), 8));
}

// The third byte of the head tells the outcome: the command's own code when it is accepted, 01
// when the module does not know it, 03 when its coefficient is refused. Accepted long commands are
// answered with 8 bytes, accepted short ones with 10, refusals with 5. A refused command must
// leave the reading as it was.
void TestModules::commands_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QByteArray>("head"); // the last reply's first three bytes
    QTest::addColumn<int>("replyLength");
    QTest::addColumn<QByteArray>("words"); // the poll that follows

    using rx::longPrivateFrame;
    using rx::shortPrivateFrame;
    using Requests = QList<QByteArray>;

    // The demo L247 at 5 reads 0.501 (5010 = 0x1392); 1 / 1.002 × 4194304 = 0x3FDF4C.
    const QByteArray l247 = "1392";
    // A coefficient of 0x400000 = 4194304 stands for 1. Here 5010 × 4185932 / 4194304 gives 5000 =
    // 0x1388.
    QTest::newRow("L247 voltage calibration lands on the point")
        << 5 << Requests{longPrivateFrame(5, 0x54, 0x3F, 0xDF, 0x4C)} << hex("05D354") << 8 << QByteArray("1388");
    // 0x200000 is one half: 5010 becomes 2505 = 0x09C9.
    QTest::newRow("L247 current calibration acts on the same channel")
        << 5 << Requests{longPrivateFrame(5, 0x57, 0x20, 0x00, 0x00)} << hex("05D357") << 8 << QByteArray("09C9");
    // One half times two brings back 5010. If the second code replaced the first, the reading
    // would be 10020 = 0x2724.
    QTest::newRow("L247 both codes multiply")
        << 5 << Requests{longPrivateFrame(5, 0x54, 0x20, 0x00, 0x00), longPrivateFrame(5, 0x57, 0x80, 0x00, 0x00)}
        << hex("05D357") << 8 << l247;
    QTest::newRow("L247 neutral coefficient")
        << 5 << Requests{longPrivateFrame(5, 0x57, 0x40, 0x00, 0x00)} << hex("05D357") << 8 << l247;
    QTest::newRow("L247 coefficient 0 refused")
        << 5 << Requests{longPrivateFrame(5, 0x54, 0, 0, 0)} << hex("05D303") << 5 << l247;
    // The signal itself stays at 0.501; the command makes that level read as 0. The voltage zero
    // in the next row does the same to the one channel.
    QTest::newRow("L247 current zero") << 5 << Requests{shortPrivateFrame(5, 0x30)} << hex("05D330") << 10
                                       << QByteArray("0000");
    QTest::newRow("L247 voltage zero") << 5 << Requests{shortPrivateFrame(5, 0x31)} << hex("05D331") << 10
                                       << QByteArray("0000");
    // The coefficient and the zero point are both changed first, so the reading returns to 0x1392
    // only if 0x37 clears both.
    QTest::newRow("L247 standard values undo calibration")
        << 5
        << Requests{longPrivateFrame(5, 0x54, 0x3F, 0xDF, 0x4C), shortPrivateFrame(5, 0x31), shortPrivateFrame(5, 0x37)}
        << hex("05D337") << 10 << l247;
    QTest::newRow("L247 has no phase command")
        << 5 << Requests{longPrivateFrame(5, 0x40, 0x16, 0, 0)} << hex("05D301") << 5 << l247;
    // 0x54 is known in the long form only: the form of the frame counts as well as the code.
    QTest::newRow("L247 rated code in the short form")
        << 5 << Requests{shortPrivateFrame(5, 0x54)} << hex("05D301") << 5 << l247;
    QTest::newRow("L247 another code") << 5 << Requests{longPrivateFrame(5, 0x75, 0x40, 0, 0)} << hex("05D301") << 5
                                       << l247;

    // The demo Q657 at 6 reads 1.003, 0.5, 0.2; 1 / 1.003 × 4194304 = 0x3FCEFE.
    const QByteArray q657 = "272E138807D0";
    // 10030 × 4181758 / 4194304 is 9999.998, so the 0x2710 expected here depends on rounding to
    // the nearest step. Phases B and C must not move.
    QTest::newRow("Q657 phase A calibration") << 6 << Requests{longPrivateFrame(6, 0x75, 0x3F, 0xCE, 0xFE)}
                                              << hex("06D375") << 8 << QByteArray("2710138807D0");
    // Only the second word changes, from 5000 to 2500 = 0x09C4.
    QTest::newRow("Q657 phase B calibration") << 6 << Requests{longPrivateFrame(6, 0x78, 0x20, 0x00, 0x00)}
                                              << hex("06D378") << 8 << QByteArray("272E09C407D0");
    // Doubling takes phase C from 2000 to 4000 = 0x0FA0 and leaves A and B alone.
    QTest::newRow("Q657 phase C calibration") << 6 << Requests{longPrivateFrame(6, 0x7B, 0x80, 0x00, 0x00)}
                                              << hex("06D37B") << 8 << QByteArray("272E13880FA0");
    QTest::newRow("Q657 neutral coefficient")
        << 6 << Requests{longPrivateFrame(6, 0x7B, 0x40, 0, 0)} << hex("06D37B") << 8 << q657;
    QTest::newRow("Q657 coefficient 0 refused")
        << 6 << Requests{longPrivateFrame(6, 0x78, 0, 0, 0)} << hex("06D303") << 5 << q657;
    // The voltage code of the single-channel modules is unknown here, so the answer is 01 although
    // the coefficient itself would do.
    QTest::newRow("Q657 has no voltage code")
        << 6 << Requests{longPrivateFrame(6, 0x54, 0x20, 0, 0)} << hex("06D301") << 5 << q657;
    QTest::newRow("Q657 has no zero point") << 6 << Requests{shortPrivateFrame(6, 0x30)} << hex("06D301") << 5 << q657;

    QTest::newRow("N247 has no private commands")
        << 7 << Requests{shortPrivateFrame(7, 0x37)} << hex("07D301") << 5 << QByteArray("0032");
    QTest::newRow("D905 has no private commands")
        << 8 << Requests{longPrivateFrame(8, 0x54, 0x40, 0, 0)} << hex("08D301") << 5 << QByteArray("00A5");
}

// Each command as the windows send it, to the demo line.
void TestModules::commands()
{
    QFETCH(int, address);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QByteArray, head);
    QFETCH(int, replyLength);
    QFETCH(QByteArray, words);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addDemoModules(bench.line);
    const auto a = std::uint8_t(address);

    // Only the last reply is compared. A refusal of an earlier command in the row would show up
    // just in the poll below. For a length of 5 the expected reply is the head and its CRC, with
    // no filler.
    QCOMPARE(bench.exchangeEach(requests), privateReply(head, replyLength));
    // The words are still hex text here, four digits to a register: the 12 digits of a three-phase
    // row ask for 3 registers.
    const int count = int(words.size()) / 4;
    QCOMPARE(bench.exchange(rx::pollFrame(a, std::uint16_t(count)), 5 + 2 * count),
             pollReply(QByteArray::fromHex(words), a));
}

// The requests are written out with their CRC instead of being built by the frame functions, so a
// mistake in those functions cannot hide itself. In the long frames, with 1A as third byte, the
// CRC stands in bytes 4 and 5, before the three coefficient bytes; in the short ones, with 0A, it
// comes last.
void TestModules::windowFrames_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // before its CRC

    QTest::newRow("57400000 of the single-channel window")
        << QByteArray("L247") << hex("01D31A57BABF400000") << hex("01D357000000");
    QTest::newRow("54400000 of the single-channel window")
        << QByteArray("Q257") << hex("01D31A54FABE400000") << hex("01D354000000");
    QTest::newRow("current zero") << QByteArray("H247") << hex("01D30A30F695") << hex("01D3300000000000");
    QTest::newRow("voltage zero") << QByteArray("H257") << hex("01D30A313755") << hex("01D3310000000000");
    QTest::newRow("standard values") << QByteArray("L247") << hex("01D30A37B757") << hex("01D3370000000000");
    QTest::newRow("7b400000 of the three-phase current window")
        << QByteArray("Q657") << hex("01D31A7BBB62400000") << hex("01D37B000000");
}

// The frames the windows send to a module at address 1, byte for byte, and the whole replies.
void TestModules::windowFrames()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    bench.line.addModule(1, model);
    // The table gives the reply without its CRC, so the threshold is two bytes more: 6 + 2 = 8 for
    // a long command, 8 + 2 = 10 for a short one.
    QCOMPARE(bench.exchange(request, int(reply.size()) + 2, 500), rx::withCrc(reply));
    // The line must have taken the frame as one whole request. The list is not empty here, since
    // the comparison above has already seen a reply.
    QCOMPARE(bench.line.requests().last(), request);
}

void TestModules::switchInputs()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    // The pointer leads into the module on the bench's line, so it must not be used after the
    // bench is gone. Setting inputs through it acts on the module that answers the polls below.
    auto* b = bench.line.addModule(1, "D905").behaviourAs<SwitchInputs>();
    QVERIFY(b);
    QCOMPARE(b->inputs(), std::uint8_t(0));

    // Inputs 1, 3, 6 and 8 closed: 1 0 1 0 0 1 0 1 read from input 8 down to input 1.
    for (int k : {1, 3, 6, 8})
        b->setInput(k, true);
    // Input k is bit k - 1: 1 + 4 + 32 + 128 = 165 = 0xA5.
    QCOMPARE(b->inputs(), std::uint8_t(0xA5));
    // Checks both ends of the byte and an open neighbour of each, where a numbering off by one
    // would show.
    QVERIFY(b->closed(1) && b->closed(8) && !b->closed(2) && !b->closed(7));
    const QByteArray poll = rx::pollFrame(1, 1);
    QCOMPARE(bench.exchange(poll, 7), pollReply(QByteArray::fromHex("00A5"), 1));

    // A change shows in both registers from the next poll on.
    b->setInput(8, false);
    b->setInput(2, true);
    // Closing a closed input changes nothing. From 0xA5, opening 8 gives 0x25 and closing 2 gives
    // 0x27; a toggle of input 3 would leave 0x23.
    b->setInput(3, true); // already closed
    QCOMPARE(bench.exchange(poll, 7), pollReply(QByteArray::fromHex("0027"), 1));
    QCOMPARE(bench.exchange(rx::pollFrame(1, 1, 0x0000), 7), pollReply(QByteArray::fromHex("0027"), 1));

    // There are no inputs 0 and 9.
    b->setInput(0, true);
    // Numbers outside 1 to 8 are ignored when set and read as open, so the byte must still be 0x27
    // afterwards.
    b->setInput(9, true);
    QVERIFY(!b->closed(0) && !b->closed(9));
    QCOMPARE(b->inputs(), std::uint8_t(0x27));
}

// No display is needed, but the application object is, because the exchanges wait in its event
// loop.
QTEST_GUILESS_MAIN(TestModules)
#include "tst_sim_modules.moc"
