/*
 * Checks calibration plans from three sides: the built-in plan of each guided window, plans read
 * from JSON text or from disk, and the instruction shown for a single point. The JSON tests start
 * from planWith(), which gives a complete plan around one point; many refusal rows then replace a
 * few bytes of that text, so they depend on its exact spelling. A load yields either a plan or an
 * error text, and the tests look at the plan only after verifying that it is there. The tests
 * share no state, so their order does not matter.
 */
#include <QTemporaryDir>
#include <QTest>

#include "calrun/plan.h"
#include "testwin/checks.h"

using namespace rx;
using namespace rx::calrun;

namespace {

// The points a plan covers, in the combos' order: "U 100 50 | I 100 70 | φ 0 30".
QString covered(const Plan& plan)
{
    // The accessor is an auto parameter because the three lambdas passed below have different
    // types. The axes are listed separately, so the text says which values occur in the plan, not
    // in which combinations.
    const auto row = [&](const char* label, const QStringList& entries, auto value) {
        QStringList l;
        // Looping over the entries rather than the points gives the combo's order whatever the
        // plan's own order, and the break lists a value once however many points share it.
        for (int k = 0; k < entries.size(); ++k)
            for (const PlanPoint& p : plan.points)
                if (value(p.source) == entryValue(entries, k)) {
                    l << QString::number(entryValue(entries, k));
                    break;
                }
        return QString::fromUtf8(label) + " " + l.join(' ');
    };
    return row("U", comVoltEntries(), [](const SourcePoint& s) { return s.voltagePercent; }) + " | "
           + row("I", comCurrenEntries(), [](const SourcePoint& s) { return s.currentPercent; }) + " | "
           + row("φ", comphaseEntries(), [](const SourcePoint& s) { return s.phaseDeg; });
}

// Unlike covered(), this keeps the plan's own order, since the sequence of switch patterns is what
// is compared. Each value is two upper-case hex digits, so 1 prints as 01; a point without inputs
// prints as 00.
QString inputsSequence(const Plan& plan)
{
    QStringList l;
    for (const PlanPoint& p : plan.points)
        l << QString("%1").arg(p.source.inputs.value_or(0), 2, 16, QChar('0')).toUpper();
    return l.join(' ');
}

// A plan file for the single-phase window with one point (as given) and its settling.
QByteArray planWith(const QByteArray& point, const QByteArray& extra = {})
{
    // The extra text goes in before the settling and must bring its own trailing comma, as in
    // "rule": "strict", followed by a space. The point goes in as it is, so it may also be empty
    // or hold two objects with a comma between them.
    return R"({"name": "测试计划", "version": "2", "window": "Diagnost24", )" + extra
           + R"("settling": {"polls": 3, "spreadOfBand": 0.5, "timeLimitSeconds": 2.5}, "points": [)" + point + "]}";
}

} // namespace

// Lets a WindowId travel through the data tables, which store their cells by meta type. The macro
// has to stand outside any namespace and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(rx::WindowId)

class TestPlan : public QObject {
    Q_OBJECT
private slots:
    // Each window kind's plan covers every point its check knows.
    void builtInPlans_data()
    {
        QTest::addColumn<WindowId>("window");
        // A plain literal streamed into a row is stored as a QString, so it fits this column just
        // as the variable power does.
        QTest::addColumn<QString>("covers");
        const QString power = "U 100 50 20 0 | I 100 70 50 20 10 5 0 | φ 0 30 45 60 135 225 315";
        QTest::newRow("single-phase") << WindowId::Diagnost24 << power;
        QTest::newRow("three-wire") << WindowId::Diagnost64 << power;
        QTest::newRow("four-wire") << WindowId::Diagnost84 << power;
        // Current and phase stay at 0 in this plan, so their parts shrink to the single entry 0.
        QTest::newRow("single-channel") << WindowId::DiagnostML24 << "U 100 50 20 0 | I 0 | φ 0";
        // After the two uniform patterns, 55 and AA close alternate inputs, and 01 to 80 close one
        // input at a time, which would show two inputs swapped.
        QTest::newRow("switch inputs: all open, all closed, 0x55, 0xAA, walking one")
            << WindowId::DiagnostMD << "00 FF 55 AA 01 02 04 08 10 20 40 80";
    }
    void builtInPlans()
    {
        QFETCH(WindowId, window);
        QFETCH(QString, covers);
        const PlanLoad load = builtInPlan(window);
        // A failed QVERIFY2 returns from the test, so the plan is dereferenced below only when
        // there is one.
        QVERIFY2(load.plan, qPrintable(load.error));
        const Plan& plan = *load.plan;
        QCOMPARE(plan.window, window);
        QVERIFY(!plan.name.isEmpty());
        QVERIFY(!plan.version.isEmpty());
        QCOMPARE(plan.rule, DecisionRule::Simple);
        // A plan file with a single poll is refused too, see the row "one poll".
        QVERIFY(plan.settling.polls >= 2);
        QCOMPARE(window == WindowId::DiagnostMD ? inputsSequence(plan) : covered(plan), covers);
    }

