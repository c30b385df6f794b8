/*
 * Turns the readings, offers, progress and outcome of a run into the Chinese texts the wizard
 * shows. The two readingRows overloads fill the same table at different moments: from single polls
 * while a point settles, then from the finished measurement with its uncertainty. The functions
 * share no state and work from their arguments alone.
 */
#include "wizard/runtext.h"

#include "calrun/certificate.h"
#include "calrun/uncertainty.h"
#include "link/frames.h"

namespace rx::wizard {
namespace {

// The dash stands for an absent figure and stays bare, so no cell reads "— V".
QString withUnit(const QString& figure, const QString& unit)
{
    return unit.isEmpty() || figure == QStringLiteral("—") ? figure : figure + QLatin1Char(' ') + unit;
}

} // namespace

QStringList readingColumns()
{
    return {QStringLiteral("读数"),        QStringLiteral("示值"),  QStringLiteral("期望值"), QStringLiteral("允差(±)"),
            QStringLiteral("偏差(%允差)"), QStringLiteral("U (k)"), QStringLiteral("结论")};
}

// The cells follow the order of readingColumns, so a column added there needs a cell in both
// branches of both overloads.
std::vector<QStringList> readingRows(const std::vector<calrun::PollReading>& readings, bool functional)
{
    std::vector<QStringList> rows;
    for (const calrun::PollReading& r : readings) {
        const Judgement& j = r.judged;
        const QString verdict = j.fails ? QStringLiteral("超标") : QStringLiteral("在允差内");
        // A functional reading either agrees with its expected value or does not, so tolerance,
        // deviation and uncertainty get dashes.
        if (functional) {
            rows.push_back({r.name, r.shown, calrun::plainNumber(j.expected, 7), QStringLiteral("—"),
                            QStringLiteral("—"), QStringLiteral("—"),
                            j.fails ? QStringLiteral("不一致") : QStringLiteral("一致")});
            continue;
        }
        // The U cell stays an ellipsis at this stage; the overload for a Measurement fills it in.
        rows.push_back({r.name, r.shown, withUnit(calrun::plainNumber(j.expected, 7), r.unit),
                        withUnit(calrun::plainNumber(j.band, 4), r.unit),
                        calrun::deviationText(calrun::percentOfBand(r.value - j.expected, j.band)), QStringLiteral("…"),
                        verdict});
    }
    return rows;
}

std::vector<QStringList> readingRows(const calrun::Measurement& m, bool functional)
{
    std::vector<QStringList> rows;
    for (const calrun::ReadingResult& r : m.readings) {
        if (functional) {
            rows.push_back({r.name, r.shown, calrun::plainNumber(r.expected, 7), QStringLiteral("—"),
                            QStringLiteral("—"), QStringLiteral("—"), calrun::verdictText(r.verdict)});
            continue;
        }
        // The decimals of the value come from its uncertainty, while the expected value and the
        // band are formatted with 7 and 4.
        const int decimals = calrun::uncertaintyDecimals(r.uncertainty());
        rows.push_back(
            {r.name, withUnit(calrun::roundedText(r.value, decimals), r.unit),
             withUnit(calrun::plainNumber(r.expected, 7), r.unit), withUnit(calrun::plainNumber(r.band, 4), r.unit),
             calrun::deviationText(r.deviationPercentOfBand),
             QStringLiteral("%1 (k = %2)")
                 .arg(withUnit(calrun::uncertaintyText(r.uncertainty()), r.unit), QString::number(r.budget.k, 'f', 2)),
             calrun::verdictText(r.verdict)});
    }
    return rows;
}

QString offerText(const calrun::CalibrationOffer& offer)
{
    // Without a frame to send only the refusal is shown; send may be dereferenced only past this
    // test.
    if (!offer.send)
        return QStringLiteral("%1 不合格，不能校正：%2").arg(offer.reading, offer.refusal);
    return QStringLiteral("%1 不合格 → 额定值校正 %2，发送帧 %3")
        .arg(offer.reading, offer.code, hexSpaced(offer.send->frame));
}

QString settlingText(int consecutive, int needed, qint64 elapsedMs, qint64 limitMs, bool sampling)
{
    // Both templates number their markers alike, so one chain of arg calls serves either. With
    // 2400 ms elapsed the third marker becomes 2.4.
    return (sampling ? QStringLiteral("采样 %1 / %2，已用 %3 s（限时 %4 s）")
                     : QStringLiteral("稳定读数 %1 / %2，已等待 %3 s（限时 %4 s）"))
        .arg(consecutive)
        .arg(needed)
        .arg(QString::number(double(elapsedMs) / 1000, 'f', 1))
        .arg(calrun::plainNumber(double(limitMs) / 1000, 6));
}

QString pointHeading(int index, int count, const QString& id, calrun::RunEngine::Pass pass)
{
    using Pass = calrun::RunEngine::Pass;
    const QString stage = pass == Pass::AsFound      ? QStringLiteral("校准前")
                          : pass == Pass::Adjustment ? QStringLiteral("调整")
                                                     : QStringLiteral("校准后复测");
    // The index counts from zero: index 1 with count 8 reads as point 2 of 8. The id goes in last,
    // so a marker such as %1 inside it is not filled by a later arg.
    return QStringLiteral("%1：第 %2 点 / 共 %3 点：%4").arg(stage).arg(index + 1).arg(count).arg(id);
}

QString pointVerdicts(const calrun::PointResult& p)
{
    // An as-left measurement equal to the as-found one counts as no second measurement, and a
    // single verdict is shown.
    if (!p.asLeft || *p.asLeft == p.asFound)
        return calrun::verdictText(p.verdict);
    // The as-found verdict is worked out here as the worst of its readings, because p.verdict is
    // shown as the one after calibration.
    std::vector<calrun::Verdict> found;
    for (const calrun::ReadingResult& r : p.asFound.readings)
        found.push_back(r.verdict);
    return QStringLiteral("校准前 %1，校准后 %2")
        .arg(calrun::verdictText(calrun::worstOf(found)), calrun::verdictText(p.verdict));
}

QString endText(const calrun::Run& run)
{
    // A finished run without calibrations has one overall verdict; with calibrations it shows
    // both. An unfinished run with no stop reason is called interrupted.
    if (run.finished)
        return run.calibrations.empty()
                   ? QStringLiteral("校准完成：%1（未调整）").arg(calrun::verdictText(run.overall))
                   : QStringLiteral("校准完成：校准前 %1，调整后 %2")
                         .arg(calrun::verdictText(run.asFoundVerdict), calrun::verdictText(run.asLeftVerdict));
    return QStringLiteral("校准未完成：%1").arg(run.stopReason.isEmpty() ? QStringLiteral("中断") : run.stopReason);
}

} // namespace rx::wizard
