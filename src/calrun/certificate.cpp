/*
 * Turns a calibration run into a certificate, as CSV and as PDF. certificateContent() first makes
 * all the texts: fields, table rows, uncertainty budgets and statements. certificateCsv() then
 * writes them out as lines, while Printer measures them into blocks, spreads the blocks over pages
 * and paints them, so both forms draw on the same wording and rounding. A functional run takes the
 * same path with its uncertainty cells dashed out and no budgets. writeCertificateFiles() joins
 * the steps and gives the files their names only once both are completely written.
 */
#include "calrun/certificate.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <functional>

#include "calrun/plan.h"
#include "calrun/seal.h"
#include "calrun/uncertainty.h"
#include "link/frames.h"
#include "platform/csv.h"
#include "platform/safefile.h"

namespace rx::calrun {
namespace {

// Local time with its offset from UTC: "2024-05-06 14:03:27 (UTC+08:00)".
QString timeText(const QDateTime& at)
{
    if (!at.isValid())
        return {};
    const QDateTime local = at.toLocalTime();
    // Whole minutes, with the sign taken off before the split into hours and minutes. An offset of
    // -12600 s is -210 min, so a is 210 and the text is "UTC-03:30"; dividing the signed value
    // would put a minus on the minutes too.
    const int offset = local.offsetFromUtc() / 60;
    const int a = std::abs(offset);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral(" (UTC%1%2:%3)")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(a / 60, 2, 10, QLatin1Char('0'))
                 .arg(a % 60, 2, 10, QLatin1Char('0'));
}

// Recognised by the window name stored in the run. certificateContent() uses the answer to choose
// title, fields, cells and statements.
bool functionalRun(const Run& run) { return run.window == QLatin1String("DiagnostMD"); }

QString measurementState(const Measurement& m)
{
    // Tested before the settled flag, so that a measurement without any readings is called
    // unmeasured and not unsettled after 0 readings. An empty result means there is nothing to
    // remark, and the caller drops it.
    if (m.polls == 0)
        return QStringLiteral("未测（已跳过或无完整读数）");
    if (!m.settled)
        return QStringLiteral("未稳定（%1 次读数）").arg(m.polls);
    return {};
}

QString rangesText(const Run& run)
{
    QStringList l;
    // A range of 0 means none is stated and is left out; with both at 0 a dash stands for the
    // pair.
    if (run.voltageRange != 0)
        l << QStringLiteral("电压 %1 V").arg(plainNumber(run.voltageRange, 7));
    if (run.currentRange != 0)
        l << QStringLiteral("电流 %1 A").arg(plainNumber(run.currentRange, 7));
    return l.isEmpty() ? QStringLiteral("—") : l.join(QStringLiteral("，"));
}

// Text made only of spaces counts as missing, while other text is returned as it is, untrimmed.
QString orDash(const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral("—") : s; }

QString environmentText(const Environment& e)
{
    QStringList l;
    // Tests whether a value was recorded, not whether it is zero: 0 °C is printed.
    if (e.temperatureC)
        l << QStringLiteral("温度 %1 °C").arg(plainNumber(*e.temperatureC, 4));
    if (e.humidityPercent)
        l << QStringLiteral("相对湿度 %1 %").arg(plainNumber(*e.humidityPercent, 3));
    return l.isEmpty() ? QStringLiteral("未记录") : l.join(QStringLiteral("，"));
}

QString dueText(const StandardUsed& s)
{
    QString t = s.standard.due.isValid() ? s.standard.due.toString(Qt::ISODate) : QStringLiteral("未填写");
    // Uses the flag stored with the run and not today's date, so a certificate printed again later
    // says the same about the standard.
    if (s.overdue)
        t += QStringLiteral("（已过期；使用理由：%1；决定人：%2）").arg(orDash(s.overrideReason), orDash(s.overrideBy));
    return t;
}

QString accuracyTable(const Standard& s)
{
    QStringList l;
    for (const Accuracy& a : s.accuracy)
        l << functionName(a.function) + QStringLiteral(" ") + accuracyText(a);
    return l.isEmpty() ? QStringLiteral("—") : l.join(QStringLiteral("；"));
}

QString ratioText(double ratio)
{
    // A ratio that is infinite or not a number has no meaningful figure and shows as a dash.
    return std::isfinite(ratio) ? QStringLiteral("%1:1").arg(QString::number(ratio, 'f', 1)) : QStringLiteral("—");
}

// Fills the eight cells of one stage, starting at column first: ColFound for as found, ColLeft for
// as left. The row must already have all its columns, since cells are assigned by index and not
// appended.
void readingCells(QStringList& row, const ReadingResult& r, int first, bool functional)
{
    if (functional) {
        row[first + CellValue] = r.shown;
        for (int c : {CellDeviation, CellDeviationOfBand, CellU, CellK, CellRatio, CellRule})
            row[first + c] = QStringLiteral("—");
    } else {
        // The decimals come from the uncertainty and serve both value and deviation, so the two
        // line up with each other and show no digits finer than U.
        const int decimals = uncertaintyDecimals(r.uncertainty());
        row[first + CellValue] = roundedText(r.value, decimals);
        row[first + CellDeviation] = roundedText(r.deviation, decimals);
        row[first + CellDeviationOfBand] = deviationText(r.deviationPercentOfBand);
        row[first + CellU] = uncertaintyText(r.uncertainty());
        row[first + CellK] = QString::number(r.budget.k, 'f', 2);
        row[first + CellRatio] = ratioText(uncertaintyRatio(r.band, r.uncertainty()));
        row[first + CellRule] = ruleText(r.rule);
    }
    row[first + CellVerdict] = verdictText(r.verdict);
}

// Infinite degrees of freedom are a normal result, so they get their own sign; plainNumber() would
// turn them into a dash.
QString figureOrInfinite(double v) { return std::isfinite(v) ? plainNumber(v, 4) : QStringLiteral("∞"); }

// The budget of one reading of one measurement: a row per component, then the sum.
void budgetRows(std::vector<QStringList>& out, const QString& point, const QString& stage, const ReadingResult& r)
{
    // Ten cells in the order of budgetColumns. A change to the columns there needs the same change
    // here and in the sum row below.
    for (const BudgetComponent& c : r.budget.components)
        out.push_back({point, stage, r.name, c.name, c.distribution, plainNumber(c.standardUncertainty, 4), c.unit,
                       plainNumber(c.sensitivity, 6), plainNumber(c.contribution(), 4), figureOrInfinite(c.dof)});
    // The single samples go out with seven significant digits, so that a reader can work out their
    // mean and scatter again.
    QStringList samples;
    for (double x : r.samples)
        samples << plainNumber(x, 7);
    // The sum row uses the distribution column for k and U, and leaves sensitivity and
    // contribution blank because they belong to single components.
    out.push_back({point, stage, r.name, QStringLiteral("合成"),
                   QStringLiteral("k = %1，U = %2")
                       .arg(QString::number(r.budget.k, 'f', 2),
                            (uncertaintyText(r.uncertainty()) + QLatin1Char(' ') + r.unit).trimmed()),
                   plainNumber(r.budget.combined, 4), r.unit, QString(), QString(), figureOrInfinite(r.budget.dof)});
    // A short row of five cells: the samples stand together in the distribution column, separated
    // by spaces.
    out.push_back({point, stage, r.name, QStringLiteral("样本"), samples.join(QLatin1Char(' '))});
}

} // namespace

// Writes a number with up to the given significant digits, never in exponent form and without
// trailing zeros. Values that are not finite give a dash.
QString plainNumber(double v, int significant)
{
    if (!std::isfinite(v))
        return QStringLiteral("—");
    // Zero has no logarithm to take a magnitude from.
    if (v == 0)
        return QStringLiteral("0");
    // The power of ten of the first digit. 230.5 at 7 digits has magnitude 2, so 4 decimals:
    // "230.5000", trimmed to "230.5". 0.00123 at 4 digits has magnitude -3, so 6 decimals:
    // "0.001230", trimmed to "0.00123".
    const int magnitude = int(std::floor(std::log10(std::abs(v))));
    // The lower limit keeps all digits before the point: 1234567 at 4 digits would ask for -3
    // decimals and gets 0. The upper limit lets very small values come out as 0.
    const int decimals = std::clamp(significant - 1 - magnitude, 0, 12);
    QString s = QString::number(v, 'f', decimals);
    // Zeros are cut only behind a decimal point; without this test 100 would become 1.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative value such as -1e-15 has been trimmed to "-0" by now.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString deviationText(double percent) { return roundedText(percent, 1); }

QString ruleText(DecisionRule rule)
{
    // Without a default label, a compiler can warn when a rule is added to the enumeration but not
    // here. Simple leaves the switch for the return below.
    switch (rule) {
    case DecisionRule::Guarded: return QStringLiteral("保护带接受");
    case DecisionRule::ByRatio: return QStringLiteral("按测试不确定度比");
    case DecisionRule::Simple: break;
    }
    return QStringLiteral("简单接受");
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass: return QStringLiteral("合格");
    case Verdict::Fail: return QStringLiteral("不合格");
    case Verdict::Undecided: return QStringLiteral("不确定");
    case Verdict::NotMeasured: return QStringLiteral("未测");
    }
    return {};
}

// Only a run without any points is refused. An unfinished run with points passes, and
// certificateContent() titles it as an unfinished record.
std::optional<QString> certificateRefusal(const Run& run)
{
    if (run.points.empty())
        return QStringLiteral("无测试点，不出具证书");
    return std::nullopt;
}

// Builds everything both output forms print, from the run alone plus the marks handed in. The
// fields come first, then one pass over the points makes the table rows and budgets and also
// gathers the lowest ratio and the coverage factors, which the statements after the loop depend
// on. The statements must therefore stay behind the loop.
CertificateContent certificateContent(const Run& run, const CertificateMarks& marks)
{
    const bool functional = functionalRun(run);
    CertificateContent c;
    c.title = !run.finished ? QStringLiteral("未完成记录")
              : functional  ? QStringLiteral("功能检验证书")
                            : QStringLiteral("校准证书");
    c.number = run.certificateNumber;
    // Finished but not yet approved is a draft. An unfinished run gets no such mark, since its
    // title already sets it apart.
    if (run.finished && !run.approval.approved())
        c.marks << QStringLiteral("草稿");
    // Whether this is a copy, or has been superseded, is known to the caller and not read from the
    // run.
    if (marks.copy)
        c.marks << QStringLiteral("副本");
    if (!marks.supersededBy.isEmpty())
        c.marks << QStringLiteral("已被 %1 替代").arg(marks.supersededBy);
    const StandardUsed& s = run.standard;
    // One calibration command on record makes the module count as adjusted, whichever point it
    // belongs to. This decides below whether as-left results enter the budgets and the statements.
    const bool adjusted = !run.calibrations.empty();
    const auto dateOf = [](const QDateTime& t) { return t.toLocalTime().date().toString(Qt::ISODate); };
    // The order here is the order on paper. The PDF sets the fields in pairs, left then right, so
    // adding one in the middle moves each later field to the other side.
    c.fields = {
        {QStringLiteral("证书编号"), run.certificateNumber},
        {QStringLiteral("实验室"), orDash(run.lab.name)},
        {QStringLiteral("实验室地址"), orDash(run.lab.address)},
        {QStringLiteral("客户"), orDash(run.customer)},
        {QStringLiteral("校准日期"), timeText(run.started)},
        {QStringLiteral("签发日期"), run.approval.approved() ? dateOf(run.approval.at)
                                     : run.finished          ? QStringLiteral("待批准")
                                                             : QStringLiteral("—")},
        {QStringLiteral("模块型号"), run.model},
        {QStringLiteral("出厂编号"), orDash(run.serial)},
        {QStringLiteral("资产编号"), orDash(run.asset)},
        {QStringLiteral("模块地址"), QString::number(run.address)},
        {QStringLiteral("通讯速率"), QStringLiteral("%1 bps").arg(run.baud)},
        {QStringLiteral("量程"), functional ? QStringLiteral("—") : rangesText(run)},
        {QStringLiteral("环境条件"), environmentText(run.environment)},
        {QStringLiteral("工作台"), run.benchName},
        {QStringLiteral("软件版本"), run.benchVersion},
        {QStringLiteral("测试窗口"), run.window},
        {QStringLiteral("标准器"), orDash(s.standard.description())},
        {QStringLiteral("标准器登记号"), orDash(s.standard.id)},
        {QStringLiteral("标准器应答"), orDash(s.identity)},
        {QStringLiteral("标准器证书"),
         QStringLiteral("%1（%2）").arg(orDash(s.standard.certificate), orDash(s.standard.calibratedBy))},
        {QStringLiteral("标准器有效期至"), dueText(s)},
        {QStringLiteral("溯源"), orDash(s.standard.traceability)},
        {QStringLiteral("标准器准确度"), accuracyTable(s.standard)},
        {QStringLiteral("校准方法"), QStringLiteral("%1（版本 %2）").arg(run.planName, run.planVersion)},
        {QStringLiteral("符合性依据"),
         functional ? QStringLiteral("计划“%1”（版本 %2）规定的输入状态").arg(run.planName, run.planVersion)
                    : QStringLiteral("计划“%1”（版本 %2）与测试窗口的允差（各读数的“允差(±)”）")
                          .arg(run.planName, run.planVersion)},
        {QStringLiteral("判定规则"), functional ? QStringLiteral("状态一致") : ruleText(run.rule)},
        {QStringLiteral("校准前结论"), verdictText(run.asFoundVerdict)},
        {QStringLiteral("校准后结论"), verdictText(run.asLeftVerdict)},
        {QStringLiteral("调整"), adjusted ? QStringLiteral("已调整（见校准命令）") : QStringLiteral("未调整")},
        {QStringLiteral("运行状态"),
         run.finished
             ? QStringLiteral("完成")
             : QStringLiteral("未完成：") + (run.stopReason.isEmpty() ? QStringLiteral("中断") : run.stopReason)},
        {QStringLiteral("技术员"), run.technician},
        {QStringLiteral("批准"), run.approval.approved()
                                     ? QStringLiteral("%1（%2）").arg(run.approval.by, dateOf(run.approval.at))
                                     : QStringLiteral("—")},
    };
    if (!run.amends.isEmpty()) {
        c.fields.push_back({QStringLiteral("替代证书"), run.amends});
        c.fields.push_back({QStringLiteral("修订说明"), orDash(run.amendment)});
    }
    // Added for an approved run only, so a draft shows no check code.
    if (run.approval.approved())
        c.fields.push_back({QStringLiteral("内容校验码"), contentHash(run)});
    // The eight cells of one stage, in the order of the Cell indices that readingCells() writes
    // to.
    const QStringList cells{QStringLiteral("示值"),     QStringLiteral("偏差"), QStringLiteral("偏差(%允差)"),
                            QStringLiteral("U"),        QStringLiteral("k"),    QStringLiteral("TUR"),
                            QStringLiteral("判定规则"), QStringLiteral("结论")};
    // Six columns for the point and reading, eight for each of the two stages and one for notes:
    // 23 in all. The rows are filled by index, so these headings must keep the order of the Col
    // and Cell constants.
    c.columns = QStringList{QStringLiteral("测试点"), QStringLiteral("设定"),   QStringLiteral("读数"),
                            QStringLiteral("单位"),   QStringLiteral("期望值"), QStringLiteral("允差(±)")};
    for (const QString& stage : {QStringLiteral("校准前"), QStringLiteral("校准后")})
        for (const QString& cell : cells)
            c.columns << stage + cell;
    c.columns << QStringLiteral("说明");
    c.budgetColumns = {QStringLiteral("测试点"), QStringLiteral("阶段"),     QStringLiteral("读数"),
                       QStringLiteral("分量"),   QStringLiteral("分布"),     QStringLiteral("标准不确定度"),
                       QStringLiteral("单位"),   QStringLiteral("灵敏系数"), QStringLiteral("贡献"),
                       QStringLiteral("自由度")};
    // Stays infinite when no measured reading is noted, and the remark on low ratios is then left
    // out.
    double lowestRatio = kInfinite;
    bool ratioRuled = false;
    std::vector<double> ks;

    for (const PointResult& p : run.points) {
        CertificatePoint cp;
        cp.id = p.id;
        cp.setting = p.instruction;
        // A command belongs to a point through the point's id.
        const bool calibrated = std::any_of(run.calibrations.begin(), run.calibrations.end(),
                                            [&](const CalibrationSent& k) { return k.point == p.id; });
        // Collects what is unusual about the point. Empty texts are removed afterwards, so a
        // settled point that was calibrated but has no as-left measurement carries just the remark
        // that it was not checked again.
        QStringList state{measurementState(p.asFound)};
        if (calibrated && !p.asLeft)
            state << QStringLiteral("已校准，未复核");
        else if (p.asLeft && !measurementState(*p.asLeft).isEmpty())
            state << QStringLiteral("校准后") + measurementState(*p.asLeft);
        state.removeAll(QString());
        cp.state = state.join(QStringLiteral("；"));
        // Gathers figures for the statements. A functional reading has no uncertainty to speak of
        // and is passed over.
        const auto note = [&](const ReadingResult& r) {
            const double ratio = uncertaintyRatio(r.band, r.uncertainty());
            if (!functional) {
                lowestRatio = std::min(lowestRatio, ratio);
                // Set when a run judged by ratio fell back to the guard band for a reading; this
                // selects the wording of the low-ratio statement.
                ratioRuled = ratioRuled || (run.rule == DecisionRule::ByRatio && r.rule == DecisionRule::Guarded);
                // Each distinct coverage factor is kept once, to be printed as one figure or as a
                // span.
                if (std::find(ks.begin(), ks.end(), r.budget.k) == ks.end())
                    ks.push_back(r.budget.k);
            }
        };
        // One row for each as-found reading. The as-left reading is matched by its position, so
        // both measurements must list their readings in the same order.
        for (std::size_t r = 0; r < p.asFound.readings.size(); ++r) {
            const ReadingResult& found = p.asFound.readings[r];
            QStringList row(ColumnCount);
            row[ColPoint] = p.id;
            row[ColSetting] = p.instruction;
            row[ColReading] = found.name;
            row[ColUnit] = found.unit;
            row[ColExpected] = plainNumber(found.expected, 7);
            row[ColBand] = plainNumber(found.band, 4);
            readingCells(row, found, ColFound, functional);
            note(found);
            if (!functional)
                budgetRows(c.budgets, p.id, QStringLiteral("校准前"), found);
            QStringList notes{found.note};
            // The as-left measurement may be absent or hold fewer readings; its cells then stay
            // empty.
            if (p.asLeft && r < p.asLeft->readings.size()) {
                const ReadingResult& left = p.asLeft->readings[r];
                readingCells(row, left, ColLeft, functional);
                // Without an adjustment the as-left results are the as-found ones, as the
                // statement further down says. Their cells are filled, but noting and budgeting
                // them again would list the same budget twice.
                if (adjusted) {
                    note(left);
                    if (!functional)
                        budgetRows(c.budgets, p.id, QStringLiteral("校准后"), left);
                }
                // The same note is not written twice; a differing one is marked as belonging to
                // the as-left stage.
                if (!left.note.isEmpty() && left.note != found.note)
                    notes << QStringLiteral("校准后：") + left.note;
            }
            notes.removeAll(QString());
            row[ColNote] = notes.join(QStringLiteral("；"));
            cp.rows.push_back(row);
        }
        // A point without readings still gets one row, so that it does not vanish from the table.
        // It also ensures that each point has at least one row, which Printer::group() divides by.
        if (cp.rows.empty()) {
            QStringList row(ColumnCount);
            row[ColPoint] = p.id;
            row[ColSetting] = p.instruction;
            row[ColFound + CellVerdict] = verdictText(Verdict::NotMeasured);
            row[ColNote] = cp.state;
            cp.rows.push_back(row);
        }
        c.points.push_back(cp);
    }

    c.calibrationColumns = {QStringLiteral("测试点"), QStringLiteral("命令"),       QStringLiteral("发送帧"),
                            QStringLiteral("回复"),   QStringLiteral("返回字节数"), QStringLiteral("时间")};
    for (const CalibrationSent& k : run.calibrations)
        c.calibrations.push_back(
            {k.point, k.command, hexSpaced(k.frame), hexSpaced(k.reply), QString::number(k.count), timeText(k.at)});

    // An overall verdict of not measured gets a fuller text, saying that points are missing.
    c.overall =
        run.overall == Verdict::NotMeasured ? QStringLiteral("未完成（有测试点未测）") : verdictText(run.overall);
    if (functional) {
        c.statements << QStringLiteral(
            "判定规则：每个测试点上，测试窗口显示的八路开关量状态与设定的输入状态逐路一致即为合格。");
    } else {
        // With a tolerance of 0.5 and U of 0.1, a deviation up to 0.4 passes, one above 0.6 fails,
        // and between them the result is undecided. The two texts are shared by the rules below,
        // and the rule by ratio uses both.
        const QString guarded = QStringLiteral("示值偏差不超过允差减去扩展不确定度 U 为合格，超过允差加 U 为不合格，"
                                               "其间为不确定（ILAC-G8 保护带规则）。");
        const QString simple = QStringLiteral("示值偏差不超过允差（且各次采样均未超出允差）为合格，否则为不合格。");
        if (run.rule == DecisionRule::Guarded)
            c.statements << QStringLiteral("判定规则：保护带接受。") + guarded;
        else if (run.rule == DecisionRule::Simple)
            c.statements << QStringLiteral("判定规则：简单接受（计划规定）。") + simple;
        else
            c.statements << QStringLiteral("判定规则：按测试不确定度比（TUR = 允差 / U）。TUR 不低于 4:1 的读数按简单"
                                           "接受：")
                                + simple + QStringLiteral("TUR 低于 4:1 的读数按保护带接受：") + guarded;
        // The lowest ratio is worth a remark only below the limit for simple acceptance.
        if (std::isfinite(lowestRatio) && lowestRatio < kLeastRatioForSimple) {
            // The remark depends on what a low ratio led to: the guard band took over, or the plan
            // kept simple acceptance and the risk stays with the laboratory, or neither, and then
            // the ratio is merely stated.
            if (ratioRuled)
                c.statements << QStringLiteral("有读数的测试不确定度比低于 4:1（最低 %1），这些读数按 ILAC-G8 的保护带"
                                               "规则判定。")
                                    .arg(ratioText(lowestRatio));
            else if (run.rule == DecisionRule::Simple)
                c.statements << QStringLiteral("注意：有读数的测试不确定度比低于 4:1（最低 %1），按计划规定仍采用简单"
                                               "接受规则，误判风险由实验室承担。")
                                    .arg(ratioText(lowestRatio));
            else
                c.statements
                    << QStringLiteral("有读数的测试不确定度比低于 4:1（最低 %1）。").arg(ratioText(lowestRatio));
        }
        // Sorted so that front and back are the smallest and largest. Factors 2.26 and 2.00 print
        // as "2.00～2.26", a single one as itself, and none at all as "2.00".
        std::sort(ks.begin(), ks.end());
        const QString k = ks.empty()       ? QStringLiteral("2.00")
                          : ks.size() == 1 ? QString::number(ks.front(), 'f', 2)
                                           : QStringLiteral("%1～%2").arg(QString::number(ks.front(), 'f', 2),
                                                                          QString::number(ks.back(), 'f', 2));
        c.statements
            << QStringLiteral(
                   "U 为扩展不确定度，包含因子 k = %1，包含概率约 95 %（k 由各读数的有效自由度按 t 分布求得）。"
                   "不确定度由标准器在该功能与量程上的准确度（按矩形分布；有功功率、无功功率与功率因数还计"
                   "入标准器相位角的准确度及其灵敏系数）、示值分辨力（末位一个字，按矩形分布）与稳定后各次"
                   "采样平均值的实验标准偏差（A 类）合成；各分量见 CSV 的不确定度分量表。示值为采样的平均值，"
                   "示值与偏差修约到 U 的末位。")
                   .arg(k);
        c.statements << QStringLiteral("测试窗口按示值本身选择线性点与相位角测试点；示值选中的测试点与计划不符时，该示"
                                       "值按计划的测试点判为不合格。");
        c.statements << (adjusted
                             ? QStringLiteral("校准前为调整前对全部测试点的测量，校准后为调整后对全部测试点的复测。")
                             : QStringLiteral("模块未经调整，校准后结果即校准前结果。"));
    }
    // Repeats who allowed the overdue standard and why, beside the short form in the field of
    // dueText().
    if (s.overdue)
        c.statements << QStringLiteral("注意：标准器的校准已过有效期（%1），经 %2 决定使用，理由：%3。")
                            .arg(s.standard.due.isValid() ? s.standard.due.toString(Qt::ISODate)
                                                          : QStringLiteral("未填写"),
                                 orDash(s.overrideBy), orDash(s.overrideReason));
    // Names the points still open. The plan is parsed from the text stored in the run, so it is
    // the plan as it was used; if it does not parse, only the points the run holds can be named.
    if (!run.finished) {
        QStringList missing;
        const PlanLoad plan = parsePlan(run.planText, run.certificateNumber);
        // The run's points are taken as the first ones of the plan. With 10 in the plan and 7 in
        // the run, the points at index 7 to 9 are added.
        for (std::size_t k = run.points.size(); plan.plan && k < plan.plan->points.size(); ++k)
            missing << plan.plan->points[k].id;
        // Points the run reached but did not get a measurement for are missing as well.
        for (const PointResult& p : run.points)
            if (p.verdict == Verdict::NotMeasured)
                missing.prepend(p.id);
        // Put in front, so that the first statement read is that this is no certificate.
        c.statements.prepend(QStringLiteral("本记录不是证书：校准未完成%1。")
                                 .arg(missing.isEmpty()
                                          ? QString()
                                          : QStringLiteral("，未测的测试点：") + missing.join(QStringLiteral("、"))));
    }
    if (!run.amends.isEmpty())
        c.statements << QStringLiteral("本证书替代证书 %1；修订说明：%2。").arg(run.amends, orDash(run.amendment));
    c.statements << QStringLiteral("本证书的结果仅对所测模块有效。");
    c.endMark = QStringLiteral("—— 以下空白 ——");
    return c;
}

// Writes the content section by section: title, marks and fields, then the point table, the
// calibration commands, the budgets and the conclusions. An extra line end before a section sets
// it apart from the one before.
QByteArray certificateCsv(const Run& run, const CertificateMarks& marks)
{
    const CertificateContent c = certificateContent(run, marks);
    QString out = csvLine({c.title});
    for (const QString& m : c.marks)
        out += csvLine({QStringLiteral("标记"), m});
    for (const auto& [label, value] : c.fields)
        out += csvLine({label, value});
    out += QStringLiteral("\r\n") + csvLine(c.columns);
    for (const CertificatePoint& p : c.points)
        for (const QStringList& row : p.rows)
            out += csvLine(row);
    out += QStringLiteral("\r\n") + csvLine(c.calibrationColumns);
    for (const QStringList& row : c.calibrations)
        out += csvLine(row);
    // A functional run has no budgets, and the section is left out together with its heading.
    if (!c.budgets.empty()) {
        out += QStringLiteral("\r\n") + csvLine(c.budgetColumns);
        for (const QStringList& row : c.budgets)
            out += csvLine(row);
    }
    out += QStringLiteral("\r\n") + csvLine({QStringLiteral("总结论"), c.overall});
    for (const QString& s : c.statements)
        out += csvLine({QStringLiteral("说明"), s});
    out += csvLine({c.endMark});
    // The byte order mark lets spreadsheet programs recognise the text as UTF-8, which the Chinese
    // headings need.
    return QByteArray(kUtf8Bom) + out.toUtf8();
}

namespace {

// The page, in millimetres.
constexpr double kMargin = 12;
// Height kept free above the lower margin. On an A4 page the blocks end at 297 - 12 - 7 = 278 mm.
constexpr double kFooter = 7;
// The least height of a table row; group() stretches the rows when the point's text needs more.
constexpr double kRow = 3.4;
constexpr double kTableFontPt = 6.3;
// Space taken off a cell's width for its text, half on each side.
constexpr double kPad = 0.8;

// Widths of the PDF's table columns: the point with its setting, the reading, expected, band,
// then value, deviation, U and verdict as found and as left.
constexpr double kWidths[] = {38, 22, 15, 12, 16, 11, 12, 10, 16, 11, 12, 10};
// The widths add up to 185 mm, and an A4 page leaves 186 mm between the margins, so a wider column
// must take its space from another. heading() and group() list their columns in the same order.
constexpr int kPdfColumns = int(std::size(kWidths));

// Sets the content on pages in two passes: layOut() turns it into blocks with known heights and
// gives each a page and a position, then print() paints them. Positions are in millimetres from
// the page's corner and become device dots only when drawing. The content is held by reference,
// and the drawing functions point back to this object and to the content, so both must outlive
// print().
class Printer {
public:
    Printer(QPdfWriter& writer, const CertificateContent& c) : m_writer(writer), m_c(c)
    {
        // Dots per millimetre: at 600 dpi this is about 23.6, so 10 mm are 236 dots. Resolution
        // and page layout are read here once and must be set on the writer beforehand.
        m_dots = writer.resolution() / 25.4;
        const QSizeF page = writer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        m_width = page.width();
        m_height = page.height();
    }

