/*
 * Decides whether a standard may serve a run, and whether an unfinished run may go on. The
 * readings to be covered are not listed by hand: the window's own decode is fed a made-up reply,
 * and what it judges is taken as the list. functionsUsed() and accuracyRefusal() both start from
 * that list. Each refusal function returns the text to show, or nothing when there is no
 * objection.
 */
#include "calrun/admission.h"

#include <QByteArray>
#include <algorithm>

#include "calrun/judging.h"
#include "calrun/uncertainty.h"
#include "link/frames.h"
#include "testwin/windows.h"

namespace rx::calrun {
namespace {

QString figure(double v) { return QString::number(v, 'g', 6); }

// What the window's own check judges: its decode fed a genuine reply of every register at
// 10000 (full scale, unity power factor) with the run's ranges in its range boxes.
std::vector<Judgement> judgedReadings(WindowId window, const Ranges& ranges)
{
    const WindowDescription& d = windowDescription(window);
    QByteArray body;
    // Address, function 3, byte count, then two bytes for each register: 0x27 0x10 is 10000. With
    // 8 registers the byte count is 16.
    body.append(char(1)).append(char(3)).append(char(2 * d.registers));
    for (int k = 0; k < d.registers; ++k)
        body.append(char(0x27)).append(char(0x10));
    TickInput in;
    in.reply = withCrc(body);
    // Matches the first byte of the reply built above.
    in.address = 1;
    // A range of 0 or less is typed as "1", so that the decode gets a positive number in its box.
    const auto typed = [](double v) { return v > 0 ? QString::number(v) : QStringLiteral("1"); };
    in.text1 =
        typed(window == WindowId::DiagnostML24 && singleChannelIsCurrent(ranges) ? ranges.current : ranges.voltage);
    in.text2 = typed(ranges.current);
    in.autoCheck = true;
    const TickView view = d.decode(in);
    std::vector<Judgement> out;
    // Empty slots are places where the window judged nothing, so they ask nothing of the standard.
    for (const std::optional<Judgement>& j : view.judged)
        if (j)
            out.push_back(*j);
    return out;
}

std::vector<Judgement> readingsOfRun(const Plan& plan, const Ranges& ranges)
{
    if (isFunctionalRun(plan.window))
        return {};
    std::vector<Judgement> readings = judgedReadings(plan.window, ranges);
    // A plan that gives no frequency accuracy does not have frequency judged, so the standard
    // needs none for it either.
    if (!plan.frequencyAccuracyHz)
        std::erase_if(readings, [](const Judgement& j) { return j.quantity == Quantity::Frequency; });
    return readings;
}

// "「maker model，编号 serial」", the id where it has no description, nothing for neither.
QString named(const Standard& s)
{
    const QString d = s.description().isEmpty() ? s.id : s.description();
    return d.isEmpty() ? QString() : QStringLiteral("「%1」").arg(d);
}

} // namespace

std::vector<Function> functionsUsed(const Plan& plan, const Ranges& ranges, const std::vector<Accuracy>& table)
{
    std::vector<Function> used;
    for (const Judgement& j : readingsOfRun(plan, ranges))
        for (Function f : functionsFor(readingFunction(plan.window, j, ranges), table))
            if (std::find(used.begin(), used.end(), f) == used.end())
                used.push_back(f);
    // Sorted into the order of kFunctions, so the result does not depend on which reading asked
    // for a function first.
    std::vector<Function> ordered;
    for (Function f : kFunctions)
        if (std::find(used.begin(), used.end(), f) != used.end())
            ordered.push_back(f);
    return ordered;
}

std::optional<QString> accuracyRefusal(const Standard& standard, const Plan& plan, const Ranges& ranges)
{
    const std::vector<Judgement> readings = readingsOfRun(plan, ranges);
    // The range in use depends on the point's values, so each reading is looked up again at each
    // point. The first gap found is the one reported.
    for (const PlanPoint& point : plan.points) {
        for (const Judgement& j : readings) {
            const PointValues at = pointValues(plan.window, point.source, ranges, j);
            for (Function f : functionsFor(readingFunction(plan.window, j, ranges), standard.accuracy)) {
                const double range = rangeInUse(f, at);
                const std::optional<Accuracy> a = accuracyFor(standard.accuracy, f, range);
                const QString where = QStringLiteral("标准器%1%2（%3 %4 量程）")
                                          .arg(named(standard), functionName(f), figure(range), functionUnit(f));
                if (!a)
                    return where + QStringLiteral("没有登记准确度，计划「%1」的读数需要它").arg(plan.name);
                // An entry that exists but is not given is refused in its own words, apart from a
                // missing one.
                if (!a->given())
                    return where + QStringLiteral("的准确度登记为 0：没有哪台标准器是零误差的");
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> identityRefusal(const Standard& standard, const QString& answer, const QString& given)
{
    // An empty pattern, or below a blank given name, skips its check. When both are set, the
    // answer must satisfy both.
    if (!standard.identityPattern.isEmpty() && !identityMatches(standard.identityPattern, answer))
        return QStringLiteral("标准器回答的身份「%1」与登记的「%2」不符").arg(answer, standard.identityPattern);
    if (!given.trimmed().isEmpty() && !identityNames(given, answer))
        return QStringLiteral("标准器回答的身份「%1」与给定的「%2」不符").arg(answer, given.trimmed());
    return std::nullopt;
}

// The due day itself still counts: due on the 6th, the standard is overdue from the 7th. Without a
// valid date it is overdue on any day.
bool overdueOn(const Standard& standard, const QDate& today) { return !standard.due.isValid() || today > standard.due; }

std::optional<QString> overdueRefusal(const StandardUsed& used, const QDate& today)
{
    // Reason and name are both needed, and blanks do not count as either.
    if (!overdueOn(used.standard, today)
        || (!used.overrideReason.trimmed().isEmpty() && !used.overrideBy.trimmed().isEmpty()))
        return std::nullopt;
    const QString why = used.standard.due.isValid()
                            ? QStringLiteral("标准器%1的校准已于 %2 到期")
                                  .arg(named(used.standard), used.standard.due.toString(Qt::ISODate))
                            : QStringLiteral("标准器%1没有校准有效期").arg(named(used.standard));
    return why + QStringLiteral("：只有注明使用理由和决定人，才能用它校准（两者都印在证书上）");
}

std::optional<QString> resumeRefusal(const Run& run, const Standard& standard, const QDate& today)
{
    if (run.finished)
        return QStringLiteral("记录 %1 已完成，不能继续").arg(run.certificateNumber);
    // Compared as local calendar days: a run begun at 23:50 cannot be taken up again at 00:10.
    const QDate begun = run.started.toLocalTime().date();
    if (begun != today)
        return QStringLiteral("记录 %1 开始于 %2，只能在当天继续；请重新校准")
            .arg(run.certificateNumber, begun.toString(Qt::ISODate));
    const Standard& was = run.standard.standard;
    // The accuracy table is compared too, so the same standard with changed accuracies is refused:
    // the points already measured were judged with the old ones.
    if (was.id != standard.id || was.accuracy != standard.accuracy || was.serial != standard.serial)
        return QStringLiteral("记录 %1 用的是标准器%2，不是%3：只能用同一台标准器继续")
            .arg(run.certificateNumber, named(was), named(standard));
    return std::nullopt;
}

} // namespace rx::calrun
