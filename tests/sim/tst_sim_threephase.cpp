// The three-phase power modules: three-wire W647/W657, four-wire W658/W847/W857/7068 and
// per-phase W947/W957. Their registers as each window reads them, the calibration commands
// acting on the channel they name, the reply lengths each window waits for, the energy
// counters and their clear, and register 0x0020 of the per-phase modules.
#include <QTest>
#include <cmath>
#include <numbers>

#include "benchside.h"
#include "link/frames.h"
#include "sim/demo.h"
#include "sim/models.h"
#include "sim/threephase.h"

using namespace rx::sim;

Q_DECLARE_METATYPE(PowerSignal)

namespace {

// The registers from 0x0010 in the order each window polls them. Voltages and currents are
// two's complement, energies 32-bit sign-magnitude (two registers), frequency unsigned, the
// rest 16-bit sign-magnitude.
QStringList fieldsOf(const QByteArray& model)
{
    static const QStringList threeWire = {"Ua", "Ia", "Uc", "Ic", "P", "Q", "PF", "F", "Ep", "Eq"};
    static const QStringList fourWire = {"Ua", "Ia", "Ub", "Ib", "Uc", "Ic", "P", "Q", "PF", "F", "Ep", "Eq"};
    static const QStringList perPhase = fourWire + QStringList{"Pa", "Pb", "Pc"};
    if (model == "W647" || model == "W657")
        return threeWire;
    if (model == "W947" || model == "W957")
        return perPhase;
    return fourWire;
}

int registersOf(const QStringList& fields) { return int(fields.size()) + 2; } // Ep and Eq take two

// The polled register count of each window: 12, 14 and 17.
int pollCount(const QByteArray& model) { return registersOf(fieldsOf(model)); }
int replyLength(const QByteArray& model) { return 5 + 2 * pollCount(model); }

int word(const QByteArray& b, int at) { return quint8(b[at]) << 8 | quint8(b[at + 1]); }

struct Poll {
    QStringList fields;
    QMap<QString, qint64> value;
};

// A complete reply of the window's length; anything else decodes as nothing.
std::optional<Poll> decode(const QByteArray& model, const QByteArray& reply)
{
    const QStringList fields = fieldsOf(model);
    const int n = registersOf(fields);
    if (reply.size() != 5 + 2 * n || reply[2] != char(2 * n) || rx::withCrc(reply.left(3 + 2 * n)) != reply)
        return std::nullopt;
    Poll p;
    p.fields = fields;
    int at = 3;
    for (const QString& f : fields) {
        const int w = word(reply, at);
        if (f.startsWith('E')) {
            const qint64 magnitude = qint64(w & 0x7FFF) << 16 | word(reply, at + 2);
            p.value[f] = w & 0x8000 ? -magnitude : magnitude;
            at += 4;
            continue;
        }
        if (f.startsWith('U') || f.startsWith('I'))
            p.value[f] = w >= 0x8000 ? w - 0x10000 : w;
        else if (f == QLatin1String("F"))
            p.value[f] = w;
        else
            p.value[f] = w & 0x8000 ? -(w & 0x7FFF) : w;
        at += 2;
    }
    return p;
}

// The measurements of a poll; the energies are looked at on their own.
QString text(const std::optional<Poll>& p)
{
    if (!p)
        return QStringLiteral("no reading");
    QStringList parts;
    for (const QString& f : p->fields)
        if (!f.startsWith('E'))
            parts << f + ' ' + QString::number(p->value[f]);
    return parts.join(' ');
}

// The demo line's three-phase modules at their linearity points.
const QString kW647 = "Ua 10000 Ia 5000 Uc 10000 Ic 5000 P 6124 Q 7071 PF 7071 F 50000";
const QString kW847 = "Ua 10000 Ia 5000 Ub 10030 Ib 5000 Uc 10000 Ic 5000 P 3539 Q 3539 PF 7071 F 50000";
const QString kW947 =
    "Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 5000 P 3536 Q 3536 PF 7071 F 50000 Pa 3536 Pb 3536 Pc 3536";

PowerTransducer* power(Module& m) { return m.behaviourAs<PowerTransducer>(); }

} // namespace