    int print()
    {
        // The whole layout is done before painting, because each footer names the total number of
        // pages.
        layOut();
        QPainter p(&m_writer);
        // The painter could not start on the writer; 0 pages is what the callers take as failure.
        if (!p.isActive())
            return 0;
        for (std::size_t n = 0; n < m_pages.size(); ++n) {
            // The writer begins with a page already open, so a new one is asked for from the
            // second page on.
            if (n > 0)
                m_writer.newPage();
            for (const Placed& b : m_pages[n])
                b.block->draw(p, b.y);
            footer(p, int(n) + 1, int(m_pages.size()));
        }
        return int(m_pages.size());
    }

private:
    // A piece of the certificate that is not split across pages. Its height is in millimetres, and
    // draw is given the top edge, also in millimetres, once layOut() has chosen it.
    struct Block {
        double height = 0;
        bool tableRow = false; // a group of the point table: under its heading
        std::function<void(QPainter&, double)> draw;
    };
    // Points into m_blocks or to m_tableHead, so no block may be added once placing has begun.
    struct Placed {
        const Block* block;
        double y;
    };

    double dots(double mm) const { return mm * m_dots; }
    QRectF rect(double x, double y, double w, double h) const { return {dots(x), dots(y), dots(w), dots(h)}; }

    QFont font(double pt, bool bold = false) const
    {
        QFont f;
        f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
        f.setPointSizeF(pt);
        f.setBold(bold);
        return f;
    }

