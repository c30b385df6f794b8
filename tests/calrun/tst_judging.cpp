#include <QTest>
#include <cmath>

#include "calrun/judging.h"
#include "calrun/plan.h"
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

// A standard of ofReading % + ofRange % for every function, 0.05° of phase and 0.01 Hz.
Standard standard(double ofReading = 0.05, double ofRange = 0.01)
{
    Standard s;
    s.id = "STD-1";
    for (Function f : kFunctions)
        s.accuracy.push_back({f, 0, f == Function::PhaseAngle ? 0 : ofReading, f == Function::PhaseAngle ? 0 : ofRange,
                              f == Function::PhaseAngle ? 0.05 : 0});
    return s;
}

// The single-phase module's plan with the rule asked.
Plan plan(DecisionRule rule = DecisionRule::Simple)
{
    Plan p = *builtInPlan(WindowId::Diagnost24).plan;
    p.rule = rule;
    return p;
}

std::vector<std::vector<PollReading>> pollsOf(const std::vector<TickView>& views, const PlanPoint& p = kFull)
{
    std::vector<std::vector<PollReading>> polls;
    for (const TickView& v : views)
        polls.push_back(pollReadings(plan(), v, p, {220, 5}));
    return polls;
}

Measurement measured(const std::vector<std::vector<PollReading>>& polls, DecisionRule rule,
                     const Standard& s = standard(), const PlanPoint& p = kFull)
{
    return measure(polls, plan(rule), p, {220, 5}, s, true, {});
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
Q_DECLARE_METATYPE(rx::calrun::DecisionRule)

class TestJudging : public QObject {
    Q_OBJECT
private slots:
    void readingsOfAView()
    {
        const std::vector<PollReading> r = pollReadings(plan(), singlePhaseView(10000, 10000), kFull, {220, 5});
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
        for (const PollReading& p : pollReadings(*builtInPlan(WindowId::Diagnost64).plan, tw, kFull, {100, 5}))
            names << p.name;
        QCOMPARE(names.join(' '), QString("A相电压 A相电流 C相电压 C相电流 总有功功率 总无功功率 功率因数 频率"));

        // A view that is not complete has none.
        TickView incomplete = singlePhaseView(10000, 10000);
        incomplete.complete = false;
        QVERIFY(pollReadings(plan(), incomplete, kFull, {220, 5}).empty());

        // The single channel is named by the range it is set with.
        TickInput in = tickInput(pollReply(registerData({5000})), "5", "", true);
        const TickView sc = singleChannelTick(in);
        const PlanPoint half{"50%", {50, 0, 0, 50, std::nullopt}};
        const Plan ml24 = *builtInPlan(WindowId::DiagnostML24).plan;
        QCOMPARE(pollReadings(ml24, sc, half, {5, 0})[0].name, QString("电压"));
        const PollReading current = pollReadings(ml24, sc, half, {0, 5})[0];
        QCOMPARE(current.name + current.unit, QString("电流A"));
    }

    // Simple acceptance takes the window's verdicts: a reading it marked at any settled poll
    // fails, though the last poll and the mean lie within the band.
    void simpleTakesTheWindowsMarks()
    {
        // 219.67 V is 0.33 V low, in band; 219.626 V is out of it.
        const auto polls =
            pollsOf({singlePhaseView(9985, 10000), singlePhaseView(9983, 10000), singlePhaseView(9985, 10000)});
        const Measurement m = measured(polls, DecisionRule::Simple);
        const ReadingResult& u = named(m, "A相电压");
        QCOMPARE(u.verdict, Verdict::Fail);
        QVERIFY(std::abs(u.value - (219.67 * 2 + 219.626) / 3) < 1e-9);
        QCOMPARE(u.samples, (std::vector<double>{219.67, 219.626, 219.67}));
        QVERIFY(std::abs(u.deviation - (u.value - 220)) < 1e-12);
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
        const Measurement pass = measured(steady, DecisionRule::Guarded);
        QCOMPARE(named(pass, "A相电压").verdict, Verdict::Pass);
        QCOMPARE(named(pass, "A相电压").rule, DecisionRule::Guarded);
        // With a source five times worse the same reading is undecided.
        const Measurement undecided = measured(steady, DecisionRule::Guarded, standard(0.25, 0.05));
        QCOMPARE(named(undecided, "A相电压").verdict, Verdict::Undecided);
        QVERIFY(named(undecided, "A相电压").uncertainty() > 0.13);
        // A plan that names no rule: at this ratio (0.352 V / 0.153 V, 2.3:1) the guarded one.
        const Measurement ratio = measured(steady, DecisionRule::ByRatio);
        const ReadingResult& byRatio = named(ratio, "A相电压");
        QCOMPARE(byRatio.rule, DecisionRule::Guarded);
        QCOMPARE(byRatio.verdict, Verdict::Pass);
    }

    // The frequency against the frequency set, within the module's accuracy of the plan; the
    // window's 49 to 61 Hz check is no reading of the run.
    void frequencyAgainstThePlan_data()
    {
        QTest::addColumn<double>("planned");
        QTest::addColumn<quint16>("frequency"); // mHz
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("50 Hz at a 50 Hz point") << 50.0 << quint16(50000) << Verdict::Pass;
        QTest::newRow("50.04 Hz at a 50 Hz point") << 50.0 << quint16(50040) << Verdict::Pass;
        QTest::newRow("50.06 Hz at a 50 Hz point") << 50.0 << quint16(50060) << Verdict::Fail;
        QTest::newRow("50 Hz at a 60 Hz point") << 60.0 << quint16(50000) << Verdict::Fail;
        QTest::newRow("60 Hz at a 60 Hz point") << 60.0 << quint16(60000) << Verdict::Pass;
    }
    void frequencyAgainstThePlan()
    {
        QFETCH(double, planned);
        QFETCH(quint16, frequency);
        QFETCH(Verdict, verdict);
        const PlanPoint p{"U100-I100-PF1.0", {100, 100, 0, planned, std::nullopt}};
        const QByteArray data = registerData({10000, 10000, 0x2710, 0, 0x2710, frequency}, {0, 0});
        const TickView v = singlePhaseTick(tickInput(pollReply(data), "220", "5", true));
        QVERIFY(!v.judged[6]->fails); // the window finds it plausible
        const Measurement m = measured({pollReadings(plan(), v, p, {220, 5})}, DecisionRule::Simple, standard(), p);
        const ReadingResult& hz = named(m, "频率");
        QCOMPARE(hz.expected, planned);
        QCOMPARE(hz.band, 0.05);
        QCOMPARE(hz.verdict, verdict);
        // Without the module's accuracy in the plan the frequency is no reading.
        Plan noHz = plan();
        noHz.frequencyAccuracyHz.reset();
        for (const PollReading& r : pollReadings(noHz, v, p, {220, 5}))
            QVERIFY(r.name != "频率");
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
        const Measurement m = measured(polls, DecisionRule(rule));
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
        const Plan md = *builtInPlan(WindowId::DiagnostMD).plan;
        const std::vector<PollReading> r = pollReadings(md, v, p, {});
        QCOMPARE(r.size(), std::size_t(8));
        const Measurement m = measure({r, r, r}, md, p, {}, Standard{}, true, {});
        QStringList verdicts;
        for (const ReadingResult& x : m.readings)
            verdicts << x.name + "=" + x.shown + (x.verdict == Verdict::Pass ? "" : "!");
        QCOMPARE(verdicts.join(' '), QString("输入1=1 输入2=0 输入3=1 输入4=0 输入5=0! 输入6=0 输入7=1 输入8=0"));
        QCOMPARE(m.readings[4].uncertainty(), 0.0);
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
