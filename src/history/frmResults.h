#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

#include "history/frmHistory.h"
#include "platform/platform.h"

namespace rx::results {

class Results;

// "结果存储": the bench's name (in every record and certificate number it makes) and the
// shared server's URI, or none. The password is not asked for: libpq reads it from ~/.pgpass.
class frmResults : public QDialog {
    Q_OBJECT
public:
    frmResults(Results& results, frmHistory::Report report, SettingsStore& settings, QWidget* parent = nullptr);

    QLineEdit* txtBench;
    QLineEdit* txtServer;
    QLabel* labLocal;
    QLabel* labState;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // Checks and keeps what was typed; false (with a message) when something is wrong.
    bool apply();

private:
    Results& m_results;
    frmHistory::Report m_report;
    SettingsStore& m_settings;
};

} // namespace rx::results
