/*
 * Exercises the checks that stand between a standard and a run. The refusal functions return an
 * optional text: none when nothing stands in the way, otherwise the reason. demoLike() supplies a
 * standard that passes with powerPlan() at 220 V and 5 A, and the tests change one thing at a time
 * in a copy and look for the matching reason. The choice of accuracy rows is tested on its own, as
 * is the way a standard survives being written to JSON and read back.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "calrun/admission.h"
#include "calrun/standard.h"

using namespace rx;
using namespace rx::calrun;

// Whether a standard may serve a run: the accuracies a plan's readings need, its identity, its
// due date, and whether an unfinished run may be taken up; and the register's JSON form.

namespace {

Standard demoLike()
{
    Standard s;
    s.id = "STD-7";
    s.maker = "Maker";
    s.model = "Source 3";
    s.serial = "1187";
    // The final * leaves the last field open, so a different version in the source's answer still
    // fits.
    s.identityPattern = "Maker,Source 3,1187,*";
    s.certificate = "C-2026-001";
    s.calibratedBy = "某计量院";
    // Counted from today, so the standard stays in date whenever the tests run.
    s.due = QDate::currentDate().addMonths(6);
    s.traceability = "溯源至国家基准";
    // Each row holds the function, its range (0 for any range), % of reading, % of range and an
    // absolute part. Voltage must stay first, because accuracyRefusals() changes accuracy[0].
    s.accuracy = {{Function::Voltage, 0, 0.05, 0.01, 0}, {Function::Current, 0, 0.05, 0.01, 0},
                  {Function::ActivePower, 0, 0.1, 0, 0}, {Function::ReactivePower, 0, 0.1, 0, 0},
                  {Function::Frequency, 0, 0, 0, 0.01},  {Function::PhaseAngle, 0, 0, 0, 0.05}};
    return s;
}

// Returned by value, so a test may alter its copy.
Plan powerPlan() { return *builtInPlan(WindowId::Diagnost24).plan; }

// Removes every row of the function, whatever its range, so no row for another range can step in.
void drop(Standard& s, Function f)
{
    std::erase_if(s.accuracy, [f](const Accuracy& a) { return a.function == f; });
}

} // namespace

class TestStandard : public QObject {
    Q_OBJECT
private slots:
    // What a single-phase power plan needs of the standard: U, I, the phase angle and f; P, Q and
    // PF are made of those where the register has no accuracy of their own.
    void functionsThePlanUses()
    {
        Standard s = demoLike();
        QStringList keys;
        for (Function f : functionsUsed(powerPlan(), {220, 5}, s.accuracy))
            keys << functionKey(f);
        // The phase angle is needed even though P and Q have rows of their own. PF has none in
        // demoLike(), so it does not appear.
        QCOMPARE(keys.join(' '), QString("U I P Q f phase"));
        drop(s, Function::ActivePower);
        drop(s, Function::ReactivePower);
        keys.clear();
        for (Function f : functionsUsed(powerPlan(), {220, 5}, s.accuracy))
            keys << functionKey(f);
        QCOMPARE(keys.join(' '), QString("U I f phase"));
        // A plan without the module's frequency accuracy does not judge frequency.
        Plan noHz = powerPlan();
        // Clears the optional, which is how a plan says that frequency is not judged. With it set,
        // the same standard without a frequency row is refused, see "no frequency accuracy".
        noHz.frequencyAccuracyHz.reset();
        QVERIFY(!accuracyRefusal(
            [&] {
                Standard t = demoLike();
                drop(t, Function::Frequency);
                return t;
            }(),
            noHz, {220, 5}));
        // The switch inputs need no accuracy at all.
        QVERIFY(functionsUsed(*builtInPlan(WindowId::DiagnostMD).plan, {}, {}).empty());
    }

    void accuracyRefusals_data()
    {
        // The number picks a case of the switch in accuracyRefusals(); 0 leaves the standard as it
        // is.
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("refusal"); // empty: none
        QTest::newRow("the demo's standard") << 0 << "";
        // A row that is there but amounts to zero gets its own message, different from that for a
        // missing row.
        QTest::newRow("0 % for the voltage") << 1 << "电压（220 V 量程）的准确度登记为 0";
        QTest::newRow("no phase-angle accuracy") << 2 << "相位角（360 ° 量程）没有登记准确度";
        QTest::newRow("no frequency accuracy") << 3 << "频率（50 Hz 量程）没有登记准确度";
        // A row for 100 V does not reach 220 V, so it counts as no accuracy at all; the next row's
        // 300 V does reach it.
        QTest::newRow("a range below the module's") << 4 << "电压（220 V 量程）没有登记准确度";
        QTest::newRow("a range that reaches it") << 5 << "";
    }
    void accuracyRefusals()
    {
        QFETCH(int, change);
        QFETCH(QString, refusal);
        Standard s = demoLike();
        switch (change) {
        case 1: s.accuracy[0] = {Function::Voltage, 0, 0, 0, 0}; break;
        case 2: drop(s, Function::PhaseAngle); break;
        case 3: drop(s, Function::Frequency); break;
        case 4: s.accuracy[0].range = 100; break;
        case 5: s.accuracy[0].range = 300; break;
        default: break;
        }
        // The nominal 220 V and 5 A are the ranges in use, which is why the messages speak of a
        // 220 V range.
        const std::optional<QString> why = accuracyRefusal(s, powerPlan(), {220, 5});
        if (refusal.isEmpty())
            QVERIFY2(!why, qPrintable(why.value_or(QString())));
        else
            QVERIFY2(why && why->contains(refusal), qPrintable(why.value_or("no refusal")));
    }

    // The row of the smallest range that reaches the range in use, else one for any range.
    void theRowOfTheRange()
    {
        // Deliberately out of order: taking the first row that fits would give 0.2 for 220 V, and
        // the first named range that reaches it would give 0.1.
        const std::vector<Accuracy> t{{Function::Voltage, 0, 0.2, 0, 0},
                                      {Function::Voltage, 600, 0.1, 0, 0},
                                      {Function::Voltage, 240, 0.05, 0, 0}};
        QCOMPARE(accuracyFor(t, Function::Voltage, 220)->ofReading, 0.05);
        // A range reaches its own end value, so 240 V still takes the 240 V row.
        QCOMPARE(accuracyFor(t, Function::Voltage, 240)->ofReading, 0.05);
        QCOMPARE(accuracyFor(t, Function::Voltage, 400)->ofReading, 0.1);
        // 1000 V is beyond both named ranges, which leaves the row for any range.
        QCOMPARE(accuracyFor(t, Function::Voltage, 1000)->ofReading, 0.2);
        QVERIFY(!accuracyFor(t, Function::Current, 5));
        // % of range is of the row's own range where it names one.
        QCOMPARE((Accuracy{Function::Voltage, 240, 0, 0.01, 0}.limit(220, 220)), 0.024);
    }

    void identityRefusals_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("refused");
        // Upper and lower case and the spaces around commas do not count.
        QTest::newRow("fits the pattern") << "Maker,Source 3,1187,*"
                                          << ""
                                          << "MAKER, Source 3 ,1187,2.1/0" << false;
        QTest::newRow("another unit") << "Maker,Source 3,1187,*"
                                      << ""
                                      << "Maker,Source 3,1188,2.1" << true;
        // The answer has one field more than the given text and still matches, so only the fields
        // given are compared.
        QTest::newRow("names the given source") << ""
                                                << "Maker, Source 3, 1187"
                                                << "Maker,Source 3,1187,2.1" << false;
        QTest::newRow("contradicts the given source") << ""
                                                      << "Other,XS-1,9"
                                                      << "Maker,Source 3,1187,2.1" << true;
        QTest::newRow("nothing to compare") << ""
                                            << ""
                                            << "anything" << false;
    }
    void identityRefusals()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, given);
        QFETCH(QString, answer);
        QFETCH(bool, refused);
        Standard s = demoLike();
        s.identityPattern = pattern;
        QCOMPARE(identityRefusal(s, answer, given).has_value(), refused);
    }

    // Overdue or undated: used only with a reason and a name.
    void overdue()
    {
        const QDate today = QDate::currentDate();
        StandardUsed used{demoLike(), {}, false, {}, {}};
        QVERIFY(!overdueOn(used.standard, today));
        QVERIFY(!overdueRefusal(used, today));
        used.standard.due = today.addDays(-1);
        QVERIFY(overdueOn(used.standard, today));
        QVERIFY(overdueRefusal(used, today)->contains("已于"));
        used.overrideReason = "送检期间唯一可用";
        // A reason alone does not lift the refusal; it takes the name as well.
        QVERIFY(overdueRefusal(used, today));
        used.overrideBy = "张主任";
        QVERIFY(!overdueRefusal(used, today));
        // A null date means no due date. The name is cleared too, since an override with both
        // parts would let the standard through.
        used.standard.due = {};
        used.overrideBy.clear();
        QVERIFY(overdueRefusal(used, today)->contains("没有校准有效期"));
        QVERIFY(!overdueOn(demoLike(), demoLike().due)); // the due day itself is still in time
    }

    void resumeRefusals()
    {
        const QDate today = QDate::currentDate();
        Run run;
        run.certificateNumber = "B-1";
        run.started = QDateTime::currentDateTimeUtc();
        run.standard.standard = demoLike();
        QVERIFY(!resumeRefusal(run, demoLike(), today));
        // The same standard a day later is refused: a run can be continued only on the day it
        // started.
        QVERIFY(resumeRefusal(run, demoLike(), today.addDays(1))->contains("只能在当天继续"));
        Standard other = demoLike();
        // Only the serial number differs while the id stays the same, so an equal id does not make
        // it the same standard.
        other.serial = "2000";
        QVERIFY(resumeRefusal(run, other, today)->contains("同一台标准器"));
        run.finished = true;
        QVERIFY(resumeRefusal(run, demoLike(), today)->contains("已完成"));
    }

    void json()
    {
        const Standard s = demoLike();
        QString why;
        // The whole standard is compared, so a field lost on the way through JSON would show here.
        QCOMPARE(standardFromJson(standardJson(s), &why), std::optional<Standard>(s));
        QJsonObject bad = standardJson(s);
        // Replaces the whole accuracy array. A share of the reading is refused for the phase
        // angle, whose accuracy in demoLike() is an absolute 0.05°.
        bad.insert("accuracy", QJsonArray{QJsonObject{{"function", "phase"}, {"ofReading", 0.1}}});
        QVERIFY(!standardFromJson(bad, &why));
        QVERIFY2(why.contains("相位角"), qPrintable(why));
        // Starts again from good JSON, otherwise the bad accuracy row could be the cause of the
        // refusal instead of the date.
        bad = standardJson(s);
        bad.insert("due", "31.12.2026");
        QVERIFY(!standardFromJson(bad, &why));
        QVERIFY(why.contains("due"));
        // The demo's entry, as the bench brings it.
        const std::optional<Standard> demo = loadStandardFile(":/standards/virtual-source.json", &why);
        // The path begins with ":/", so the entry is read from the resources built into the
        // program and needs no file on disk.
        QVERIFY2(demo, qPrintable(why));
        QVERIFY(!accuracyRefusal(*demo, powerPlan(), {220, 5}));
        // The demo's own pattern must fit this identity, or the demo's standard would be taken for
        // another unit.
        QVERIFY(identityMatches(demo->identityPattern, "RX-M Bench,Virtual standard source,0,1.0"));
    }
};

QTEST_GUILESS_MAIN(TestStandard)
#include "tst_standard.moc"