class TestThreePhase : public QObject {
    Q_OBJECT
private slots:
    void readings_data();
    void readings();
    void demoPassesTheCheck_data();
    void demoPassesTheCheck();
    void commands_data();
    void commands();
    void phaseCalibrationLands_data();
    void phaseCalibrationLands();
    void energyCounts_data();
    void energyCounts();
    void energyClearOverTheLine_data();
    void energyClearOverTheLine();
    void perPhaseRegister0x0020();
};

void TestThreePhase::readings_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<PowerSignal>("signal");
    QTest::addColumn<QString>("reading");

    const PowerSignal atPoints = PowerSignal::balanced(1.0, 0.5, 45.0, 50.0);
    QTest::newRow("W647 45° lagging") << QByteArray("W647") << atPoints << kW647;
    // A and C apart, and the ±30° of each line voltage on its own phase: A 0.8 × cos 0°,
    // C 0.36 × cos 60°.
    QTest::newRow("W657 unbalanced, 30° leading")
        << QByteArray("W657") << PowerSignal{{1.0, 0.9, 0.0}, {0.8, 0.4, 0.0}, -30.0, 49.925}
        << "Ua 10000 Ia 8000 Uc 9000 Ic 4000 P 9800 Q -5800 PF 8660 F 49925";
    QTest::newRow("W647 in phase") << QByteArray("W647") << PowerSignal::balanced(1.0, 0.5, 0.0, 50.0)
                                   << "Ua 10000 Ia 5000 Uc 10000 Ic 5000 P 8660 Q 0 PF 10000 F 50000";
    QTest::newRow("W647 135°") << QByteArray("W647") << PowerSignal::balanced(1.0, 0.5, 135.0, 50.0)
                               << "Ua 10000 Ia 5000 Uc 10000 Ic 5000 P -6124 Q 7071 PF -7071 F 50000";
    QTest::newRow("W847 45° lagging") << QByteArray(
        "W847") << atPoints << "Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 5000 P 3536 Q 3536 PF 7071 F 50000";
    // Totals of 3 × U × I: (1 + 0.25 + 0.02) × cos 60° / 3.
    const PowerSignal unbalanced{{1.0, 0.5, 0.2}, {1.0, 0.5, 0.1}, 60.0, 60.0};
    QTest::newRow("W658 unbalanced, 60°")
        << QByteArray("W658") << unbalanced
        << "Ua 10000 Ia 10000 Ub 5000 Ib 5000 Uc 2000 Ic 1000 P 2117 Q 3666 PF 5000 F 60000";
    QTest::newRow("W857 225°") << QByteArray("W857") << PowerSignal::balanced(1.0, 0.5, 225.0, 50.0)
                               << "Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 5000 P -3536 Q -3536 PF -7071 F 50000";
    QTest::newRow("7068 over range")
        << QByteArray("7068") << PowerSignal::balanced(1.2, 1.0, 0.0, 50.0)
        << "Ua 12000 Ia 10000 Ub 12000 Ib 10000 Uc 12000 Ic 10000 P 12000 Q 0 PF 10000 F 50000";
    QTest::newRow("W947 45° lagging") << QByteArray("W947") << atPoints << kW947;
    // The phases' powers are of U × I, the totals of 3 × U × I.
    QTest::newRow("W957 unbalanced, 60°")
        << QByteArray("W957") << unbalanced
        << "Ua 10000 Ia 10000 Ub 5000 Ib 5000 Uc 2000 Ic 1000 P 2117 Q 3666 PF 5000 F 60000 Pa 5000 Pb 1250 Pc 100";
    QTest::newRow("W947 225°") << QByteArray("W947") << PowerSignal::balanced(1.0, 0.5, 225.0, 50.0)
                               << "Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 5000 P -3536 Q -3536 PF -7071 F 50000 "
                                  "Pa -3536 Pb -3536 Pc -3536";
}