    // The height in millimetres a text takes wrapped into a width.
    // A field's value wraps at its words; one without any (a seal's 64 digits) wraps anywhere.
    static int wrapping(const QString& text)
    {
        return text.contains(QLatin1Char(' ')) || text.size() < 24 ? Qt::TextWordWrap : Qt::TextWrapAnywhere;
    }

    // Measures with the writer as device, so the result fits its resolution. The rectangle is
    // practically endless downwards, which leaves only the width to limit the text, and the height
    // is turned back into millimetres.
    double textHeight(const QString& text, const QFont& f, double widthMm) const
    {
        const QFontMetricsF m(f, &m_writer);
        const QRectF r = m.boundingRect(QRectF(0, 0, dots(widthMm), 1e9), wrapping(text) | Qt::AlignLeft, text);
        return r.height() / m_dots;
    }

    double left() const { return kMargin; }
    double usable() const { return m_width - 2 * kMargin; }
    double bottom() const { return m_height - kMargin - kFooter; }

    void text(QPainter& p, const QRectF& r, const QString& s, const QFont& f, int flags) const
    {
        p.setFont(f);
        p.drawText(r, flags, s);
    }

    // Draws one line in a table cell and shortens it with an ellipsis when it is too wide. The
    // width measured is the one drawn into: a 10 mm column leaves 9.2 mm for text.
    void elided(QPainter& p, double x, double y, double w, double h, const QString& s, const QFont& f,
                Qt::Alignment align = Qt::AlignCenter) const
    {
        const QFontMetricsF m(f, &m_writer);
        text(p, rect(x + kPad / 2, y, w - kPad, h), m.elidedText(s, Qt::ElideRight, dots(w - kPad)), f,
             int(align | Qt::AlignVCenter));
    }

