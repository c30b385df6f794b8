/*
 * Shows one run in three trees: its points with their measurements, the calibrations sent, and the
 * audit trail. Everything is filled in the constructor from the run and trail passed in, and
 * neither is kept, so the dialog does not follow later changes. addMeasurement() builds the deep
 * part of the first tree: a row for the measurement, below it a row per reading, and below that
 * the uncertainty budget and the samples.
 */
#include "history/frmPoints.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "calrun/certificate.h"
#include "calrun/uncertainty.h"
#include "link/frames.h"
#include "results/history.h"

namespace rx::results {

using namespace calrun;

namespace {

// Eight significant digits without trailing zeros, so 0.1 + 0.2 shows as 0.3; very large or very
// small values turn to exponent form.
QString number(double v) { return QString::number(v, 'g', 8); }

// Rounds down, so 57.9 shows as 57 and the degrees of freedom are not overstated; a value that is
// not finite shows as ∞.
QString dofText(double dof)
{
    return std::isfinite(dof) ? QString::number(std::floor(dof), 'f', 0) : QStringLiteral("∞");
}

QString localTime(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Appends one measurement under a point; the constructor calls it for the as-found state and again
// only where an as-left one exists. The strings of each row follow the order of the eight headers
// set on twPoints, so a new or moved column means changing the rows here too.
void addMeasurement(QTreeWidgetItem* point, const QString& phase, const Measurement& m)
{
    auto* item = new QTreeWidgetItem(point, {phase,
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             QStringLiteral("%1  %2 次采样%3")
                                                 .arg(localTime(m.at))
                                                 .arg(m.polls)
                                                 .arg(m.settled ? QString() : QStringLiteral("，未稳定"))});
    for (const ReadingResult& r : m.readings) {
        const QString unit = r.unit.isEmpty() ? QString() : QLatin1Char(' ') + r.unit;
        const int decimals = uncertaintyDecimals(r.uncertainty());
        // The reading's own shown text is preferred, and the number stands in when that is empty.
        // U is given with its k only when there are budget components; otherwise it is the plain
        // number with its unit.
        auto* reading = new QTreeWidgetItem(
            item, {r.name, number(r.expected) + unit, r.shown.isEmpty() ? number(r.value) : r.shown,
                   QStringLiteral("%1%").arg(deviationText(r.deviationPercentOfBand)), number(r.band) + unit,
                   r.budget.components.empty() ? number(r.uncertainty()) + unit
                                               : QStringLiteral("%1%2 (k = %3)")
                                                     .arg(uncertaintyText(r.uncertainty()), unit)
                                                     .arg(r.budget.k, 0, 'f', 2),
                   calrun::verdictText(r.verdict), r.note});
        // The budget the U is made of, and the samples, under the reading.
        for (const BudgetComponent& c : r.budget.components)
            new QTreeWidgetItem(reading, {c.name,
                                          QStringLiteral("u = %1 %2").arg(number(c.standardUncertainty), c.unit),
                                          QStringLiteral("c = %1").arg(number(c.sensitivity)),
                                          QStringLiteral("%1（%2）").arg(c.distribution, dofText(c.dof)),
                                          {},
                                          number(c.contribution()) + unit});
        // The summary row rounds the deviation to the decimals derived from U, so that it is not
        // shown finer than its uncertainty warrants.
        if (!r.budget.components.empty())
            new QTreeWidgetItem(reading, {QStringLiteral("合成"),
                                          QStringLiteral("u_c = %1%2").arg(number(r.budget.combined), unit),
                                          QStringLiteral("偏差 %1%2").arg(roundedText(r.deviation, decimals), unit),
                                          QStringLiteral("ν_eff = %1").arg(dofText(r.budget.dof)),
                                          {},
                                          QStringLiteral("U = %1%2").arg(uncertaintyText(r.uncertainty()), unit)});
        // The samples share one row in their stored order; a reading without samples gets no such
        // row.
        if (!r.samples.empty()) {
            QStringList samples;
            for (double x : r.samples)
                samples << number(x);
            new QTreeWidgetItem(reading, {QStringLiteral("样本"), samples.join(QLatin1Char(' '))});
        }
    }
}

} // namespace

frmPoints::frmPoints(const Run& run, const std::vector<AuditEntry>& trail, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPoints"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("测试点 - %1").arg(run.certificateNumber));

    auto* head = new QLabel(this);
    head->setObjectName(QStringLiteral("labRun"));
    head->setWordWrap(true);
    head->setText(
        QStringLiteral("%1  型号 %2  地址 %3  检验员 %4  测试台 %5  方案 %6 %7  结论 %8")
            .arg(run.certificateNumber, run.model)
            .arg(run.address)
            .arg(run.technician, run.benchName, run.planName, run.planVersion, verdictText(run.overall, run.finished)));

    twPoints = new QTreeWidget(this);
    twPoints->setObjectName(QStringLiteral("twPoints"));
    twPoints->setHeaderLabels({QStringLiteral("测试点 / 读数"), QStringLiteral("标准值"), QStringLiteral("示值"),
                               QStringLiteral("偏差(带宽%)"), QStringLiteral("带宽"), QStringLiteral("U (k)"),
                               QStringLiteral("结论"), QStringLiteral("说明")});
    for (const PointResult& p : run.points) {
        auto* point =
            new QTreeWidgetItem(twPoints, {p.id, {}, {}, {}, {}, {}, calrun::verdictText(p.verdict), p.instruction});
        addMeasurement(point, QStringLiteral("校准前"), p.asFound);
        if (p.asLeft)
            addMeasurement(point, QStringLiteral("校准后"), *p.asLeft);
    }
    // Must run after the rows are added, since it expands the items present. Points and
    // measurements open, so the readings are visible while their budgets and samples stay folded.
    twPoints->expandToDepth(1);
    twPoints->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    twCalibrations = new QTreeWidget(this);
    twCalibrations->setObjectName(QStringLiteral("twCalibrations"));
    twCalibrations->setRootIsDecorated(false);
    twCalibrations->setHeaderLabels({QStringLiteral("测试点"), QStringLiteral("校准命令"), QStringLiteral("发送帧"),
                                     QStringLiteral("回复"), QStringLiteral("字节数"), QStringLiteral("时间")});
    for (const CalibrationSent& c : run.calibrations)
        new QTreeWidgetItem(twCalibrations, {c.point, c.command, hexSpaced(c.frame), hexSpaced(c.reply),
                                             QString::number(c.count), localTime(c.at)});
    twCalibrations->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    twAudit = new QTreeWidget(this);
    twAudit->setObjectName(QStringLiteral("twAudit"));
    twAudit->setRootIsDecorated(false);
    twAudit->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("测试台"), QStringLiteral("人员"),
                              QStringLiteral("内容"), QStringLiteral("原值"), QStringLiteral("新值")});
    // A dash stands for an empty value, so a field filled for the first time or cleared shows
    // plainly which side had nothing.
    const auto value = [](const QString& v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    for (const AuditEntry& e : trail) {
        auto* item =
            new QTreeWidgetItem(twAudit, {localTime(e.at), e.bench, e.who, auditFieldText(e.entity, e.field, &run),
                                          value(e.oldValue), value(e.newValue)});
        // Old and new values can be longer than their columns, so the tooltip carries the full
        // text.
        for (int c : {4, 5})
            item->setToolTip(c, item->text(c));
    }
    // The first four columns are fitted once, after the rows are in, and can still be dragged. The
    // value columns are not fitted, so one long value does not stretch the tree.
    twAudit->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < 4; ++c)
        twAudit->resizeColumnToContents(c);

    auto* column = new QVBoxLayout(this);
    column->addWidget(head);
    column->addWidget(twPoints, 3);
    column->addWidget(new QLabel(QStringLiteral("校准记录"), this));
    column->addWidget(twCalibrations, 1);
    column->addWidget(new QLabel(QStringLiteral("变更记录"), this));
    column->addWidget(twAudit, 2);
    resize(900, 720);
}

} // namespace rx::results
