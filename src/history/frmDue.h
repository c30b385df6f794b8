#pragma once
#include <QDate>
#include <QWidget>
#include <functional>
#include <vector>

#include "history/frmHistory.h"
#include "results/modules.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace rx::results {

class Results;

// The texts of a module's row as the due list shows them.
struct DueCol {
    enum : int { Serial, Model, Asset, Certificate, Calibrated, Due, DaysLeft, Interval, Count };
};
QString dueHeader(int column);
QString dueText(const ModuleRecord& module, int column, const QDate& today);
// "365 天（方案）"; "无校准间隔".
QString intervalText(const Interval& interval);

// "到期模块": the modules due within the days chosen (overdue ones in red, the soonest first),
// or every module of the register; sets a module's own interval; opens a module's
// certificates and the drift of its readings. Reads the store the history reads.
class frmDue : public QWidget {
    Q_OBJECT
public:
    using Today = std::function<QDate()>;

    frmDue(Results& results, frmHistory::Report report, Today today = {}, QWidget* parent = nullptr);

    QSpinBox* spnWithin;
    QCheckBox* cheAll;
    QTableWidget* tblModules;
    QSpinBox* spnInterval; // 0: none of its own
    QPushButton* cmdInterval;
    QPushButton* cmdHistory;
    QPushButton* cmdRefresh;
    QLabel* labStatus;

    const std::vector<ModuleRecord>& listed() const { return m_listed; }
    // The selected module's serial number; empty when none is selected.
    QString selectedSerial() const;

    void refresh();
    void setInterval();
    void openHistory();

private:
    void selectionChanged();

    Results& m_results;
    frmHistory::Report m_report;
    Today m_today;
    std::vector<ModuleRecord> m_listed;
};

} // namespace rx::results