    // The drawing function runs later, from print(), when the locals of the method that made it
    // are gone. It must capture them by value; references are only good for parts of the content.
    Block& add(double height, std::function<void(QPainter&, double)> draw, bool tableRow = false)
    {
        m_blocks.push_back({height, tableRow, std::move(draw)});
        return m_blocks.back();
    }

    void layOut()
    {
        // Merely saves reallocations. The estimate may fall short, since the addresses of blocks
        // are taken only after the last one has been added.
        m_blocks.reserve(m_c.points.size() + m_c.calibrations.size() + m_c.statements.size() + 16);
        heading();
        for (const CertificatePoint& point : m_c.points)
            group(point);
        afterTable();

        // Blocks go on in order; a block that does not fit starts a page, and a table group
        // on a new page stands under the table's heading.
        m_pages.assign(1, {});
        // Position of the next block, from the top of the page.
        double y = kMargin;
        bool headingOnPage = false;
        for (const Block& b : m_blocks) {
            // The first group on a page also needs room for the heading. At 270 mm a group of 6 mm
            // needs 12.8 mm with the heading and passes the limit of 278, so it moves on; under a
            // heading already there it would end at 276 and stay.
            const double need = b.height + (b.tableRow && !headingOnPage ? m_tableHead.height : 0);
            // A block too tall for any page is still placed when the page is empty; starting
            // another would only leave a blank one before it.
            if (y + need > bottom() && !m_pages.back().empty()) {
                m_pages.emplace_back();
                y = kMargin;
                headingOnPage = false;
            }
            // The table heading is placed on demand, ahead of the first group on the page, and is
            // the same block each time.
            if (b.tableRow && !headingOnPage) {
                m_pages.back().push_back({&m_tableHead, y});
                y += m_tableHead.height;
                headingOnPage = true;
            }
            m_pages.back().push_back({&b, y});
            y += b.height;
        }
    }

