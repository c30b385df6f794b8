#pragma once
#include <QDialog>
#include <vector>

#include "calrun/run.h"
#include "results/audit.h"

class QTreeWidget;

namespace rx::results {

// A run's points as the store kept them: each point with its readings as found and, where a
// calibration was made, as left; the calibrations sent; and the run's audit trail, oldest
// first: when, on which bench, by whom, what changed, from what to what.
class frmPoints : public QDialog {
    Q_OBJECT
public:
    frmPoints(const calrun::Run& run, const std::vector<AuditEntry>& trail, QWidget* parent = nullptr);

    QTreeWidget* twPoints;
    QTreeWidget* twCalibrations;
    QTreeWidget* twAudit;
};

} // namespace rx::results