// Polled over the line as each window polls: 12 registers (29 bytes), 14 (33), 17 (39).
void TestThreePhase::readings()
{
    QFETCH(QByteArray, model);
    QFETCH(PowerSignal, signal);
    QFETCH(QString, reading);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    PowerTransducer* b = power(bench.line.addModule(7, model));
    QVERIFY(b);
    b->signal = signal;

    QCOMPARE(text(decode(model, bench.exchange(rx::pollFrame(7, std::uint16_t(pollCount(model))), replyLength(model)))),
             reading);
}

void TestThreePhase::demoPassesTheCheck_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("outOfBand");

    QTest::newRow("W647") << 2 << kW647 << QStringList{};
    QTest::newRow("W847: B-phase voltage 0.3 % high") << 3 << kW847 << QStringList{"Ub"};
    QTest::newRow("W947") << 4 << kW947 << QStringList{};
}

// Each reading of the demo modules against the point it sits on, with the bands of the
// automatic check (ranges 1 V and 1 A, so that a register counts ten-thousandths of them):
// voltages and currents 0.16 % of the range, powers 0.35 % of the rated power, the power
// factor 0.35 % of cos φ. The three-wire totals are expected as K × (E + F) and K × 2 × G,
// with degrees turned to radians with π taken as 3.14159.
void TestThreePhase::demoPassesTheCheck()
{
    QFETCH(int, address);
    QFETCH(QString, reading);
    QFETCH(QStringList, outOfBand);

    VirtualLine line;
    addDemoModules(line);
    Module* m = line.module(std::uint8_t(address));
    QVERIFY(m);
    const auto p =
        decode(m->model(), m->answer(rx::pollFrame(std::uint8_t(address), std::uint16_t(pollCount(m->model()))), 0.0));
    QCOMPARE(text(p), reading);

    constexpr double k = 0.017453277777777776;
    const double cosPhi = 0.7071;
    const double pU = 1.0, pI = 0.5; // the 100 % voltage and 50 % current points
    struct Expected {
        double value;
        double band;
    };
    QMap<QString, Expected> expected;
    for (const QString& f : p->fields) {
        if (f.startsWith('U'))
            expected[f] = {10000 * pU, 16};
        else if (f.startsWith('I'))
            expected[f] = {10000 * pI, 16};
    }
    if (m->model() == "W647") {
        const double e = std::cos((30 + 45) * k), fF = std::cos((30 - 45) * k), g = std::cos((90 - 45) * k);
        expected["P"] = {10000 * pU * pI * (e + fF), 10000 * (e + fF) * 0.35 / 100};
        expected["Q"] = {10000 * pU * pI * 2 * g, 10000 * 2 * g * 0.35 / 100};
    } else {
        expected["P"] = {10000 * pU * pI * cosPhi, 35};
        expected["Q"] = {10000 * pU * pI * cosPhi, 35};
    }
    for (const char* phase : {"Pa", "Pb", "Pc"})
        if (p->fields.contains(phase))
            expected[phase] = {10000 * pU * pI * cosPhi, 35};
    expected["PF"] = {10000 * cosPhi, 10000 * cosPhi * 0.35 / 100};
    expected["F"] = {55000, 6000}; // 49 to 61 Hz

    QStringList failed;
    for (const QString& f : p->fields) {
        if (f.startsWith('E'))
            continue;
        QVERIFY2(expected.contains(f), qPrintable(f));
        if (std::fabs(double(p->value[f]) - expected[f].value) > expected[f].band)
            failed << f;
    }
    QCOMPARE(failed, outOfBand);
}

