/*
 * Builds a window for one module: a heading, a list of its runs and a grid of drift plots. The
 * constructor copies the runs, fills the list from that copy, then reduces the runs that pass
 * isCertificate to drift series and hands each to plotOf(), which returns a finished plot. The
 * list rows and m_runs share one order, as do plots and m_series, so neither pair may be reordered
 * on one side alone.
 */
#include "history/frmModule.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "history/frmDue.h"
#include "history/frmPoints.h"
#include "platform/widgets.h"
#include "results/history.h"

namespace rx::results {

namespace {

constexpr double kDaySeconds = 24 * 3600;

// Converts to local time before taking the date, so a run at 23:30 UTC shows the next day on a
// bench at UTC+8. An invalid time gives an empty string.
QString day(const QDateTime& t) { return t.isValid() ? t.toLocalTime().date().toString(Qt::ISODate) : QString(); }

} // namespace

frmModule::frmModule(const ModuleHistory& history, const QDate& today, QWidget* parent)
    : QWidget(parent, Qt::Window), m_runs(history.runs)
{
    setObjectName(QStringLiteral("frmModule"));
    setAttribute(Qt::WA_DeleteOnClose);
    const ModuleRecord& m = history.module;
    setWindowTitle(QStringLiteral("模块 %1 的校准历史").arg(m.serial));

    labModule = named<QLabel>(this, "labModule");
    labModule->setWordWrap(true);
    QStringList head{QStringLiteral("序列号 %1").arg(m.serial), QStringLiteral("型号 %1").arg(m.model)};
    if (!m.asset.isEmpty())
        head << QStringLiteral("资产编号 %1").arg(m.asset);
    head << QStringLiteral("校准间隔 %1").arg(intervalText(m.interval));
    if (!m.lastCertificate.isEmpty())
        head << QStringLiteral("最近证书 %1（%2）").arg(m.lastCertificate, day(m.calibrated));
    head << QStringLiteral("到期 %1").arg(dueText(m, DueCol::Due, today));
    labModule->setText(head.join(QStringLiteral("  ")));

    twRuns = named<QTreeWidget>(this, "twRuns");
    twRuns->setRootIsDecorated(false);
    twRuns->setHeaderLabels({QStringLiteral("证书编号"), QStringLiteral("校准日期"), QStringLiteral("结论"),
                             QStringLiteral("批准"), QStringLiteral("检验员"), QStringLiteral("测试台"),
                             QStringLiteral("方案")});
    for (const calrun::Run& run : m_runs) {
        const QString approval = run.approval.approved()
                                     ? QStringLiteral("%1 %2").arg(run.approval.by, day(run.approval.at))
                                     : QStringLiteral("未批准");
        new QTreeWidgetItem(twRuns, {run.certificateNumber, day(run.started), verdictText(run.overall, run.finished),
                                     approval, run.technician, run.benchName,
                                     QStringLiteral("%1 %2").arg(run.planName, run.planVersion)});
    }
    twRuns->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The row number is used as the index into m_runs, which holds only while the tree stays
    // unsorted and has one top-level item per run. The points dialog gets an empty trail here, so
    // its audit list has no rows.
    connect(twRuns, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        auto* points = new frmPoints(m_runs[size_t(twRuns->indexOfTopLevelItem(item))], {}, this);
        points->show();
    });

    std::vector<calrun::Run> certificates;
    std::copy_if(m_runs.begin(), m_runs.end(), std::back_inserter(certificates), isCertificate);
    m_series = driftSeries(certificates);
    labDrift = named<QLabel>(this, "labDrift");
    labDrift->setWordWrap(true);
    labDrift->setText(
        m_series.empty()
            ? QStringLiteral("没有已批准的证书：无漂移可画。")
            : QStringLiteral("各读数在 %1 份证书间的漂移：校准后的偏差，红线为当次的允差。").arg(certificates.size()));
    auto* drift = new QWidget;
    auto* grid = new QGridLayout(drift);
    for (const DriftSeries& s : m_series) {
        QCustomPlot* plot = plotOf(s, drift);
        // plots.size() is read before the push, so it is the new plot's index: 0 goes to row 0
        // column 0, 1 to row 0 column 1, 2 to row 1 column 0.
        grid->addWidget(plot, int(plots.size() / 2), int(plots.size() % 2));
        plots.push_back(plot);
    }
    auto* scroll = named<QScrollArea>(this, "scrDrift");
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the drift widget, which was created without a parent.
    scroll->setWidget(drift);
    scroll->setVisible(!m_series.empty());

    auto* column = new QVBoxLayout(this);
    column->addWidget(labModule);
    column->addWidget(twRuns, 1);
    column->addWidget(labDrift);
    column->addWidget(scroll, 3);
    resize(900, 700);
}

// Needs at least one sample, as the x range reads the first and last key, and samples in ascending
// date order, as setData is told that the keys are already sorted.
QCustomPlot* frmModule::plotOf(const DriftSeries& s, QWidget* parent)
{
    auto* plot = named<QCustomPlot>(parent, "plotDrift");
    plot->setMinimumHeight(200);
    // Moves the axes down to row 1, leaving row 0 free for the title.
    plot->plotLayout()->insertRow(0);
    const QString unit = s.unit.isEmpty() ? QString() : QStringLiteral("（%1）").arg(s.unit);
    plot->plotLayout()->addElement(0, 0,
                                   new QCPTextElement(plot, QStringLiteral("%1 %2%3").arg(s.point, s.reading, unit),
                                                      QFont(font().family(), font().pointSize())));
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd"));
    plot->xAxis->setTicker(ticker);
    plot->yAxis->setLabel(QStringLiteral("偏差") + unit);

    QVector<double> keys, deviations, upper, lower;
    double extent = 0;
    for (const DriftSample& x : s.samples) {
        keys << QCPAxisTickerDateTime::dateTimeToKey(x.date);
        deviations << x.deviation;
        upper << x.band;
        lower << -x.band;
        extent = std::max({extent, std::abs(x.deviation), x.band});
    }
    // The band holds from its certificate to the next.
    for (const QVector<double>* limit : {&upper, &lower}) {
        QCPGraph* band = plot->addGraph();
        band->setData(keys, *limit, true);
        band->setLineStyle(QCPGraph::lsStepLeft);
        band->setPen(QPen(Qt::red, 1, Qt::DashLine));
    }
    QCPGraph* deviation = plot->addGraph();
    deviation->setData(keys, deviations, true);
    deviation->setPen(QPen(QColor(31, 119, 180), 2));
    deviation->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 7));
    // Keys are in seconds, so the margin is 30 days on each side; with a single certificate the
    // axis still spans 60 days instead of having no width.
    const double margin = 30 * kDaySeconds;
    plot->xAxis->setRange(keys.front() - margin, keys.back() + margin);
    // Symmetric about zero with a fifth to spare: a largest deviation of 0.03 and a band of 0.05
    // give an extent of 0.05 and a range of -0.06 to 0.06, so the limits stay in view.
    plot->yAxis->setRange(-1.2 * extent, 1.2 * extent);
    return plot;
}

} // namespace rx::results
