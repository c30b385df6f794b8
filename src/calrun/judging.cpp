/*
 * Turns what a test window shows into numbers and verdicts. A complete view becomes a list of
 * readings, that list is reduced to values and allowed spreads for settling, and the polls kept by
 * settling are folded into one measurement with a verdict per reading. Readings are matched
 * between polls by their position in the list, so the polls of one measurement must hold the same
 * readings in the same order. The functions keep no state between calls: whatever they need
 * arrives as arguments.
 */
#include "calrun/judging.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "calrun/uncertainty.h"
#include "modules/switchinputs.h"
#include "testwin/checks.h"
#include "testwin/textforms.h"

namespace rx::calrun {
namespace {

constexpr int kInputs = 8;

// Phases 0, 1 and 2 give the letters A, B and C. Any other number gives an empty string, so the
// name falls back to the bare quantity.
QString phaseName(int phase)
{
    return phase >= 0 && phase < 3 ? QString(QChar(u'A' + phase)) + QStringLiteral("相") : QString();
}

QString nameOf(const Judgement& j, bool singleChannelCurrent)
{
    switch (j.quantity) {
    case Quantity::Voltage:
        // A voltage judgement without a phase takes its name from the caller's flag, because the
        // quantity alone does not tell a single channel's current from its voltage.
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
    // This has to test the same condition as nameOf, or a reading could be named a current and
    // carry volts.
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
    QStringList l;
    if (volt != kPointNotUsed)
        l << QStringLiteral("电压 %1%").arg(entryValue(comVoltEntries(), volt));
    if (current != kPointNotUsed)
        l << QStringLiteral("电流 %1%").arg(entryValue(comCurrenEntries(), current));
    // The phase has a state of its own for "used, but no entry selected". It is put into words
    // before the lookup, so this marker is not taken for an index into the entries.
    if (phase == kPointNotSelected)
        l << QStringLiteral("相位角未选中");
    else if (phase != kPointNotUsed)
        l << QStringLiteral("相位角 %1°").arg(entryValue(comphaseEntries(), phase));
    return l.join(QStringLiteral("、"));
}

} // namespace

std::vector<PollReading> pollReadings(WindowId window, const TickView& view, const PlanPoint& point,
                                      const Ranges& ranges)
{
    std::vector<PollReading> out;
    if (!view.complete)
        return out;
    if (window == WindowId::DiagnostMD) {
        // A point without an input pattern is judged as if all eight inputs should be open.
        const std::uint8_t pattern = point.source.inputs.value_or(0);
        for (int k = 0; k < kInputs; ++k) {
            const QString state = view.labels.value(switchStateLabel(k));
            PollReading r;
            r.box = k;
            r.name = QStringLiteral("输入%1").arg(k + 1);
            r.shown = state;
            r.value = state == QLatin1String("1") ? 1 : 0;
            // The shift binds tighter than the mask, so this picks bit k. For pattern 0x05, k = 0
            // gives 1, k = 1 gives 0 and k = 2 gives 1: inputs 1 and 3 are expected closed.
            r.judged.expected = pattern >> k & 1;
            r.judged.fails = r.value != r.judged.expected;
            out.push_back(r);
        }
        return out;
    }
    // singleChannelIsCurrent looks at the ranges alone. The window test keeps it from applying to
    // a power window whose voltage range is still 0.
    const bool current = window == WindowId::DiagnostML24 && singleChannelIsCurrent(ranges);
    for (int box = 0; box < kMaxBoxes; ++box) {
        // Boxes without a judgement are left out, so a reading's position in the result can differ
        // from its box number; r.box keeps the number.
        if (!view.judged[box])
            continue;
        PollReading r;
        r.box = box;
        r.judged = *view.judged[box];
        r.name = nameOf(r.judged, current);
        r.unit = unitOf(r.judged, current);
        r.shown = view.text3[box];
        // The value is parsed from the displayed text, so later means are built from the figures
        // as shown, with their display rounding.
        r.value = numericValue(r.shown);
        out.push_back(r);
    }
    return out;
}

Poll settleReadings(const std::vector<PollReading>& readings, double spreadOfBand)
{
    // With spreadOfBand 0.25 and resolution 0.01, a band of 0.4 allows a spread of 0.1. A band of
    // 0.02 would allow 0.005, less than the display can resolve, so 0.01 is used.
    Poll poll;
    for (const PollReading& r : readings)
        poll.push_back({r.box, r.value, std::max(spreadOfBand * r.judged.band, r.judged.resolution)});
    return poll;
}

QString selectedOtherPoint(const Judgement& j, const SourcePoint& source)
{
    // Both sides are combo indices, so the comparisons below are exact and need no tolerance.
    const TestPoints planned = plannedPoints(source);
    const bool phaseStands = source.voltagePercent > 0 && source.currentPercent > 0;
    const bool volt = j.voltPoint != kPointNotUsed && j.voltPoint != planned.volt;
    const bool current = j.currentPoint != kPointNotUsed && j.currentPoint != planned.current;
    const bool phase = j.phasePoint != kPointNotUsed && phaseStands && j.phasePoint != planned.phase;
    if (!volt && !current && !phase)
        return {};
    // When the phase is not compared it is also dropped from both halves of the message, so the
    // text does not show a difference that played no part.
    const int phaseUsed = phaseStands ? j.phasePoint : kPointNotUsed;
    return QStringLiteral("示值选中的测试点（%1）与计划（%2）不符")
        .arg(pointsInWords(j.voltPoint, j.currentPoint, phaseUsed),
             pointsInWords(j.voltPoint == kPointNotUsed ? kPointNotUsed : planned.volt,
                           j.currentPoint == kPointNotUsed ? kPointNotUsed : planned.current,
                           phaseUsed == kPointNotUsed ? kPointNotUsed : planned.phase));
}

double percentOfBand(double deviation, double band)
{
    // A deviation of -0.1 in a band of 0.4 gives -25: the sign is kept.
    if (band > 0)
        return deviation / band * 100;
    if (deviation == 0)
        return 0;
    return std::copysign(std::numeric_limits<double>::infinity(), deviation);
}

Measurement measure(const std::vector<std::vector<PollReading>>& polls, const PlanPoint& point, DecisionRule rule,
                    const StandardSource& source, bool functional, bool settled, const QDateTime& at)
{
    Measurement m;
    m.at = at;
    m.polls = int(polls.size());
    m.settled = settled;
    // This return must come before polls.back(), which is undefined on an empty vector. The result
    // then has its time and settled flag but no readings.
    if (polls.empty())
        return m;
    const std::vector<PollReading>& last = polls.back();
    // The last poll decides how many readings there are, and the others are indexed with the same
    // r without a check, so none of them may be shorter.
    for (std::size_t r = 0; r < last.size(); ++r) {
        std::vector<double> samples;
        bool markedAtAnyPoll = false;
        for (const std::vector<PollReading>& poll : polls) {
            samples.push_back(poll[r].value);
            // One marked poll is enough, even if the mean lies in the band. With a band of 0.4,
            // deviations of 0.1, 0.1 and 0.5 average about 0.23, yet the simple rule fails the
            // reading.
            markedAtAnyPoll = markedAtAnyPoll || poll[r].judged.fails;
        }
        const PollReading& p = last[r];
        ReadingResult result;
        result.name = p.name;
        result.unit = p.unit;
        result.expected = p.judged.expected;
        result.band = p.judged.band;
        result.shown = p.shown;
        double sum = 0;
        for (double x : samples)
            sum += x;
        result.value = sum / double(samples.size());
        const double deviation = result.value - result.expected;
        result.deviationPercentOfBand = percentOfBand(deviation, result.band);
        // For a functional run the uncertainty stays at its initial 0.
        if (!functional)
            result.uncertainty = uncertainty(samples, p.judged.fullScale, p.judged.resolution, source.accuracyOfReading,
                                             source.accuracyOfRange)
                                     .expanded;
        // The selected test points are taken from the last poll's judgement; earlier polls are not
        // consulted for the note.
        result.note = functional ? QString() : selectedOtherPoint(p.judged, point.source);
        // The note is tested first because a judgement made at another point says nothing about
        // the planned one, however small its deviation.
        if (!result.note.isEmpty())
            result.verdict = Verdict::Fail;
        else if (rule == DecisionRule::Guarded)
            result.verdict = guardedVerdict(deviation, result.band, result.uncertainty);
        else
            result.verdict = markedAtAnyPoll ? Verdict::Fail : Verdict::Pass;
        m.readings.push_back(result);
    }
    return m;
}

Verdict worstOf(const std::vector<Verdict>& verdicts)
{
    // The order of the tests below is the ranking: Pass, NotMeasured and Undecided together give
    // Undecided, and adding a single Fail gives Fail.
    const auto any = [&](Verdict v) { return std::find(verdicts.begin(), verdicts.end(), v) != verdicts.end(); };
    if (any(Verdict::Fail))
        return Verdict::Fail;
    if (any(Verdict::Undecided))
        return Verdict::Undecided;
    if (verdicts.empty() || any(Verdict::NotMeasured))
        return Verdict::NotMeasured;
    return Verdict::Pass;
}

} // namespace rx::calrun
