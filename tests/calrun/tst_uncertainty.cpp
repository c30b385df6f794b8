#include <QTest>
#include <cmath>

#include "calrun/judging.h"
#include "calrun/uncertainty.h"

using namespace rx;
using namespace rx::calrun;

// Uncertainty budgets against values worked by hand, the coverage factor, the rounding of
// certificate figures and the decision rules.

namespace {

const std::vector<Accuracy> kUandI{{Function::Voltage, 0, 0.05, 0.01, 0}, {Function::Current, 0, 0.05, 0.01, 0}};
const Accuracy kPhase{Function::PhaseAngle, 0, 0, 0, 0.05};

std::vector<Accuracy> with(std::vector<Accuracy> table, std::initializer_list<Accuracy> more)
{
    table.insert(table.end(), more);
    return table;
}

// 220 V and 5 A on ranges of 220 V and 5 A, the current lagging by 'phase'.
PointValues at(double phase) { return {220, 220, 5, 5, phase, 1, 50}; }

// Five samples of mean 220 and sample standard deviation 0.01.
const std::vector<double> kFive{220, 220.01, 219.99, 220.01, 219.99};

double contribution(const Budget& b, const QString& name)
{
    for (const BudgetComponent& c : b.components)
        if (c.name == name)
            return c.contribution();
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(rx::calrun::Function)
Q_DECLARE_METATYPE(rx::calrun::PointValues)
Q_DECLARE_METATYPE(std::vector<rx::calrun::Accuracy>)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(rx::calrun::Verdict)
Q_DECLARE_METATYPE(rx::calrun::DecisionRule)

class TestUncertainty : public QObject {
    Q_OBJECT
private slots:
    void budgets_data()
    {
        QTest::addColumn<Function>("reading");
        QTest::addColumn<PointValues>("point");
        QTest::addColumn<double>("resolution");
        QTest::addColumn<std::vector<double>>("samples");
        QTest::addColumn<std::vector<Accuracy>>("table");
        QTest::addColumn<double>("combined");
        QTest::addColumn<QString>("expanded"); // as the certificate prints it
        QTest::addColumn<QString>("largest");  // the component that weighs most

        // a = 0.11 + 0.022 = 0.132 V, u = 0.0762 V; δ = 0.01 V, u = 0.00289 V; five samples with
        // s = 0.01 V, u = 0.00447 V, ν = 4: u_c = 0.0764 V, ν_eff ≈ 3.4e5, k = 2.00, U = 0.15 V.
        QTest::newRow("U at 220 V, 0.05 % + 0.01 %")
            << Function::Voltage << at(0) << 0.01 << kFive << kUandI << 0.07640 << "0.15"
            << "标准器电压";
        // P = 550 W at PF 0.5L: c_U·u_U = 2.5 × 0.0762 = 0.191 W, c_I·u_I = 110 × 0.00173 = 0.191 W,
        // c_φ·u_φ = 953 × 5.04e-4 = 0.480 W: u_c = 0.550 W, U = 1.1 W; without the phase term it
        // would be 0.54 W.
        QTest::newRow("P at PF 0.5L, the phase through its coefficient")
            << Function::ActivePower << at(60) << 0.0 << std::vector<double>{} << with(kUandI, {kPhase}) << 0.5504
            << "1.1"
            << "标准器相位角";
        // The register's own power accuracy in place of U and I: 0.1 % of 550 W, u = 0.3175 W,
        // with the phase term: u_c = 0.575 W.
        QTest::newRow("P by the register's power accuracy")
            << Function::ActivePower << at(60) << 0.0 << std::vector<double>{}
            << with(kUandI, {kPhase, {Function::ActivePower, 0, 0.1, 0, 0}}) << 0.5755 << "1.2"
            << "标准器相位角";
        // Q = 952.6 var at 60°: c_φ = U·I·cos φ = 550 var/rad: 550 × 5.04e-4 = 0.277 var; U and I
        // terms 4.33 × 0.0762 = 0.330 var each: u_c = 0.543 var.
        QTest::newRow("Q at 60°") << Function::ReactivePower << at(60) << 0.0 << std::vector<double>{}
                                  << with(kUandI, {kPhase}) << 0.5428 << "1.1"
                                  << "标准器电压";
        // PF = cos φ: c_φ = -sin 60° = -0.866, 0.866 × 5.04e-4 = 4.36e-4.
        QTest::newRow("PF through the phase angle") << Function::PowerFactor << at(60) << 0.0 << std::vector<double>{}
                                                    << with(kUandI, {kPhase}) << 4.364e-4 << "0.00087"
                                                    << "标准器相位角";
        // 0.01 Hz absolute: u = 0.00577 Hz; 0.001 Hz resolution: 0.000289 Hz.
        QTest::newRow("f, an absolute accuracy")
            << Function::Frequency << at(0) << 0.001 << std::vector<double>{}
            << with(kUandI, {{Function::Frequency, 0, 0, 0, 0.01}}) << 0.005781 << "0.012"
            << "标准器频率";
        // A three-phase total: the phases' errors come from one standard and add up linearly,
        // three times the single phase's.
        QTest::newRow("a total of three phases")
            << Function::ActivePower << PointValues{220, 220, 5, 5, 60, 3, 50} << 0.0 << std::vector<double>{}
            << with(kUandI, {kPhase}) << 3 * 0.5504 << "3.3"
            << "标准器相位角";
    }
    void budgets()
    {
        QFETCH(Function, reading);
        QFETCH(PointValues, point);
        QFETCH(double, resolution);
        QFETCH(std::vector<double>, samples);
        QFETCH(std::vector<Accuracy>, table);
        QFETCH(double, combined);
        QFETCH(QString, expanded);
        QFETCH(QString, largest);
        QString missing;
        const std::optional<Budget> b = readingBudget(reading, point, resolution, samples, table, &missing);
        QVERIFY2(b, qPrintable(missing));
        QVERIFY2(std::abs(b->combined - combined) < 1e-3 * combined, qPrintable(QString::number(b->combined, 'g', 6)));
        QCOMPARE(uncertaintyText(b->expanded), expanded);
        double most = 0;
        for (const BudgetComponent& c : b->components)
            most = std::max(most, c.contribution());
        QCOMPARE(contribution(*b, largest), most);
    }

    // The worked example of the voltage: the samples' few degrees of freedom hardly count.
    void effectiveDegreesOfFreedom()
    {
        QString missing;
        const Budget u = *readingBudget(Function::Voltage, at(0), 0.01, kFive, kUandI, &missing);
        QVERIFY2(u.dof > 3.3e5 && u.dof < 3.5e5, qPrintable(QString::number(u.dof)));
        QCOMPARE(QString::number(u.k, 'f', 2), QString("2.00"));
        // Type A alone, n = 5: ν_eff = 4, k = 2.87; beside an equal Type B: ν_eff = 16, k = 2.17.
        const BudgetComponent a = *typeA(kFive, "V");
        QCOMPARE(a.dof, 4.0);
        const Budget alone = combine({a});
        QCOMPARE(alone.dof, 4.0);
        QCOMPARE(QString::number(alone.k, 'f', 2), QString("2.87"));
        const Budget both = combine({a, rectangular("B", a.standardUncertainty * std::sqrt(3.0), "V")});
        QVERIFY(std::abs(both.dof - 16) < 1e-9);
        QCOMPARE(QString::number(both.k, 'f', 2), QString("2.17"));
        // One sample: no Type A at all.
        QVERIFY(!typeA({220}, "V"));
    }

    // Student's t at 95.45 %, ν truncated, as the GUM's table G.2 gives it.
    void coverageFactors_data()
    {
        QTest::addColumn<double>("dof");
        QTest::addColumn<QString>("k");
        QTest::newRow("1") << 1.0 << "13.97";
        QTest::newRow("3.9 is 3") << 3.9 << "3.31";
        QTest::newRow("5") << 5.0 << "2.65";
        QTest::newRow("10") << 10.0 << "2.28";
        QTest::newRow("100") << 100.0 << "2.03";
        QTest::newRow("infinite") << kInfinite << "2.00";
        QTest::newRow("below 1 is 1") << 0.4 << "13.97";
    }
    void coverageFactors()
    {
        QFETCH(double, dof);
        QFETCH(QString, k);
        QCOMPARE(QString::number(coverageFactor(dof), 'f', 2), k);
    }

    // U to two significant digits with its zeros, the value and the deviation to U's place, no
    // negative zero.
    void rounding_data()
    {
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("uText");
        QTest::addColumn<QString>("valueText");
        QTest::newRow("trailing zero kept") << 0.0902 << 220.00049 << "0.090"
                                            << "220.000";
        QTest::newRow("two digits") << 0.1528 << 219.5649 << "0.15"
                                    << "219.56";
        QTest::newRow("rounding up a decade") << 0.0996 << 5.04 << "0.10"
                                              << "5.04";
        QTest::newRow("tens") << 153.0 << 12345.0 << "150"
                              << "12350";
        QTest::newRow("small") << 0.00005832 << 0.70710678 << "0.000058"
                               << "0.707107";
        QTest::newRow("a negative value rounding to zero") << 0.15 << -0.004 << "0.15"
                                                           << "0.00";
        QTest::newRow("a negative value") << 0.15 << -0.444 << "0.15"
                                          << "-0.44";
        QTest::newRow("half away from zero") << 0.15 << 2.125 << "0.15"
                                             << "2.13";
    }
    void rounding()
    {
        QFETCH(double, u);
        QFETCH(double, value);
        QFETCH(QString, uText);
        QFETCH(QString, valueText);
        QCOMPARE(uncertaintyText(u), uText);
        QCOMPARE(roundedText(value, uncertaintyDecimals(u)), valueText);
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
        QTest::newRow("at band + U") << 0.5 << 0.375 << 0.125 << Verdict::Undecided;
        QTest::newRow("just beyond band + U") << -0.5000001 << 0.375 << 0.125 << Verdict::Fail;
        QTest::newRow("U as wide as the band: never a pass") << 0.0 << 0.125 << 0.25 << Verdict::Undecided;
        QTest::newRow("no uncertainty: the band itself") << 0.375 << 0.375 << 0.0 << Verdict::Pass;
    }
    void guardedAtTheBandsEdges()
    {
        QFETCH(double, deviation);
        QFETCH(double, band);
        QFETCH(double, u);
        QFETCH(Verdict, verdict);
        QCOMPARE(guardedVerdict(deviation, band, u), verdict);
    }

    // A plan that names no rule: guarded below a ratio of 4, simple from it; a plan's own rule
    // stands whatever the ratio.
    void theRuleByTheRatio_data()
    {
        QTest::addColumn<DecisionRule>("plan");
        QTest::addColumn<double>("band");
        QTest::addColumn<double>("u");
        QTest::addColumn<DecisionRule>("rule");
        QTest::newRow("3.9:1") << DecisionRule::ByRatio << 0.39 << 0.1 << DecisionRule::Guarded;
        QTest::newRow("4:1") << DecisionRule::ByRatio << 0.4 << 0.1 << DecisionRule::Simple;
        QTest::newRow("no uncertainty") << DecisionRule::ByRatio << 0.4 << 0.0 << DecisionRule::Simple;
        QTest::newRow("the plan's simple") << DecisionRule::Simple << 0.2 << 0.1 << DecisionRule::Simple;
        QTest::newRow("the plan's guarded") << DecisionRule::Guarded << 4.0 << 0.1 << DecisionRule::Guarded;
    }
    void theRuleByTheRatio()
    {
        QFETCH(DecisionRule, plan);
        QFETCH(double, band);
        QFETCH(double, u);
        QFETCH(DecisionRule, rule);
        QCOMPARE(ruleFor(plan, band, u), rule);
    }
};

QTEST_GUILESS_MAIN(TestUncertainty)
#include "tst_uncertainty.moc"