    void heading()
    {
        const QFont title = font(15, true);
        add(11, [this, title](QPainter& p, double y) {
            text(p, rect(left(), y, usable(), 9), m_c.title, title, Qt::AlignHCenter | Qt::AlignVCenter);
        });
        // The fields in two columns.
        const QFont label = font(7.5, true);
        const QFont value = font(7.5);
        const double half = usable() / 2;
        const double labelWidth = 27;
        // Two fields share a line, and the last stands alone when their number is odd. The taller
        // value sets the height of the line, with 4.2 mm as the least.
        for (std::size_t k = 0; k < m_c.fields.size(); k += 2) {
            double h = 4.2;
            for (std::size_t j = k; j < std::min(k + 2, m_c.fields.size()); ++j)
                h = std::max(h, textHeight(m_c.fields[j].second, value, half - labelWidth - 2) + 1);
            add(h, [this, k, label, value, half, labelWidth, h](QPainter& p, double y) {
                for (std::size_t j = k; j < std::min(k + 2, m_c.fields.size()); ++j) {
                    const double x = left() + double(j - k) * half;
                    text(p, rect(x, y, labelWidth, h), m_c.fields[j].first + QStringLiteral("："), label,
                         Qt::AlignLeft | Qt::AlignTop);
                    // Wraps by the same rule textHeight() measured with, so the value breaks as it
                    // was measured and fits the height reserved.
                    text(p, rect(x + labelWidth, y, half - labelWidth - 2, h), m_c.fields[j].second, value,
                         Qt::AlignLeft | Qt::AlignTop | wrapping(m_c.fields[j].second));
                }
            });
        }
        // A block that draws nothing serves as a gap.
        add(3, [](QPainter&, double) {});

        // The table's heading, repeated on every page the table reaches.
        const QFont head = font(kTableFontPt, true);
        // Kept apart from m_blocks, since layOut() may place it on several pages. It is two rows
        // high: the stage names above, the cell names below.
        m_tableHead.height = 2 * kRow;
        m_tableHead.draw = [this, head](QPainter& p, double y) {
            p.setPen(QPen(Qt::black, dots(0.15)));
            const QStringList names{QStringLiteral("测试点 / 设定"),
                                    QStringLiteral("读数"),
                                    QStringLiteral("期望值"),
                                    QStringLiteral("允差 ±"),
                                    QStringLiteral("示值"),
                                    QStringLiteral("偏差"),
                                    QStringLiteral("U"),
                                    QStringLiteral("结论"),
                                    QStringLiteral("示值"),
                                    QStringLiteral("偏差"),
                                    QStringLiteral("U"),
                                    QStringLiteral("结论")};
            double x = left();
            for (int k = 0; k < kPdfColumns; ++k) {
                // The first four columns take the full height of the heading. The other eight
                // belong to a stage and use the lower row.
                const bool grouped = k >= 4;
                const double top = grouped ? y + kRow : y;
                const double h = grouped ? kRow : 2 * kRow;
                p.drawRect(rect(x, top, kWidths[k], h));
                elided(p, x, top, kWidths[k], h, names[k], head);
                // At the first column of each stage, the stage's name is drawn over its four
                // columns: 16 + 11 + 12 + 10 = 49 mm.
                if (k == 4 || k == 8) {
                    const double w = kWidths[k] + kWidths[k + 1] + kWidths[k + 2] + kWidths[k + 3];
                    p.drawRect(rect(x, y, w, kRow));
                    elided(p, x, y, w, kRow, k == 4 ? QStringLiteral("校准前") : QStringLiteral("校准后"), head);
                }
                x += kWidths[k];
            }
        };
    }

