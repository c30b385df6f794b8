#include <QTest>
#include <cmath>

#include "modules/singlechannel.h"
#include "testwin/fourwire.h"
#include "testwin/singlephase.h"
#include "testwin/threewire.h"
#include "tickview.h"

using namespace rx;
using namespace rxtest;

// What the automatic checks report of every box they judge: the expected value and band they
// used, the verdict that marks the box, the points it was taken at, and the box's scale and
// resolution. One table over the four windows that check.

namespace {

enum class Window { SinglePhase, ThreeWire, FourWire, SingleChannel };

Tick tickOf(Window w)
{
    switch (w) {
    case Window::SinglePhase: return singlePhaseTick;
    case Window::ThreeWire: return threeWireTick;
    case Window::FourWire: return fourWireTick;
    case Window::SingleChannel: return singleChannelTick;
    }
    return nullptr;
}

// Single-phase: U, I, P, Q, PF, f; then the two energies.
QByteArray singlePhase(quint16 u, quint16 i, quint16 p, quint16 q, quint16 pf, quint16 f)
{
    return registerData({u, i, p, q, pf, f}, {0, 0});
}

// Three-wire: Ua, Ia, Uc, Ic, P, Q, PF, f; then the energies.
QByteArray threeWire(quint16 u, quint16 i, quint16 p, quint16 q, quint16 pf, quint16 f)
{
    return registerData({u, i, u, i, p, q, pf, f}, {0, 0});
}

// Four-wire: Ua, Ia, Ub, Ib, Uc, Ic, P, Q, PF, f; then the energies.
QByteArray fourWire(quint16 ub, quint16 p, quint16 pf, quint16 f)
{
    return registerData({10000, 10000, ub, 10000, 10000, 10000, p, 0, pf, f}, {0, 0});
}

QString pointsOf(const Judgement& j)
{
    const auto one = [](int p) {
        return p == kPointNotUsed ? QString("-") : p == kPointNotSelected ? QString("none") : QString::number(p);
    };
    return one(j.voltPoint) + "/" + one(j.currentPoint) + "/" + one(j.phasePoint);
}

// The checks hold their figures in single precision.
bool near(double a, double b) { return std::abs(a - b) <= 2e-6 * std::max(1.0, std::abs(b)); }

} // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Quantity)

class TestJudgements : public QObject {
    Q_OBJECT
private slots:
    void judgedBoxes_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("u");
        QTest::addColumn<QString>("i");
        QTest::addColumn<int>("box");
        QTest::addColumn<Quantity>("quantity");
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("band");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("points"); // volt/current/phase indices
        QTest::addColumn<double>("fullScale");
        QTest::addColumn<double>("resolution");

        using Q = Quantity;
        const auto sp = Window::SinglePhase;
        // 109.604 V of 220 selects the 50 % point and lies 0.044 V below its band.
        const QByteArray low = singlePhase(4982, 10000, 0x2710, 0, 0x2710, 0xC350);
        QTest::newRow("single-phase voltage below the 50 % band")
            << sp << low << "220"
            << "5" << 1 << Q::Voltage << 0 << 110.0 << double(0.352f) << true << "1/-/-" << 220.0 << 0.022;
        QTest::newRow("single-phase current at 100 %")
            << sp << low << "220"
            << "5" << 2 << Q::Current << 0 << 5.0 << double(0.008f) << false << "-/0/-" << 5.0 << 0.0005;
        // The powers are judged at the points the readings selected: here voltage 50 %.
        QTest::newRow("single-phase active power at the selected points")
            << sp << low << "220"
            << "5" << 3 << Q::ActivePower << -1 << 550.0 << double(3.85f) << true << "1/0/0" << 1100.0 << 0.11;
        QTest::newRow("single-phase power factor at unity")
            << sp << low << "220"
            << "5" << 5 << Q::PowerFactor << -1 << 1.0 << 0.0035 << false << "-/-/0" << 1.0 << 0.0001;
        QTest::newRow("single-phase frequency, a window of 49 to 61 Hz")
            << sp << low << "220"
            << "5" << 6 << Q::Frequency << -1 << 55.0 << 6.0 << false << "-/-/-" << 0.0 << 0.001;
        // +0.6 selects no phase point: zero is expected of the power factor, with no band.
        const QByteArray nopoint = singlePhase(10000, 10000, 0x1770, 0x1F40, 0x1770, 0xC350);
        QTest::newRow("single-phase power factor at no point")
            << sp << nopoint << "100"
            << "5" << 5 << Q::PowerFactor << -1 << 0.0 << 0.0 << true << "-/-/none" << 1.0 << 0.0001;
        QTest::newRow("single-phase reactive power at no point")
            << sp << nopoint << "100"
            << "5" << 4 << Q::ReactivePower << -1 << 0.0 << double(1.75f) << true << "0/0/none" << 500.0 << 0.05;

