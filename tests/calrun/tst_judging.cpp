#include <QTest>
#include <cmath>

#include "calrun/judging.h"
#include "calrun/uncertainty.h"
#include "modules/singlechannel.h"
#include "modules/switchinputs.h"
#include "testwin/singlephase.h"
#include "testwin/threewire.h"
#include "tickview.h"

using namespace rx;
using namespace rx::calrun;
using namespace rxtest;

namespace {

// A single-phase view with the check on, ranges 220 V and 5 A: voltage and current registers,
// the rest at unity power factor and 50 Hz.
TickView singlePhaseView(quint16 voltage, quint16 current, quint16 active = 0x2710)
{
    const QByteArray data = registerData({voltage, current, active, 0, 0x2710, 0xC350}, {0, 0});
    return singlePhaseTick(tickInput(pollReply(data), "220", "5", true));
}

const PlanPoint kFull{"U100-I100-PF1.0", {100, 100, 0, 50, std::nullopt}};

StandardSource standard(double ofReading = 0.05, double ofRange = 0.01)
{
    StandardSource s;
    s.identity = "标准源 S/N 1";
    s.accuracyOfReading = ofReading;
    s.accuracyOfRange = ofRange;
    return s;
}

std::vector<std::vector<PollReading>> pollsOf(const std::vector<TickView>& views, const PlanPoint& p = kFull)
{
    std::vector<std::vector<PollReading>> polls;
    for (const TickView& v : views)
        polls.push_back(pollReadings(WindowId::Diagnost24, v, p, {220, 5}));
    return polls;
}

const ReadingResult& named(const Measurement& m, const QString& name)
{
    for (const ReadingResult& r : m.readings)
        if (r.name == name)
            return r;
    static const ReadingResult none;
    return none;
}

} // namespace

Q_DECLARE_METATYPE(rx::calrun::Verdict)

class TestJudging : public QObject {
    Q_OBJECT
private slots:
    void uncertaintyBudget_data()
    {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<double>("fullScale");
        QTest::addColumn<double>("resolution");
        QTest::addColumn<double>("ofReading");
        QTest::addColumn<double>("ofRange");
        QTest::addColumn<double>("expanded");
        // 0.05 % of 220 V plus 0.01 % of 220 V = 0.132 V, rectangular: 0.132 / sqrt 3, k = 2.
        QTest::newRow("the source alone")
            << QList<double>{220, 220, 220} << 220.0 << 0.0 << 0.05 << 0.01 << 2 * 0.132 / std::sqrt(3.0);
        // One step of 0.022 V: 0.022 / (2 sqrt 3), k = 2.
        QTest::newRow("the resolution alone")
            << QList<double>{110} << 220.0 << 0.022 << 0.0 << 0.0 << 0.022 / std::sqrt(3.0);
        // s = 0.057735 of four readings; of their mean s / 2; k = 2.
        QTest::newRow("repeatability alone")
            << QList<double>{10, 10.1, 10, 10.1} << 0.0 << 0.0 << 0.0 << 0.0 << 0.0577350269;
        QTest::newRow("a single reading has no repeatability")
            << QList<double>{10.1} << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        // The three together, root sum of squares: source 0.132 / sqrt 3, resolution
        // 0.022 / (2 sqrt 3), repeatability 0.0288675.
        QTest::newRow("all three") << QList<double>{220, 220.1, 220, 220.1} << 220.0 << 0.022 << 0.05 << 0.01
                                   << 2
                                          * std::sqrt(
                                              std::pow((0.05 / 100 * 220.05 + 0.01 / 100 * 220) / std::sqrt(3.0), 2)
                                              + std::pow(0.022 / (2 * std::sqrt(3.0)), 2) + std::pow(0.0288675135, 2));
        QTest::newRow("a negative reading counts by its size")
            << QList<double>{-100} << 100.0 << 0.0 << 0.1 << 0.0 << 2 * 0.1 / std::sqrt(3.0);
    }
    void uncertaintyBudget()
    {
        QFETCH(QList<double>, samples);
        QFETCH(double, fullScale);
        QFETCH(double, resolution);
        QFETCH(double, ofReading);
        QFETCH(double, ofRange);
        QFETCH(double, expanded);
        const UncertaintyBudget b =
            uncertainty({samples.begin(), samples.end()}, fullScale, resolution, ofReading, ofRange);
        QVERIFY2(std::abs(b.expanded - expanded) < 1e-9, qPrintable(QString::number(b.expanded, 'g', 12)));
    }