void TestThreePhase::commands_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QByteArray>("head"); // the last reply's first three bytes
    QTest::addColumn<int>("length");      // the last reply's length
    QTest::addColumn<QString>("reading"); // the poll that follows

    using rx::longPrivateFrame;
    using rx::shortPrivateFrame;
    const auto times1125 = [](std::uint8_t address, std::uint8_t code) {
        return QList<QByteArray>{longPrivateFrame(address, code, 0x48, 0x00, 0x00)};
    };

    // Three-wire, address 2: short commands and the initial phase value 16 bytes, the others 8.
    QTest::newRow("W647 Ua") << 2 << times1125(2, 0x60) << hex("02D360") << 8
                             << "Ua 11250 Ia 5000 Uc 10000 Ic 5000 P 6285 Q 7513 PF 7071 F 50000";
    QTest::newRow("W647 Uc") << 2 << times1125(2, 0x63) << hex("02D363") << 8
                             << "Ua 10000 Ia 5000 Uc 11250 Ic 5000 P 6727 Q 7513 PF 7071 F 50000";
    QTest::newRow("W647 Ia") << 2 << times1125(2, 0x66) << hex("02D366") << 8
                             << "Ua 10000 Ia 5625 Uc 10000 Ic 5000 P 6285 Q 7513 PF 7071 F 50000";
    QTest::newRow("W647 Ic") << 2 << times1125(2, 0x69) << hex("02D369") << 8
                             << "Ua 10000 Ia 5000 Uc 10000 Ic 5625 P 6727 Q 7513 PF 7071 F 50000";
    QTest::newRow("W647 coefficient 0") << 2 << QList<QByteArray>{longPrivateFrame(2, 0x60, 0, 0, 0)} << hex("02D303")
                                        << 5 << kW647;
    QTest::newRow("W647 refuses a four-wire code") << 2 << times1125(2, 0x6C) << hex("02D301") << 5 << kW647;
    QTest::newRow("W647 refuses a single-phase code") << 2 << times1125(2, 0x54) << hex("02D301") << 5 << kW647;
    QTest::newRow("W647 current zero") << 2 << QList<QByteArray>{shortPrivateFrame(2, 0x30)} << hex("02D330") << 16
                                       << "Ua 10000 Ia 0 Uc 10000 Ic 0 P 0 Q 0 PF 7071 F 50000";
    QTest::newRow("W647 voltage zero") << 2 << QList<QByteArray>{shortPrivateFrame(2, 0x31)} << hex("02D331") << 16
                                       << "Ua 0 Ia 5000 Uc 0 Ic 5000 P 0 Q 0 PF 7071 F 50000";
    QTest::newRow("W647 standard values")
        << 2
        << QList<QByteArray>{longPrivateFrame(2, 0x63, 0x48, 0, 0), shortPrivateFrame(2, 0x30),
                             longPrivateFrame(2, 0x40, 0x02, 0, 0), shortPrivateFrame(2, 0x37)}
        << hex("02D337") << 16 << kW647;
    QTest::newRow("W647 initial phase value")
        << 2 << QList<QByteArray>{longPrivateFrame(2, 0x40, 0x18, 0, 0)} << hex("02D340") << 16 << kW647;
    QTest::newRow("W647 phase value") << 2 << QList<QByteArray>{longPrivateFrame(2, 0x40, 0x16, 0, 0)} << hex("02D340")
                                      << 8 << "Ua 10000 Ia 5000 Uc 10000 Ic 5000 P 6120 Q 7076 PF 7067 F 50000";

    // Four-wire, address 3 (its B-phase voltage reads 0.3 % high): short commands 22 bytes,
    // every long one 8.
    QTest::newRow("W847 Ua") << 3 << times1125(3, 0x6C) << hex("03D36C") << 8
                             << "Ua 11250 Ia 5000 Ub 10030 Ib 5000 Uc 10000 Ic 5000 P 3686 Q 3686 PF 7071 F 50000";
    QTest::newRow("W847 Ub") << 3 << times1125(3, 0x6F) << hex("03D36F") << 8
                             << "Ua 10000 Ia 5000 Ub 11284 Ib 5000 Uc 10000 Ic 5000 P 3687 Q 3687 PF 7071 F 50000";
    QTest::newRow("W847 Uc") << 3 << times1125(3, 0x72) << hex("03D372") << 8
                             << "Ua 10000 Ia 5000 Ub 10030 Ib 5000 Uc 11250 Ic 5000 P 3686 Q 3686 PF 7071 F 50000";
    QTest::newRow("W847 Ia") << 3 << times1125(3, 0x75) << hex("03D375") << 8
                             << "Ua 10000 Ia 5625 Ub 10030 Ib 5000 Uc 10000 Ic 5000 P 3686 Q 3686 PF 7071 F 50000";
    QTest::newRow("W847 Ib") << 3 << times1125(3, 0x78) << hex("03D378") << 8
                             << "Ua 10000 Ia 5000 Ub 10030 Ib 5625 Uc 10000 Ic 5000 P 3687 Q 3687 PF 7071 F 50000";
    QTest::newRow("W847 Ic") << 3 << times1125(3, 0x7B) << hex("03D37B") << 8
                             << "Ua 10000 Ia 5000 Ub 10030 Ib 5000 Uc 10000 Ic 5625 P 3686 Q 3686 PF 7071 F 50000";
    // What the window sends for Ub reading 1.003 of a 1 V range: 1 / 1.003 × 4194304 = 0x3FCEFE.
    QTest::newRow("W847 Ub calibrated onto its rated value")
        << 3 << QList<QByteArray>{longPrivateFrame(3, 0x6F, 0x3F, 0xCE, 0xFE)} << hex("03D36F") << 8
        << "Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 5000 P 3536 Q 3536 PF 7071 F 50000";
    QTest::newRow("W847 refuses a three-wire code") << 3 << times1125(3, 0x60) << hex("03D301") << 5 << kW847;
    QTest::newRow("W847 refuses a code between channels") << 3 << times1125(3, 0x6D) << hex("03D301") << 5 << kW847;
    QTest::newRow("W847 refuses a code past Ic") << 3 << times1125(3, 0x7E) << hex("03D301") << 5 << kW847;
    QTest::newRow("W847 current zero") << 3 << QList<QByteArray>{shortPrivateFrame(3, 0x30)} << hex("03D330") << 22
                                       << "Ua 10000 Ia 0 Ub 10030 Ib 0 Uc 10000 Ic 0 P 0 Q 0 PF 7071 F 50000";
    QTest::newRow("W847 voltage zero") << 3 << QList<QByteArray>{shortPrivateFrame(3, 0x31)} << hex("03D331") << 22
                                       << "Ua 0 Ia 5000 Ub 0 Ib 5000 Uc 0 Ic 5000 P 0 Q 0 PF 7071 F 50000";
    QTest::newRow("W847 standard values")
        << 3 << QList<QByteArray>{longPrivateFrame(3, 0x6F, 0x3F, 0xCE, 0xFE), shortPrivateFrame(3, 0x37)}
        << hex("03D337") << 22 << kW847;
    QTest::newRow("W847 initial phase value")
        << 3 << QList<QByteArray>{longPrivateFrame(3, 0x40, 0x18, 0, 0)} << hex("03D340") << 8 << kW847;
    QTest::newRow("W847 unknown short command")
        << 3 << QList<QByteArray>{shortPrivateFrame(3, 0x38)} << hex("03D301") << 5 << kW847;

    // Per-phase, address 4: the four-wire commands, and the phase power follows its channel.
    QTest::newRow("W947 Ic") << 4 << times1125(4, 0x7B) << hex("04D37B") << 8
                             << "Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 5625 P 3683 Q 3683 PF 7071 F 50000 "
                                "Pa 3536 Pb 3536 Pc 3977";
    QTest::newRow("W947 current zero")
        << 4 << QList<QByteArray>{shortPrivateFrame(4, 0x30)} << hex("04D330") << 22
        << "Ua 10000 Ia 0 Ub 10000 Ib 0 Uc 10000 Ic 0 P 0 Q 0 PF 7071 F 50000 Pa 0 Pb 0 Pc 0";
    QTest::newRow("W947 initial phase value")
        << 4 << QList<QByteArray>{longPrivateFrame(4, 0x40, 0x18, 0, 0)} << hex("04D340") << 8 << kW947;
}