        // Three-wire at 30 degrees, U = 100, I = 5: K = 500, active K (cos 60 + cos 0) = 750.
        const auto tw = Window::ThreeWire;
        const QByteArray at30 = threeWire(10000, 10000, 15000, 10000, 0x21D4, 0xC350);
        QTest::newRow("three-wire C-phase voltage")
            << tw << at30 << "100"
            << "5" << 3 << Q::Voltage << 2 << 100.0 << double(0.16f) << false << "0/-/-" << 100.0 << 0.01;
        QTest::newRow("three-wire active power at 30 degrees")
            << tw << at30 << "100"
            << "5" << 5 << Q::ActivePower << -1 << 750.0 << 2.625 << false << "0/0/1" << 500.0 << 0.05;
        QTest::newRow("three-wire reactive power at 30 degrees")
            << tw << at30 << "100"
            << "5" << 6 << Q::ReactivePower << -1 << 500.0 << 1.75 << false << "0/0/1" << 500.0 << 0.05;
        // At 135 degrees both expectation and band are negative: judged by their size.
        const QByteArray at135 = threeWire(10000, 10000, 0x8000 | 12247, 7071, 0x9B9F, 0xC350);
        QTest::newRow("three-wire active power at 135 degrees")
            << tw << at135 << "100"
            << "5" << 5 << Q::ActivePower << -1 << -612.3714 << 2.1433 << false << "0/0/4" << 500.0 << 0.05;

        // Four-wire, U = 220, I = 5: the totals are of 3 x U x I, the frequency shows one decimal.
        const auto fw = Window::FourWire;
        const QByteArray bLow = fourWire(4982, 10000, 10000, 0xBF04);
        QTest::newRow("four-wire B-phase voltage fails its own point")
            << fw << bLow << "220"
            << "5" << 3 << Q::Voltage << 1 << 110.0 << double(0.352f) << true << "1/-/-" << 220.0 << 0.022;
        QTest::newRow("four-wire active power of three phases")
            << fw << bLow << "220"
            << "5" << 7 << Q::ActivePower << -1 << 3300.0 << double(11.55f) << false << "0/0/0" << 3300.0 << 0.33;
        QTest::newRow("four-wire frequency of 48.9 Hz")
            << fw << bLow << "220"
            << "5" << 10 << Q::Frequency << -1 << 55.0 << 6.0 << true << "-/-/-" << 0.0 << 0.1;