    // Band 0.375, U 0.125: a pass up to 0.25, undecided up to and with 0.5, a fail beyond.
    void guardedAtTheBandsEdges_data()
    {
        QTest::addColumn<double>("deviation");
        QTest::addColumn<double>("band");
        QTest::addColumn<double>("u");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("on the value") << 0.0 << 0.375 << 0.125 << Verdict::Pass;
        QTest::newRow("at band - U") << 0.25 << 0.375 << 0.125 << Verdict::Pass;
        QTest::newRow("just beyond band - U") << 0.2500001 << 0.375 << 0.125 << Verdict::Undecided;
        QTest::newRow("at the band") << -0.375 << 0.375 << 0.125 << Verdict::Undecided;
        QTest::newRow("at band + U") << 0.5 << 0.375 << 0.125 << Verdict::Undecided;
        QTest::newRow("just beyond band + U") << -0.5000001 << 0.375 << 0.125 << Verdict::Fail;
        QTest::newRow("U as wide as the band: never a pass") << 0.0 << 0.125 << 0.25 << Verdict::Undecided;
        QTest::newRow("no uncertainty: the band itself") << 0.375 << 0.375 << 0.0 << Verdict::Pass;
        QTest::newRow("no uncertainty, beyond") << 0.3750001 << 0.375 << 0.0 << Verdict::Fail;
    }
    void guardedAtTheBandsEdges()
    {
        QFETCH(double, deviation);
        QFETCH(double, band);
        QFETCH(double, u);
        QFETCH(Verdict, verdict);
        QCOMPARE(guardedVerdict(deviation, band, u), verdict);
    }

    void readingsOfAView()
    {
        const std::vector<PollReading> r =
            pollReadings(WindowId::Diagnost24, singlePhaseView(10000, 10000), kFull, {220, 5});
        QStringList names;
        for (const PollReading& p : r)
            names << p.name + "/" + p.unit + "/" + p.shown;
        QCOMPARE(names.join(' '), QString("A相电压/V/220 A相电流/A/5 总有功功率/W/+1100.0000 总无功功率/var/+0.0000 "
                                          "功率因数//+1 频率/Hz/50"));
        QCOMPARE(r[0].value, 220.0);

        // The three-wire window's phases are A and C.
        const QByteArray threeWire = registerData({10000, 10000, 10000, 10000, 0x2710, 0, 0x2710, 0xC350}, {0, 0});
        const TickView tw = threeWireTick(tickInput(pollReply(threeWire), "100", "5", true));
        names.clear();
        for (const PollReading& p : pollReadings(WindowId::Diagnost64, tw, kFull, {100, 5}))
            names << p.name;
        QCOMPARE(names.join(' '), QString("A相电压 A相电流 C相电压 C相电流 总有功功率 总无功功率 功率因数 频率"));

        // A view that is not complete has none.
        TickView incomplete = singlePhaseView(10000, 10000);
        incomplete.complete = false;
        QVERIFY(pollReadings(WindowId::Diagnost24, incomplete, kFull, {220, 5}).empty());

        // The single channel is named by the range it is set with.
        TickInput in = tickInput(pollReply(registerData({5000})), "5", "", true);
        const TickView sc = singleChannelTick(in);
        const PlanPoint half{"50%", {50, 0, 0, 50, std::nullopt}};
        QCOMPARE(pollReadings(WindowId::DiagnostML24, sc, half, {5, 0})[0].name, QString("电压"));
        const PollReading current = pollReadings(WindowId::DiagnostML24, sc, half, {0, 5})[0];
        QCOMPARE(current.name + current.unit, QString("电流A"));
    }

    // Simple acceptance takes the window's verdicts: a reading it marked at any settled poll
    // fails, though the last poll and the mean lie within the band.
    void simpleTakesTheWindowsMarks()
    {
        // 219.67 V is 0.33 V low, in band; 219.626 V is out of it.
        const auto polls =
            pollsOf({singlePhaseView(9985, 10000), singlePhaseView(9983, 10000), singlePhaseView(9985, 10000)});
        const Measurement m = measure(polls, kFull, DecisionRule::Simple, standard(), false, true, {});
        const ReadingResult& u = named(m, "A相电压");
        QCOMPARE(u.verdict, Verdict::Fail);
        QVERIFY(std::abs(u.value - (219.67 * 2 + 219.626) / 3) < 1e-9);
        QCOMPARE(u.shown, QString("219.67"));
        QCOMPARE(u.expected, 220.0);
        QCOMPARE(u.band, double(0.352f));
        // The mean lies within the band: -97.9 % of it.
        QVERIFY(std::abs(u.deviationPercentOfBand - (u.value - 220) / double(0.352f) * 100) < 1e-9);
        QVERIFY(u.deviationPercentOfBand < -97 && u.deviationPercentOfBand > -99);
        QCOMPARE(named(m, "A相电流").verdict, Verdict::Pass);
        QCOMPARE(m.polls, 3);
        QVERIFY(m.settled);
    }