// Each command as the calibration buttons send it, to the demo line's modules.
void TestThreePhase::commands()
{
    QFETCH(int, address);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QByteArray, head);
    QFETCH(int, length);
    QFETCH(QString, reading);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addDemoModules(bench.line);

    QCOMPARE(bench.exchangeEach(requests), privateReply(head, length));

    const QByteArray model = bench.line.module(std::uint8_t(address))->model();
    QCOMPARE(text(decode(model, bench.exchange(rx::pollFrame(std::uint8_t(address), std::uint16_t(pollCount(model))),
                                               replyLength(model)))),
             reading);
}

void TestThreePhase::phaseCalibrationLands_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<double>("powerFactor"); // what the module reads before
    QTest::addColumn<int>("value");          // the phase value the window sends for it

    // Values of the three-wire and the four-wire windows' rules; 222 travels for -34.
    QTest::newRow("W647 0.712") << QByteArray("W647") << 0.712 << 2;
    QTest::newRow("W647 0.708") << QByteArray("W647") << 0.708 << 20;
    QTest::newRow("W847 0.700") << QByteArray("W847") << 0.700 << 56;
    QTest::newRow("W847 0.720") << QByteArray("W847") << 0.720 << 222;
    QTest::newRow("W947 0.7071") << QByteArray("W947") << 0.7071 << 24;
}

