/*
 * Turns what the window shows into judged readings and verdicts, by functions that keep no state
 * of their own. A tick view becomes a list of readings, which feeds both the settling check and,
 * once several polls are gathered, the measurement of a point. Measuring averages each reading
 * over the polls, works out an uncertainty budget, picks a decision rule and gives the reading a
 * verdict. Point verdicts are then the worst of their readings, and run verdicts the worst of
 * their points, as found and as left.
 */
#include "calrun/judging.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "calrun/uncertainty.h"
#include "modules/switchinputs.h"
#include "testwin/checks.h"
#include "testwin/textforms.h"

namespace rx::calrun {
namespace {

// Matches the width of the 8-bit input pattern in pollReadings(), one bit per input.
constexpr int kInputs = 8;

// Phase 0 gives "A相" and 2 gives "C相"; a phase outside 0 to 2 gives an empty string, so the
// reading keeps only its quantity name.
QString phaseName(int phase)
{
    return phase >= 0 && phase < 3 ? QString(QChar(u'A' + phase)) + QStringLiteral("相") : QString();
}

QString nameOf(const Judgement& j, bool singleChannelCurrent)
{
    switch (j.quantity) {
    case Quantity::Voltage:
        // A negative phase marks the single-channel reading. It arrives as Voltage even when the
        // channel measures current, so the name follows the flag; unitOf() must make the same
        // choice or name and unit would disagree.
        if (j.phase < 0)
            return singleChannelCurrent ? QStringLiteral("电流") : QStringLiteral("电压");
        return phaseName(j.phase) + QStringLiteral("电压");
    case Quantity::Current: return phaseName(j.phase) + QStringLiteral("电流");
    case Quantity::ActivePower: return QStringLiteral("总有功功率");
    case Quantity::ReactivePower: return QStringLiteral("总无功功率");
    case Quantity::PowerFactor: return QStringLiteral("功率因数");
    case Quantity::Frequency: return QStringLiteral("频率");
    }
    return {};
}

QString unitOf(const Judgement& j, bool singleChannelCurrent)
{
    switch (j.quantity) {
    case Quantity::Voltage: return j.phase < 0 && singleChannelCurrent ? QStringLiteral("A") : QStringLiteral("V");
    case Quantity::Current: return QStringLiteral("A");
    case Quantity::ActivePower: return QStringLiteral("W");
    case Quantity::ReactivePower: return QStringLiteral("var");
    case Quantity::PowerFactor: return {};
    case Quantity::Frequency: return QStringLiteral("Hz");
    }
    return {};
}

// The test points of a judgement (or a plan) in words: "电压 100%、电流 50%、相位角 60°".
QString pointsInWords(int volt, int current, int phase)
{
    // Parts marked as not used are left out altogether, whereas a phase angle that was looked for
    // but not selected is spelled out, so that the two cases stay distinct in the note.
    QStringList l;
    if (volt != kPointNotUsed)
        l << QStringLiteral("电压 %1%").arg(entryValue(comVoltEntries(), volt));
    if (current != kPointNotUsed)
        l << QStringLiteral("电流 %1%").arg(entryValue(comCurrenEntries(), current));
    if (phase == kPointNotSelected)
        l << QStringLiteral("相位角未选中");
    else if (phase != kPointNotUsed)
        l << QStringLiteral("相位角 %1°").arg(entryValue(comphaseEntries(), phase));
    return l.join(QStringLiteral("、"));
}

} // namespace

// The readings come out in a fixed order, by input or by box. measure() pairs readings of
// different polls by their position in this list, so anything that changes which readings are
// listed must hold for all polls of a point.
std::vector<PollReading> pollReadings(const Plan& plan, const TickView& view, const PlanPoint& point,
                                      const Ranges& ranges)
{
    const WindowId window = plan.window;
    std::vector<PollReading> out;
    if (!view.complete)
        return out;
    if (window == WindowId::DiagnostMD) {
        // A point without an input pattern is taken as all inputs off. Bit k belongs to input k +
        // 1: a pattern of 5 (binary 101) expects inputs 1 and 3 at 1 and the others at 0.
        const std::uint8_t pattern = point.source.inputs.value_or(0);
        for (int k = 0; k < kInputs; ++k) {
            const QString state = view.labels.value(switchStateLabel(k));
            PollReading r;
            r.box = k;
            r.name = QStringLiteral("输入%1").arg(k + 1);
            r.shown = state;
            // Only the exact text "1" counts as on; other text, an empty label included, reads as
            // 0 and so matches an input expected off.
            r.value = state == QLatin1String("1") ? 1 : 0;
            r.judged.expected = pattern >> k & 1;
            r.judged.fails = r.value != r.judged.expected;
            out.push_back(r);
        }
        return out;
    }
    const bool current = window == WindowId::DiagnostML24 && singleChannelIsCurrent(ranges);
    for (int box = 0; box < kMaxBoxes; ++box) {
        // Boxes the window did not judge are skipped, so a position in the list is not a box
        // number; r.box keeps that link.
        if (!view.judged[box])
            continue;
        PollReading r;
        r.box = box;
        r.judged = *view.judged[box];
        r.name = nameOf(r.judged, current);
        r.unit = unitOf(r.judged, current);
        r.shown = view.text3[box];
        r.value = numericValue(r.shown);
        if (r.judged.quantity == Quantity::Frequency) {
            // The window's 49 to 61 Hz is a plausibility check; the run judges the frequency
            // against the one set, by the module's own accuracy.
            if (!plan.frequencyAccuracyHz)
                continue;
            // The new judgement replaces the window's whole one, so the display resolution is
            // saved first and put back: settling and the uncertainty budget both need it.
            const double resolution = r.judged.resolution;
            r.judged = bandJudgement(r.value, point.source.frequencyHz, *plan.frequencyAccuracyHz);
            r.judged.quantity = Quantity::Frequency;
            r.judged.resolution = resolution;
            r.judged.fullScale = point.source.frequencyHz;
        }
        out.push_back(r);
    }
    return out;
}

// The tolerance is a share of the band but never less than one display step. With a share of 0.1,
// a band of 0.5 and a resolution of 0.1, the share gives 0.05 and the step of 0.1 wins; without
// that floor, a flicker of the last digit could keep a reading from settling.
Poll settleReadings(const std::vector<PollReading>& readings, double spreadOfBand)
{
    Poll poll;
    for (const PollReading& r : readings)
        poll.push_back({r.box, r.value, std::max(spreadOfBand * r.judged.band, r.judged.resolution)});
    return poll;
}

// Returns an empty string when the points agree; measure() takes any text as a failure. Parts the
// judgement does not use are not compared.
QString selectedOtherPoint(const Judgement& j, const SourcePoint& source)
{
    const TestPoints planned = plannedPoints(source);
    // A phase angle exists only between a voltage and a current that are both present, so with
    // either at 0 % it is neither compared nor shown.
    const bool phaseStands = source.voltagePercent > 0 && source.currentPercent > 0;
    const bool volt = j.voltPoint != kPointNotUsed && j.voltPoint != planned.volt;
    const bool current = j.currentPoint != kPointNotUsed && j.currentPoint != planned.current;
    const bool phase = j.phasePoint != kPointNotUsed && phaseStands && j.phasePoint != planned.phase;
    if (!volt && !current && !phase)
        return {};
    const int phaseUsed = phaseStands ? j.phasePoint : kPointNotUsed;
    // The planned side leaves out the same parts as the selected side, so the two lists in the
    // text compare like with like.
    return QStringLiteral("示值选中的测试点（%1）与计划（%2）不符")
        .arg(pointsInWords(j.voltPoint, j.currentPoint, phaseUsed),
             pointsInWords(j.voltPoint == kPointNotUsed ? kPointNotUsed : planned.volt,
                           j.currentPoint == kPointNotUsed ? kPointNotUsed : planned.current,
                           phaseUsed == kPointNotUsed ? kPointNotUsed : planned.phase));
}

// Keeps the sign: a deviation of -0.3 in a band of 0.5 gives -60. With no band, no deviation is 0
// % and any other is infinite with the deviation's sign, which avoids dividing by zero.
double percentOfBand(double deviation, double band)
{
    if (band > 0)
        return deviation / band * 100;
    if (deviation == 0)
        return 0;
    return std::copysign(std::numeric_limits<double>::infinity(), deviation);
}

// For the single-channel window the ranges decide, not the judged quantity, since that channel is
// judged as Voltage even when it carries current.
Function readingFunction(WindowId window, const Judgement& judged, const Ranges& ranges)
{
    if (window == WindowId::DiagnostML24)
        return singleChannelIsCurrent(ranges) ? Function::Current : Function::Voltage;
    return functionOf(judged.quantity);
}

PointValues pointValues(WindowId window, const SourcePoint& s, const Ranges& ranges, const Judgement& judged)
{
    PointValues at;
    at.voltageRange = ranges.voltage;
    at.currentRange = ranges.current;
    at.frequency = s.frequencyHz;
    if (window == WindowId::DiagnostML24) {
        // The one channel's % is the plan's voltage.
        at.voltage = ranges.voltage * s.voltagePercent / 100;
        at.current = ranges.current * s.voltagePercent / 100;
        return at;
    }
    at.voltage = ranges.voltage * s.voltagePercent / 100;
    at.current = ranges.current * s.currentPercent / 100;
    at.phaseDeg = s.phaseDeg;
    const double unit = ranges.voltage * ranges.current;
    // The factor is full scale over voltage range times current range: 1500 W at 100 V and 5 A
    // gives 1500 / 500 = 3. The check on unit keeps a zero range from dividing.
    if ((judged.quantity == Quantity::ActivePower || judged.quantity == Quantity::ReactivePower) && unit > 0)
        at.totalFactor = judged.fullScale / unit;
    return at;
}

// A rule fixed by the plan wins. By ratio, a ratio exactly at the limit still gets the simple
// rule; only one below it is guarded.
DecisionRule ruleFor(DecisionRule planRule, double band, double expandedU)
{
    if (planRule != DecisionRule::ByRatio)
        return planRule;
    return uncertaintyRatio(band, expandedU) < kLeastRatioForSimple ? DecisionRule::Guarded : DecisionRule::Simple;
}

// Every poll must hold the same readings in the same order as the last one, since they are indexed
// together. Without polls the result has no readings, which verdictOf() turns into not measured.
// Whether the readings settled is recorded but does not affect the verdicts.
Measurement measure(const std::vector<std::vector<PollReading>>& polls, const Plan& plan, const PlanPoint& point,
                    const Ranges& ranges, const Standard& standard, bool settled, const QDateTime& at)
{
    const bool functional = isFunctionalRun(plan.window);
    Measurement m;
    m.at = at;
    m.polls = int(polls.size());
    m.settled = settled;
    if (polls.empty())
        return m;
    const std::vector<PollReading>& last = polls.back();
    for (std::size_t r = 0; r < last.size(); ++r) {
        const PollReading& p = last[r];
        ReadingResult result;
        bool markedAtAnyPoll = false;
        for (const std::vector<PollReading>& poll : polls) {
            result.samples.push_back(poll[r].value);
            markedAtAnyPoll = markedAtAnyPoll || poll[r].judged.fails;
        }
        result.name = p.name;
        result.unit = p.unit;
        result.expected = p.judged.expected;
        result.band = p.judged.band;
        result.shown = p.shown;
        result.value =
            std::accumulate(result.samples.begin(), result.samples.end(), 0.0) / double(result.samples.size());
        result.deviation = result.value - result.expected;
        result.deviationPercentOfBand = percentOfBand(result.deviation, result.band);
        // A functional run is decided by the window's marks alone: one failing poll fails the
        // reading, and no uncertainty is evaluated.
        if (functional) {
            result.verdict = markedAtAnyPoll ? Verdict::Fail : Verdict::Pass;
            m.readings.push_back(result);
            continue;
        }
        QString missing;
        const std::optional<Budget> budget = readingBudget(
            readingFunction(plan.window, p.judged, ranges), pointValues(plan.window, point.source, ranges, p.judged),
            p.judged.resolution, result.samples, standard.accuracy, &missing);
        if (budget)
            result.budget = *budget;
        result.rule = ruleFor(plan.rule, result.band, result.uncertainty());
        result.note = selectedOtherPoint(p.judged, point.source);
        // The order matters: without a budget nothing can be decided, so that comes before a wrong
        // test point, whose note it overwrites. A wrong test point fails whatever the deviation,
        // because the band belongs to another point.
        if (!budget) {
            // The standard was judged fit for the plan before the run; a reading it has no
            // accuracy for all the same cannot be decided.
            result.verdict = Verdict::Undecided;
            result.note = QStringLiteral("标准器没有%1的准确度，无法评定不确定度").arg(missing);
        } else if (!result.note.isEmpty()) {
            result.verdict = Verdict::Fail;
        } else if (result.rule == DecisionRule::Guarded) {
            result.verdict = guardedVerdict(result.deviation, result.band, result.uncertainty());
        } else {
            // The mean alone is not enough here. With a band of 0.5 and deviations of 0.6, 0.1 and
            // 0.2 the mean is 0.3, yet the reading fails if the window marked the first poll.
            result.verdict =
                markedAtAnyPoll || std::abs(result.deviation) > result.band ? Verdict::Fail : Verdict::Pass;
        }
        m.readings.push_back(result);
    }
    return m;
}

// Ranks Fail over Undecided over NotMeasured over Pass. An empty list is not measured, so that
// nothing passes for want of readings.
Verdict worstOf(const std::vector<Verdict>& verdicts)
{
    const auto any = [&](Verdict v) { return std::find(verdicts.begin(), verdicts.end(), v) != verdicts.end(); };
    if (any(Verdict::Fail))
        return Verdict::Fail;
    if (any(Verdict::Undecided))
        return Verdict::Undecided;
    if (verdicts.empty() || any(Verdict::NotMeasured))
        return Verdict::NotMeasured;
    return Verdict::Pass;
}

Verdict verdictOf(const Measurement& m)
{
    std::vector<Verdict> v;
    for (const ReadingResult& r : m.readings)
        v.push_back(r.verdict);
    return worstOf(v);
}

// Needs run.calibrations complete, as a single entry there stops as-found results from standing in
// as as-left ones.
void judgeRun(Run& run, bool pointsMissing)
{
    const bool adjusted = !run.calibrations.empty();
    std::vector<Verdict> found;
    std::vector<Verdict> left;
    for (PointResult& p : run.points) {
        found.push_back(verdictOf(p.asFound));
        // A point not measured again after an adjustment has no verdict: its module is no longer
        // the one measured as found.
        p.verdict = p.asLeft ? verdictOf(*p.asLeft) : adjusted ? Verdict::NotMeasured : verdictOf(p.asFound);
        left.push_back(p.verdict);
    }
    // An extra unmeasured entry keeps an incomplete run from passing, while a failure already
    // found still shows as Fail.
    if (pointsMissing) {
        found.push_back(Verdict::NotMeasured);
        left.push_back(Verdict::NotMeasured);
    }
    run.asFoundVerdict = worstOf(found);
    run.asLeftVerdict = worstOf(left);
    // The outcome is the state the module leaves in: one that failed as found but passes every
    // point after adjustment passes overall, and its first failure stays in asFoundVerdict.
    run.overall = run.asLeftVerdict;
}

} // namespace rx::calrun