    void noPlanForWindowsWithoutACheck()
    {
        // The two questions must agree: a window that offers no guided run has no built-in plan
        // either.
        for (WindowId w : {WindowId::Diagnost94, WindowId::DiagnostMQ64, WindowId::DiagnostMN24}) {
            QVERIFY(!hasGuidedRun(w));
            QVERIFY(!builtInPlan(w).plan);
        }
    }

    void aPlanIsReadWithItsDefaults()
    {
        const PlanLoad load =
            parsePlan(planWith(R"({"id": "P1", "voltage": 50, "current": 5, "phase": 315})"), "a.json");
        QVERIFY2(load.plan, qPrintable(load.error));
        const Plan& p = *load.plan;
        QCOMPARE(p.name, QString("测试计划"));
        QCOMPARE(p.version, QString("2"));
        // No rule named: judged by each reading's test uncertainty ratio; the samples as many as
        // the polls that settle; no frequency accuracy, no frequency reading.
        QCOMPARE(p.rule, DecisionRule::ByRatio);
        // The 2.5 seconds of the file are held as 2500, and the last 3 is the sample count taken
        // over from polls.
        QCOMPARE(p.settling, (SettlingParameters{3, 0.5, 2500, 3}));
        QVERIFY(!p.frequencyAccuracyHz);
        // What a run keeps of it reads back to the same plan.
        QCOMPARE(parsePlan(planJson(p), "kept").plan, std::optional<Plan>(p));
        QCOMPARE(p.points.size(), std::size_t(1));
        // The point names no frequency, so the fourth value is the default of 50 Hz. Voltage,
        // current and phase all differ, so two fields read into each other's place would show.
        QCOMPARE(p.points[0].source, (SourcePoint{50, 5, 315, 50, std::nullopt}));
        QCOMPARE(plannedPoints(p.points[0].source).current, 5);

        const PlanLoad guarded =
            parsePlan(planWith(R"({"id": "P1", "voltage": 0, "current": 0, "phase": 0, "frequency": 60})",
                               R"("rule": "guarded", )"),
                      "b.json");
        QVERIFY2(guarded.plan, qPrintable(guarded.error));
        QCOMPARE(guarded.plan->rule, DecisionRule::Guarded);
        QCOMPARE(guarded.plan->points[0].source.frequencyHz, 60.0);
        // Rule and frequency are off their defaults here. If planJson left either out, reading
        // would give ByRatio or 50 Hz again and the comparison would fail.
        QCOMPARE(parsePlan(planJson(*guarded.plan), "kept").plan, guarded.plan);
    }