    // Guarded acceptance decides by the mean's deviation against band and U.
    void guardedTakesTheMeanAndU()
    {
        // 219.846 V (0.154 V low of a 0.352 V band), steady: U of the source and the 0.022 V
        // step is 0.153 V, and 0.154 <= 0.352 - 0.153 passes.
        const auto steady = pollsOf({singlePhaseView(9993, 10000), singlePhaseView(9993, 10000)});
        const Measurement pass = measure(steady, kFull, DecisionRule::Guarded, standard(), false, true, {});
        QCOMPARE(named(pass, "A相电压").verdict, Verdict::Pass);
        // With a source five times worse the same reading is undecided.
        const Measurement undecided =
            measure(steady, kFull, DecisionRule::Guarded, standard(0.25, 0.05), false, true, {});
        QCOMPARE(named(undecided, "A相电压").verdict, Verdict::Undecided);
        QVERIFY(named(undecided, "A相电压").uncertainty > 0.13);
    }

    // The check picks its point from the reading: 110 V at the plan's 100 % point selects the
    // 50 % point and lies on it, but fails at the plan's point.
    void anotherPointFailsAtThePlansPoint_data()
    {
        QTest::addColumn<int>("rule");
        QTest::newRow("simple") << int(DecisionRule::Simple);
        QTest::newRow("guarded") << int(DecisionRule::Guarded);
    }
    void anotherPointFailsAtThePlansPoint()
    {
        QFETCH(int, rule);
        const auto polls = pollsOf({singlePhaseView(5000, 10000, 5000), singlePhaseView(5000, 10000, 5000)});
        QVERIFY(!polls.back()[0].judged.fails); // the window passes it
        const Measurement m = measure(polls, kFull, DecisionRule(rule), standard(), false, true, {});
        const ReadingResult& u = named(m, "A相电压");
        QCOMPARE(u.verdict, Verdict::Fail);
        QCOMPARE(u.note, QString("示值选中的测试点（电压 50%）与计划（电压 100%）不符"));
        // The powers were judged at the points the readings selected too.
        QCOMPARE(named(m, "总有功功率").verdict, Verdict::Fail);
        QCOMPARE(
            named(m, "总有功功率").note,
            QString("示值选中的测试点（电压 50%、电流 100%、相位角 0°）与计划（电压 100%、电流 100%、相位角 0°）不符"));
        QCOMPARE(named(m, "A相电流").verdict, Verdict::Pass);
    }

    void thePhasePointIsNotComparedWithoutASignal()
    {
        Judgement j;
        j.quantity = Quantity::PowerFactor;
        j.phasePoint = kPointNotSelected;
        QVERIFY(selectedOtherPoint(j, {0, 0, 0, 50, std::nullopt}).isEmpty());
        QCOMPARE(selectedOtherPoint(j, {100, 5, 60, 50, std::nullopt}),
                 QString("示值选中的测试点（相位角未选中）与计划（相位角 60°）不符"));
        j.phasePoint = 3;
        QVERIFY(selectedOtherPoint(j, {100, 5, 60, 50, std::nullopt}).isEmpty());
    }

    // The switch-input window: each input's state against the pattern; no uncertainty.
    void switchStates()
    {
        TickView v;
        v.complete = true;
        v.labels = kgxx("5", 0);       // inputs 1 and 3 closed
        v.labels.insert(kgxx("4", 4)); // and input 7
        const PlanPoint p{"IN-55", {0, 0, 0, 50, std::uint8_t(0x55)}};
        const std::vector<PollReading> r = pollReadings(WindowId::DiagnostMD, v, p, {});
        QCOMPARE(r.size(), std::size_t(8));
        const Measurement m = measure({r, r, r}, p, DecisionRule::Simple, standard(), true, true, {});
        QStringList verdicts;
        for (const ReadingResult& x : m.readings)
            verdicts << x.name + "=" + x.shown + (x.verdict == Verdict::Pass ? "" : "!");
        QCOMPARE(verdicts.join(' '), QString("输入1=1 输入2=0 输入3=1 输入4=0 输入5=0! 输入6=0 输入7=1 输入8=0"));
        QCOMPARE(m.readings[4].uncertainty, 0.0);
        QCOMPARE(m.readings[4].deviationPercentOfBand, -std::numeric_limits<double>::infinity());
        QCOMPARE(m.readings[0].deviationPercentOfBand, 0.0);
    }

    void worstVerdicts()
    {
        using V = Verdict;
        QCOMPARE(worstOf({}), V::NotMeasured);
        QCOMPARE(worstOf({V::Pass, V::Pass}), V::Pass);
        QCOMPARE(worstOf({V::Pass, V::NotMeasured}), V::NotMeasured);
        QCOMPARE(worstOf({V::NotMeasured, V::Undecided, V::Pass}), V::Undecided);
        QCOMPARE(worstOf({V::Undecided, V::Fail, V::NotMeasured}), V::Fail);
    }
};

QTEST_GUILESS_MAIN(TestJudging)
#include "tst_judging.moc"