// A module whose input stages shift the phase, calibrated at 45° with the value the window
// computes from its power factor reading, reads 0.7071 within a unit of the last place.
void TestThreePhase::phaseCalibrationLands()
{
    QFETCH(QByteArray, model);
    QFETCH(double, powerFactor);
    QFETCH(int, value);

    Module m(1, model, makeBehaviour(model));
    PowerTransducer* b = power(m);
    QVERIFY(b);
    b->phaseShiftDeg = std::acos(powerFactor) * 180.0 / std::numbers::pi - 45.0;
    const QByteArray poll = rx::pollFrame(1, std::uint16_t(pollCount(model)));
    QCOMPARE(decode(model, m.answer(poll, 0.0))->value["PF"], std::lround(powerFactor * 10000));

    const QByteArray reply = m.answer(rx::longPrivateFrame(1, 0x40, std::uint8_t(value), 0, 0), 0.0);
    QCOMPARE(reply, privateReply(hex("01D340"), 8));
    const qint64 after = decode(model, m.answer(poll, 0.0))->value["PF"];
    QVERIFY2(std::abs(after - 7071) <= 1, qPrintable(QString::number(after)));
}

void TestThreePhase::energyCounts_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<qint64>("active"); // counts after 60 s at the demo's points
    QTest::addColumn<qint64>("reactive");

    // 1000 counts a second of U × I: three-wire 0.5 × (cos 75° + cos 15°) and 2 × 0.5 × sin 45°,
    // four-wire 3 × 0.5 × cos 45°.
    QTest::newRow("W647") << QByteArray("W647") << qint64(36742) << qint64(42426);
    QTest::newRow("W847") << QByteArray("W847") << qint64(63639) << qint64(63639);
    QTest::newRow("W947") << QByteArray("W947") << qint64(63639) << qint64(63639);
}

// Counted with a clock of the test's own, cleared by a write of 0 to 0x00A7.
void TestThreePhase::energyCounts()
{
    QFETCH(QByteArray, model);
    QFETCH(qint64, active);
    QFETCH(qint64, reactive);

    Module m(1, model, makeBehaviour(model));
    const QByteArray poll = rx::pollFrame(1, std::uint16_t(pollCount(model)));
    QCOMPARE(decode(model, m.answer(poll, 100.0))->value["Ep"], 0);

    auto p = decode(model, m.answer(poll, 160.0));
    QCOMPARE(p->value["Ep"], active);
    QCOMPARE(p->value["Eq"], reactive);

    // 120 s at 225°: both powers negative.
    power(m)->signal.phaseDeg = 225.0;
    p = decode(model, m.answer(poll, 280.0));
    QCOMPARE(p->value["Ep"], -active);
    QCOMPARE(p->value["Eq"], -reactive);

    QCOMPARE(m.answer(rx::writeRegisterFrame(1, 0x00A7, 0x00, 0x01), 290.0), rx::withCrc(hex("019003")));
    QVERIFY(decode(model, m.answer(poll, 290.0))->value["Ep"] < -active);
    QCOMPARE(m.answer(rx::energyClearFrame(1), 300.0), rx::withCrc(hex("011000A70001")));
    p = decode(model, m.answer(poll, 300.0));
    QCOMPARE(p->value["Ep"], 0);
    QCOMPARE(p->value["Eq"], 0);
}