    void badFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Only a fragment of the message, enough to tell that the refusal has the intended cause.
        QTest::addColumn<QString>("error");
        const QByteArray good = R"({"id": "P1", "voltage": 100, "current": 100, "phase": 0})";
        QTest::newRow("not JSON") << QByteArray("{\"name\": ") << "计划文件 x.json：不是有效的 JSON";
        QTest::newRow("no name") << planWith(good).replace("\"测试计划\"", "\"\"") << "缺少计划名称";
        QTest::newRow("version as a number") << planWith(good).replace("\"2\"", "2") << "缺少计划版本";
        // Diagnost94 is a window the program knows, but one without a plan.
        QTest::newRow("a window without a check")
            << planWith(good).replace("Diagnost24", "Diagnost94") << "测试窗口“Diagnost94”没有校准计划";
        QTest::newRow("unknown rule") << planWith(good, R"("rule": "strict", )") << "判定规则“strict”无效";
        QTest::newRow("one poll") << planWith(good).replace("\"polls\": 3", "\"polls\": 1") << "polls";
        QTest::newRow("no spread") << planWith(good).replace("0.5", "0") << "spreadOfBand";
        QTest::newRow("no time limit") << planWith(good).replace("2.5", "0") << "timeLimitSeconds";
        // The replacement slips a samples field in after polls, overriding the default of as many
        // samples as polls. One sample alone has no spread to work out.
        QTest::newRow("one sample") << planWith(good).replace("\"polls\": 3", "\"polls\": 3, \"samples\": 1")
                                    << "samples";
        // Leaving the field out is allowed and means that frequency is not read; a stated 0 is
        // refused.
        QTest::newRow("a frequency accuracy of 0")
            << planWith(good, R"("frequencyAccuracy": 0, )") << "频率准确度（frequencyAccuracy）";
        // Written out in full because planWith() always adds a settling. The message has to name
        // the settling although the points are empty as well.
        QTest::newRow("no settling") << QByteArray(
            R"({"name": "n", "version": "1", "window": "Diagnost24", "points": []})")
                                     << "缺少稳定判据";
        QTest::newRow("no points") << planWith("") << "计划没有测试点";
        // The voltage is missing here too, but the message must name the unknown field, which
        // leads the user straight to the typo.
        QTest::newRow("a typo") << planWith(R"({"id": "P1", "volts": 100, "current": 100, "phase": 0})")
                                << "第 1 个测试点：功率变送器的测试点不用字段“volts”";
        QTest::newRow("a current the check does not know")
            << planWith(R"({"id": "P1", "voltage": 100, "current": 65, "phase": 0})")
            << "电流百分数（current）应为测试窗口的线性点之一：100、70、50、20、10、5、0";
        QTest::newRow("a phase the check does not know")
            << planWith(R"({"id": "P1", "voltage": 100, "current": 100, "phase": 90})") << "相位角（phase）";
        // Points are counted from 1 in messages, and the later of the two is the one reported.
        QTest::newRow("an id twice") << planWith(good + "," + good) << "第 2 个测试点：编号“P1”重复";
        QTest::newRow("no id") << planWith(R"({"voltage": 100, "current": 100, "phase": 0})") << "缺少编号";
        QTest::newRow("a current on the single-channel window")
            << planWith(R"({"id": "P1", "voltage": 100, "current": 100})").replace("Diagnost24", "DiagnostML24")
            << "单路变送器的测试点不用字段“current”";
        QTest::newRow("four inputs")
            << planWith(R"({"id": "P1", "inputs": "0101"})").replace("Diagnost24", "DiagnostMD")
            << "开关量输入（inputs）";
        // 256 is the first value beyond a byte; narrowed unchecked to std::uint8_t it would become
        // 0, all inputs open.
        QTest::newRow("inputs beyond a byte")
            << planWith(R"({"id": "P1", "inputs": 256})").replace("Diagnost24", "DiagnostMD") << "开关量输入（inputs）";
    }
    void badFilesAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const PlanLoad load = parsePlan(json, "x.json");
        QVERIFY(!load.plan);
        // The prefix carries the name handed to parsePlan, so it is checked for each row along
        // with the cause.
        QVERIFY2(load.error.startsWith("计划文件 x.json："), qPrintable(load.error));
        QVERIFY2(load.error.contains(error), qPrintable(load.error));
    }

    void inputsInTheirForms()
    {
        // Binary text, hex text and a plain number for one value: 64 + 16 + 4 + 1 = 85 = 0x55.
        // Binary digits read from the wrong end would give 0xAA.
        for (const QByteArray& form : {QByteArray("\"01010101\""), QByteArray("\"0x55\""), QByteArray("85")}) {
            const PlanLoad load = parsePlan(
                planWith("{\"id\": \"P\", \"inputs\": " + form + "}").replace("Diagnost24", "DiagnostMD"), "m.json");
            QVERIFY2(load.plan, qPrintable(load.error));
            QCOMPARE(load.plan->points[0].source.inputs, std::optional<std::uint8_t>(0x55));
        }
    }

    void aFileOnDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("mine.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(planWith(R"({"id": "P1", "voltage": 100, "current": 100, "phase": 0})"));
        // Closing flushes the buffered bytes; without it loadPlan could find an empty or partial
        // file.
        f.close();
        QVERIFY(loadPlan(path).plan);
        const PlanLoad missing = loadPlan(dir.filePath("none.json"));
        QVERIFY(!missing.plan);
        // The message names the file without its directory.
        QVERIFY2(missing.error.startsWith("计划文件 none.json：无法打开"), qPrintable(missing.error));
    }

    void instructions_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("frequency");
        // -1 means a point without inputs. 0 cannot serve for that, as it is the valid state of
        // all inputs open.
        QTest::addColumn<int>("inputs");
        // The nominal voltage and current; the amounts in the text are the point's percentages of
        // them.
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("i");
        QTest::addColumn<QString>("text");
        const auto d24 = WindowId::Diagnost24;
        // cos 60° = 0.5, with L for a phase between 0 and 180°; 50 % of 5 A is 2.5 A.
        QTest::newRow("0.5 lagging") << d24 << 100.0 << 50.0 << 60.0 << 50.0 << -1 << 220.0 << 5.0
                                     << "将标准源设为 电压 100%、电流 50%、功率因数 0.5L（220 V、2.5 A）";
        QTest::newRow("unity") << d24 << 100.0 << 100.0 << 0.0 << 50.0 << -1 << 100.0 << 1.0
                               << "将标准源设为 电压 100%、电流 100%、功率因数 1.0（100 V、1 A）";
        // cos 315° = 0.707, with C for a phase beyond 180°; 20 % of 57.7 V is 11.54 V and 5 % of
        // 1.5 A is 0.075 A.
        QTest::newRow("0.707 leading") << d24 << 20.0 << 5.0 << 315.0 << 50.0 << -1 << 57.7 << 1.5
                                       << "将标准源设为 电压 20%、电流 5%、功率因数 0.707C（11.54 V、0.075 A）";
        QTest::newRow("reversed, lagging")
            << WindowId::Diagnost84 << 100.0 << 10.0 << 135.0 << 50.0 << -1 << 220.0 << 5.0
            << "将标准源设为 电压 100%、电流 10%、功率因数 -0.707L（220 V、0.5 A）";
        // The frequency appears in the text because it is not 50 Hz; the power rows at 50 Hz leave
        // it out.
        QTest::newRow("reversed, leading, 60 Hz")
            << WindowId::Diagnost64 << 0.0 << 0.0 << 225.0 << 60.0 << -1 << 100.0 << 5.0
            << "将标准源设为 电压 0%、电流 0%、功率因数 -0.707C、频率 60 Hz（0 V、0 A）";
        QTest::newRow("single channel, a voltage") << WindowId::DiagnostML24 << 50.0 << 0.0 << 0.0 << 50.0 << -1 << 10.0
                                                   << 0.0 << "将标准源设为 电压 50%（5 V）";
        // The percentage still comes from the point's voltage field. The nominal values decide the
        // quantity: with 0 V and 5 A the text speaks of current.
        QTest::newRow("single channel, a current") << WindowId::DiagnostML24 << 100.0 << 0.0 << 0.0 << 50.0 << -1 << 0.0
                                                   << 5.0 << "将标准源设为 电流 100%（5 A）";
        // The leftmost digit is input 8, so the set bits 0, 2, 4 and 6 are inputs 1, 3, 5 and 7.
        QTest::newRow("0x55") << WindowId::DiagnostMD << 0.0 << 0.0 << 0.0 << 50.0 << 0x55 << 0.0 << 0.0
                              << "将开关量输入设为 01010101（输入 8…1；闭合：1、3、5、7）";
        QTest::newRow("all open") << WindowId::DiagnostMD << 0.0 << 0.0 << 0.0 << 50.0 << 0 << 0.0 << 0.0
                                  << "将开关量输入设为 00000000（输入 8…1；全部断开）";
        QTest::newRow("all closed") << WindowId::DiagnostMD << 0.0 << 0.0 << 0.0 << 50.0 << 0xFF << 0.0 << 0.0
                                    << "将开关量输入设为 11111111（输入 8…1；全部闭合）";
    }
    void instructions()
    {
        QFETCH(WindowId, window);
        QFETCH(double, voltage);
        QFETCH(double, current);
        QFETCH(double, phase);
        QFETCH(double, frequency);
        QFETCH(int, inputs);
        QFETCH(double, u);
        QFETCH(double, i);
        QFETCH(QString, text);
        PlanPoint p{"P", {voltage, current, phase, frequency, std::nullopt}};
        if (inputs >= 0)
            p.source.inputs = std::uint8_t(inputs);
        QCOMPARE(instruction(window, p, {u, i}), text);
    }

    void powerFactorsWithTheirSense()
    {
        QStringList l;
        // The entries run 0, 30, 45, 60, 135, 225, 315. Unity carries no letter, and 135° and 225°
        // share the value -0.707, so only the letter tells them apart.
        for (int k = 0; k < comphaseEntries().size(); ++k)
            l << powerFactorWithSense(entryValue(comphaseEntries(), k));
        QCOMPARE(l.join(' '), QString("1.0 0.866L 0.707L 0.5L -0.707L -0.707C 0.707C"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
