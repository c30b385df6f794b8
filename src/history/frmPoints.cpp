/*
 * Shows one stored run in a dialog: a summary line, a tree of test points and a flat list of the
 * calibration commands sent. The constructor does all the work, turning the run into widget text
 * and keeping no reference to it, so the run has to live only through that call and later changes
 * to it do not appear. The tree has three levels: point, measurement (as found, then as left if
 * present) and reading. Rows are filled by column position, so the helpers and the header labels
 * must keep the same order.
 */
#include "history/frmPoints.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calrun/certificate.h"
#include "link/frames.h"
#include "results/history.h"

namespace rx::results {

using namespace calrun;

namespace {

// Eight significant digits without trailing zeros; very large or small values switch to exponent
// form, so 1234.5 stays "1234.5" and 1e9 becomes "1e+09".
QString number(double v) { return QString::number(v, 'g', 8); }

// An invalid time gives empty text, which leaves its place in the row blank.
QString localTime(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

void addMeasurement(QTreeWidgetItem* point, const QString& phase, const Measurement& m)
{
    // The six empty strings keep columns 1 to 6 blank so that the note lands in column 7, the last
    // one. An unsettled measurement of 5 polls ends in "5 次采样，未稳定".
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
        // The unit brings its own leading space, so a reading without one gets no trailing blank.
        const QString unit = r.unit.isEmpty() ? QString() : QLatin1Char(' ') + r.unit;
        // Seven strings for eight columns: the note column stays empty for a reading. A text in
        // r.shown is used as it stands, and only without one is the value formatted. The deviation
        // keeps one decimal, so 12.34 reads "12.3%".
        new QTreeWidgetItem(item,
                            {r.name, number(r.expected) + unit, r.shown.isEmpty() ? number(r.value) : r.shown,
                             QStringLiteral("%1%").arg(r.deviationPercentOfBand, 0, 'f', 1), number(r.band) + unit,
                             number(r.uncertainty) + unit, calrun::verdictText(r.verdict)});
    }
}

} // namespace

frmPoints::frmPoints(const Run& run, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPoints"));
    // The dialog deletes itself on closing, so it must be created with new and not used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("测试点 - %1").arg(run.certificateNumber));

    auto* head = new QLabel(this);
    head->setObjectName(QStringLiteral("labRun"));
    head->setWordWrap(true);
    // Each arg call fills the lowest numbered places left: certificate and model take %1 and %2,
    // the address %3, and the last five strings %4 to %8.
    head->setText(
        QStringLiteral("%1  型号 %2  地址 %3  检验员 %4  测试台 %5  方案 %6 %7  结论 %8")
            .arg(run.certificateNumber, run.model)
            .arg(run.address)
            .arg(run.technician, run.benchName, run.planName, run.planVersion, verdictText(run.overall, run.finished)));

    twPoints = new QTreeWidget(this);
    twPoints->setObjectName(QStringLiteral("twPoints"));
    twPoints->setHeaderLabels({QStringLiteral("测试点 / 读数"), QStringLiteral("标准值"), QStringLiteral("示值"),
                               QStringLiteral("偏差(带宽%)"), QStringLiteral("带宽"), QStringLiteral("U(k=2)"),
                               QStringLiteral("结论"), QStringLiteral("说明")});
    for (const PointResult& p : run.points) {
        auto* point =
            new QTreeWidgetItem(twPoints, {p.id, {}, {}, {}, {}, {}, calrun::verdictText(p.verdict), p.instruction});
        addMeasurement(point, QStringLiteral("校准前"), p.asFound);
        // Only a point with an as-left measurement gets the second branch; the optional must be
        // tested before it is dereferenced.
        if (p.asLeft)
            addMeasurement(point, QStringLiteral("校准后"), *p.asLeft);
    }
    // Expands the items that exist now, so it has to follow the loop.
    twPoints->expandAll();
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

    auto* column = new QVBoxLayout(this);
    column->addWidget(head);
    // Spare height is shared 3 to 1 between the two trees.
    column->addWidget(twPoints, 3);
    column->addWidget(new QLabel(QStringLiteral("校准记录"), this));
    column->addWidget(twCalibrations, 1);
    resize(900, 600);
}

} // namespace rx::results