    // Makes a single block of all the rows of a point, with its id and setting in one tall cell on
    // the left, so a page break does not part a reading from its point.
    void group(const CertificatePoint& point)
    {
        const QFont id = font(kTableFontPt, true);
        const QFont small = font(kTableFontPt - 0.6);
        const QFont cell = font(kTableFontPt);
        const QString setting =
            point.setting
            + (point.state.isEmpty() ? QString() : QStringLiteral("（") + point.state + QStringLiteral("）"));
        const double textH =
            textHeight(point.id, id, kWidths[0] - kPad) + textHeight(setting, small, kWidths[0] - kPad) + kPad;
        const double rowsH = double(point.rows.size()) * kRow;
        const double height = std::max(rowsH, textH);
        // The rows share the full height. Three rows need 10.2 mm; if the text on the left takes
        // 12 mm, each row becomes 4 mm high and the borders still meet.
        const double rowH = height / double(point.rows.size());
        add(
            height,
            [this, &point, id, small, cell, setting, rowH, height](QPainter& p, double y) {
                p.setPen(QPen(Qt::black, dots(0.15)));
                p.drawRect(rect(left(), y, kWidths[0], height));
                const double idH = textHeight(point.id, id, kWidths[0] - kPad);
                text(p, rect(left() + kPad / 2, y + kPad / 2, kWidths[0] - kPad, idH), point.id, id,
                     Qt::AlignLeft | Qt::AlignTop);
                text(p, rect(left() + kPad / 2, y + kPad / 2 + idH, kWidths[0] - kPad, height - idH - kPad), setting,
                     small, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
                // Reading, expected, band, then as found and as left: columns of the content.
                const int source[] = {ColReading,
                                      ColExpected,
                                      ColBand,
                                      ColFound + CellValue,
                                      ColFound + CellDeviation,
                                      ColFound + CellU,
                                      ColFound + CellVerdict,
                                      ColLeft + CellValue,
                                      ColLeft + CellDeviation,
                                      ColLeft + CellU,
                                      ColLeft + CellVerdict};
                for (std::size_t r = 0; r < point.rows.size(); ++r) {
                    const QStringList& row = point.rows[r];
                    const double top = y + double(r) * rowH;
                    double x = left() + kWidths[0];
                    for (int k = 1; k < kPdfColumns; ++k) {
                        // The list has no entry for the point's own column, so column 1 of the
                        // table is entry 0.
                        QString s = row[source[k - 1]];
                        // The PDF table has no column for units, so the unit follows the name of
                        // the reading.
                        if (k == 1 && !row[ColUnit].isEmpty())
                            s += QStringLiteral(" (") + row[ColUnit] + QLatin1Char(')');
                        // Columns 7 and 11 are the verdicts as found and as left. A verdict other
                        // than a pass gets a star when the row has a note, which afterTable()
                        // prints under the table; an empty as-left verdict stays empty.
                        if ((k == 7 || k == 11) && !row[ColNote].isEmpty() && !s.isEmpty()
                            && s != verdictText(Verdict::Pass))
                            s += QStringLiteral("*");
                        p.drawRect(rect(x, top, kWidths[k], rowH));
                        elided(p, x, top, kWidths[k], rowH, s, cell, k == 1 ? Qt::AlignLeft : Qt::AlignCenter);
                        x += kWidths[k];
                    }
                }
            },
            true);
    }

    // Adds what follows the table: notes, calibration commands, overall verdict, statements and
    // the end mark. Rows without a reading name stand for unmeasured points and are passed over
    // among the notes, because their state is already printed beside the setting.
    void afterTable()
    {
        const QFont f = font(7);
        const QFont bold = font(8, true);
        // Notes of the readings marked "*".
        for (const CertificatePoint& point : m_c.points)
            for (const QStringList& row : point.rows)
                if (!row[ColNote].isEmpty() && !row[ColReading].isEmpty())
                    paragraph(QStringLiteral("* %1 %2：%3").arg(point.id, row[ColReading], row[ColNote]), f);
        add(2, [](QPainter&, double) {});
        if (!m_c.calibrations.empty()) {
            paragraph(QStringLiteral("校准命令（校准后复核见上表“校准后”各列）"), bold);
            // The indices follow calibrationColumns: point, command, frame sent, reply, byte count
            // and time. An empty reply is printed as none.
            for (const QStringList& k : m_c.calibrations)
                paragraph(QStringLiteral("%1　%2　发送 %3　回复 %4（%5 字节）　%6")
                              .arg(k[0], k[1], k[2], k[3].isEmpty() ? QStringLiteral("无") : k[3], k[4], k[5]),
                          f);
            add(2, [](QPainter&, double) {});
        }
        paragraph(QStringLiteral("总结论：") + m_c.overall, font(10, true));
        add(1.5, [](QPainter&, double) {});
        for (const QString& s : m_c.statements)
            paragraph(s, f);
        add(1.5, [](QPainter&, double) {});
        const QFont mark = font(7.5);
        add(5, [this, mark](QPainter& p, double y) {
            text(p, rect(left(), y, usable(), 5), m_c.endMark, mark, Qt::AlignHCenter | Qt::AlignVCenter);
        });
    }

    // Each paragraph is a block of its own and moves to the next page whole. The extra 0.8 mm
    // keeps it apart from the following one.
    void paragraph(const QString& s, const QFont& f)
    {
        const double h = textHeight(s, f, usable()) + 0.8;
        add(h, [this, s, f, h](QPainter& p, double y) {
            text(p, rect(left(), y, usable(), h), s, f, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        });
    }

    void footer(QPainter& p, int page, int pages) const
    {
        // The marks at the top of every page, where nobody reads past them.
        if (!m_c.marks.isEmpty()) {
            // Saved and restored so that the red pen does not reach the footer's line and texts.
            p.save();
            p.setPen(QColor(200, 0, 0));
            text(p, rect(left(), 3, usable(), 7), m_c.marks.join(QStringLiteral("　")), font(12, true),
                 Qt::AlignRight | Qt::AlignVCenter);
            p.restore();
        }
        const QFont f = font(7);
        // Two millimetres below bottom(), where the last block may end: 280 mm on an A4 page.
        const double y = m_height - kMargin - kFooter + 2;
        p.setPen(QPen(Qt::black, dots(0.15)));
        p.drawLine(QPointF(dots(left()), dots(y)), QPointF(dots(left() + usable()), dots(y)));
        text(p, rect(left(), y + 0.5, usable(), 4), QStringLiteral("证书编号：") + m_c.number, f,
             Qt::AlignLeft | Qt::AlignVCenter);
        // Shares the rectangle with the number on the left; the alignment keeps the two apart.
        text(p, rect(left(), y + 0.5, usable(), 4), QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages), f,
             Qt::AlignRight | Qt::AlignVCenter);
    }

    QPdfWriter& m_writer;
    const CertificateContent& m_c;
    double m_dots = 1;
    double m_width = 210;
    double m_height = 297;
    std::vector<Block> m_blocks;
    Block m_tableHead;
    std::vector<std::vector<Placed>> m_pages;
};

} // namespace

namespace {

QString unwritten(const SafeFile& file)
{
    return QStringLiteral("无法写入证书 %1：%2").arg(file.fileName(), file.errorString());
}

// The PDF into a file opened for it; the pages printed, 0 when any write failed.
int printPdf(const CertificateContent& c, const Run& run, SafeFile& file)
{
    // The writer lives in the inner scope only, so it is finished with the file before settle() is
    // asked.
    int pages = 0;
    {
        QPdfWriter writer(&file);
        // No margins here, as Printer measures from the page's edge and keeps its own.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(600);
        writer.setTitle(c.title + QLatin1Char(' ') + c.number);
        writer.setCreator(run.benchName + QLatin1Char(' ') + run.benchVersion);
        pages = Printer(writer, c).print();
    }
    // The page count tells only that painting went through. Whether the bytes arrived is known
    // from settle(), and a failure there turns the count into 0.
    return file.settle() ? pages : 0;
}

} // namespace

// Writes the PDF alone and returns its number of pages, or 0 on failure. The file takes its name
// only through commit(), after at least one page was printed. Here error may be null, and it is
// not touched on success.
int writeCertificatePdf(const Run& run, const QString& path, QString* error, const CertificateMarks& marks)
{
    SafeFile file(path);
    const int pages = file.open() ? printPdf(certificateContent(run, marks), run, file) : 0;
    if (pages > 0 && file.commit())
        return pages;
    if (error)
        *error = unwritten(file);
    return 0;
}

// A slash in the number would be read as a folder: "A/12" becomes "A_12".
QString certificateFileBase(const QString& number)
{
    return QString(number).replace(QLatin1Char('/'), QLatin1Char('_'));
}

// Writes PDF and CSV under the same base name and returns their paths, PDF first, or an empty list
// with the reason in error. Unlike in writeCertificatePdf(), error must not be null, since it is
// written on success too.
QStringList writeCertificateFiles(const Run& run, const QString& folder, QString* error, const CertificateMarks& marks)
{
    if (const std::optional<QString> refused = certificateRefusal(run)) {
        *error = *refused;
        return {};
    }
    QString why;
    if (!makeFolders(folder, &why)) {
        *error = QStringLiteral("无法建立证书文件夹 %1：%2").arg(folder, why);
        return {};
    }
    // Both whole on the disk before either takes its name: a failure of one leaves both older
    // files as they were.
    const QString base = QDir(folder).filePath(certificateFileBase(run.certificateNumber));
    SafeFile pdf(base + QStringLiteral(".pdf"));
    SafeFile csv(base + QStringLiteral(".csv"));
    const QByteArray csvBytes = certificateCsv(run, marks);
    if (!pdf.open() || printPdf(certificateContent(run, marks), run, pdf) == 0) {
        *error = unwritten(pdf);
        return {};
    }
    // A short write counts as a failure, so the number of bytes is compared before the file is
    // settled.
    if (!csv.open() || csv.write(csvBytes) != csvBytes.size() || !csv.settle()) {
        *error = unwritten(csv);
        return {};
    }
    for (SafeFile* file : {&pdf, &csv})
        if (!file->commit()) {
            *error = unwritten(*file);
            return {};
        }
    // An empty text tells a caller who looks only at error that both files were written.
    error->clear();
    return {pdf.fileName(), csv.fileName()};
}

} // namespace rx::calrun
