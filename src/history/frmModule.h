#pragma once
#include <QDate>
#include <QWidget>
#include <vector>

#include "results/modules.h"

class QCustomPlot;
class QLabel;
class QTreeWidget;

namespace rx::results {

// One module's history: its runs, the newest first (a double click opens a run's points), and
// the drift of each reading between its certificates, a plot per point and reading: the
// deviation as left at each certificate's date, with the band of that day as its limits.
class frmModule : public QWidget {
    Q_OBJECT
public:
    frmModule(const ModuleHistory& history, const QDate& today, QWidget* parent = nullptr);

    QLabel* labModule;
    QTreeWidget* twRuns;
    QLabel* labDrift;
    std::vector<QCustomPlot*> plots; // in the order of series()

    const std::vector<DriftSeries>& series() const { return m_series; }

private:
    QCustomPlot* plotOf(const DriftSeries& series, QWidget* parent);

    std::vector<calrun::Run> m_runs;
    std::vector<DriftSeries> m_series;
};

} // namespace rx::results