        // The single-channel window's one box.
        const auto sc = Window::SingleChannel;
        QTest::newRow("single-channel reading out of the 50 % band")
            << sc << registerData({0x13A0}) << "1"
            << "" << 1 << Q::Voltage << -1 << 0.5 << double(0.0016f) << true << "1/-/-" << 1.0 << 0.0001;
        QTest::newRow("single-channel reading at 100 % of 10")
            << sc << registerData({10000}) << "10"
            << "" << 1 << Q::Voltage << -1 << 10.0 << double(0.016f) << false << "0/-/-" << 10.0 << 0.001;
    }
    void judgedBoxes()
    {
        QFETCH(Window, window);
        QFETCH(QByteArray, data);
        QFETCH(QString, u);
        QFETCH(QString, i);
        QFETCH(int, box);
        QFETCH(Quantity, quantity);
        QFETCH(int, phase);
        QFETCH(double, expected);
        QFETCH(double, band);
        QFETCH(bool, fails);
        QFETCH(QString, points);
        QFETCH(double, fullScale);
        QFETCH(double, resolution);

        const TickView v = tickOf(window)(tickInput(pollReply(data), u, i, true));
        QVERIFY(v.judged[box].has_value());
        const Judgement& j = *v.judged[box];
        QCOMPARE(j.quantity, quantity);
        QCOMPARE(j.phase, phase);
        QVERIFY2(near(j.expected, expected), qPrintable(QString::number(j.expected, 'g', 12)));
        QVERIFY2(std::abs(j.band - band) <= 1e-4 * std::max(1.0, band), qPrintable(QString::number(j.band, 'g', 12)));
        QCOMPARE(j.fails, fails);
        // The verdict is the mark the window shows.
        QCOMPARE(v.red[box], fails);
        QCOMPARE(pointsOf(j), points);
        QVERIFY(near(j.fullScale, fullScale));
        QVERIFY2(near(j.resolution, resolution), qPrintable(QString::number(j.resolution, 'g', 12)));
    }

    // Only the automatic check judges, and only what it judges: the energies never, the
    // frequency not while no signal is applied.
    void whatIsJudged_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("judged"); // "1" for a judged box, Text3(0) on
        QTest::newRow("single-phase") << Window::SinglePhase << singlePhase(10000, 10000, 0x2710, 0, 0x2710, 0xC350)
                                      << true << "01111110";
        QTest::newRow("single-phase, no voltage: no frequency")
            << Window::SinglePhase << singlePhase(0, 0, 0, 0, 0x2710, 0) << true << "01111100";
        QTest::newRow("single-phase plain display")
            << Window::SinglePhase << singlePhase(10000, 10000, 0x2710, 0, 0x2710, 0xC350) << false << "00000000";
        QTest::newRow("three-wire, no voltage register: no frequency")
            << Window::ThreeWire << threeWire(0x8000, 0, 0, 0, 0x2710, 0) << true << "0111111100";
        QTest::newRow("four-wire") << Window::FourWire << fourWire(10000, 10000, 10000, 0xC350) << true
                                   << "011111111110";
        QTest::newRow("single-channel") << Window::SingleChannel << registerData({10000}) << true << "01";
        QTest::newRow("single-channel plain") << Window::SingleChannel << registerData({10000}) << false << "00";
    }
    void whatIsJudged()
    {
        QFETCH(Window, window);
        QFETCH(QByteArray, data);
        QFETCH(bool, check);
        QFETCH(QString, judged);
        const TickView v = tickOf(window)(tickInput(pollReply(data), "220", "5", check));
        QString shown;
        for (int k = 0; k < judged.size(); ++k)
            shown += v.judged[k] ? '1' : '0';
        QCOMPARE(shown, judged);
        for (int k = int(judged.size()); k < kMaxBoxes; ++k)
            QVERIFY(!v.judged[k]);
    }

    // A reply that is not complete shows nothing and judges nothing.
    void anIncompleteReplyJudgesNothing()
    {
        const QByteArray reply = pollReply(singlePhase(4982, 10000, 0, 0, 0x2710, 0xC350));
        const TickView v = singlePhaseTick(tickInput(reply.left(reply.size() - 1), "220", "5", true));
        QVERIFY(!v.complete);
        for (const auto& j : v.judged)
            QVERIFY(!j);
    }
};

QTEST_APPLESS_MAIN(TestJudgements)
#include "tst_judgements.moc"