void TestThreePhase::energyClearOverTheLine_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<double>("perSecond"); // active energy counts

    QTest::newRow("W647") << 2 << 612.37;
    QTest::newRow("W847") << 3 << 1061.7; // with its B-phase voltage 0.3 % high
    QTest::newRow("W947") << 4 << 1060.7;
}

// The energy clear as the windows send it, then the first full poll and the text line, which
// the module takes without a reply.
void TestThreePhase::energyClearOverTheLine()
{
    QFETCH(int, address);
    QFETCH(double, perSecond);

    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addDemoModules(bench.line);
    const auto a = std::uint8_t(address);
    const QByteArray model = bench.line.module(a)->model();
    const QByteArray poll = rx::pollFrame(a, std::uint16_t(pollCount(model)));

    // The counter runs: at least 100 ms of counting.
    QVERIFY(decode(model, bench.exchange(poll, replyLength(model))));
    QTest::qWait(100);
    const auto before = decode(model, bench.exchange(poll, replyLength(model)));
    QVERIFY(before);
    QVERIFY2(before->value["Ep"] >= qint64(perSecond / 10) - 1, qPrintable(QString::number(before->value["Ep"])));

    QByteArray echo = hex("001000A70001");
    echo[0] = char(a);
    const qint64 clearing = rx::monotonicNs();
    QCOMPARE(bench.exchange(rx::energyClearFrame(a), 8), rx::withCrc(echo));
    const auto after = decode(model, bench.exchange(poll, replyLength(model)));
    const qint64 polled = rx::monotonicNs();
    QVERIFY(after);
    QVERIFY2(after->value["Ep"] >= 0 && after->value["Ep"] <= perSecond * double(polled - clearing) / 1e9 + 1,
             qPrintable(QString::number(after->value["Ep"])));

    QCOMPARE(bench.exchange(rx::textFrame(a), 4, 100), QByteArray());
    QCOMPARE(bench.line.requests().last(), rx::textFrame(a));
    QVERIFY(decode(model, bench.exchange(poll, replyLength(model))));
}

// On the per-phase modules register 0x0020 reads as the C-phase power, while its write still
// moves the module; on the other modules it reads as address and speed.
void TestThreePhase::perPhaseRegister0x0020()
{
    BenchSide bench;
    QVERIFY2(bench.ok(), qPrintable(bench.error));
    addDemoModules(bench.line);
    power(*bench.line.module(4))->signal.current[2] = 0.25;

    // The scan's read: C-phase power 0.25 × cos 45° = 1768 (0x06E8), then the model code.
    QCOMPARE(bench.exchange(rx::scanFrame(4), 11), rx::withCrc(hex("04030606E857393437")));
    QCOMPARE(bench.exchange(rx::scanFrame(3), 11), rx::withCrc(hex("030306030657383437")));

    // A new address and speed: the reply comes from the old address.
    QCOMPARE(bench.exchange(rx::configFrame(4, 9, 7), 8), rx::withCrc(hex("041000200001")));
    QVERIFY(!bench.line.module(4));
    QVERIFY(bench.line.module(9));
    QCOMPARE(bench.line.module(9)->model(), QByteArray("W947"));
    QCOMPARE(bench.line.module(9)->speedCode(), 7);
    QCOMPARE(bench.exchange(rx::scanFrame(4), 11, 100), QByteArray());
    QCOMPARE(bench.exchange(rx::scanFrame(9), 11), rx::withCrc(hex("09030606E857393437")));
    const auto p = decode("W947", bench.exchange(rx::pollFrame(9, 17), 39));
    QCOMPARE(text(p), QStringLiteral("Ua 10000 Ia 5000 Ub 10000 Ib 5000 Uc 10000 Ic 2500 P 2946 Q 2946 "
                                     "PF 7071 F 50000 Pa 3536 Pb 3536 Pc 1768"));

    // A write that is refused leaves the module where it is.
    QCOMPARE(bench.exchange(rx::configFrame(9, 5, 2), 5), rx::withCrc(hex("099003")));
    QVERIFY(bench.line.module(9));
    QCOMPARE(bench.line.module(9)->speedCode(), 7);
}

QTEST_GUILESS_MAIN(TestThreePhase)
#include "tst_sim_threephase.moc"
