#pragma once
#include <QDialog>

#include "calrun/run.h"

class QTreeWidget;

namespace rx::results {

// A run's points as the store kept them: each point with its readings as found and, where a
// calibration was made, as left; and the calibrations sent.
class frmPoints : public QDialog {
    Q_OBJECT
public:
    explicit frmPoints(const calrun::Run& run, QWidget* parent = nullptr);

    QTreeWidget* twPoints;
    QTreeWidget* twCalibrations;
};

} // namespace rx::results
