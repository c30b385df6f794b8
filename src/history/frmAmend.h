#pragma once
#include <QWidget>
#include <vector>

#include "calrun/run.h"
#include "results/amendment.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace rx::results {

class Results;

// "修订证书": the corrections of an issued certificate, one at a time (which field, its new
// value), why, and by whom; made into its next revision in the bench's store (Results::amend),
// which awaits approval like any certificate. A window of its own beside the history: what it
// refuses it says on its own line.
class frmAmend : public QWidget {
    Q_OBJECT
public:
    frmAmend(Results& results, const calrun::Run& run, QWidget* parent = nullptr);

    QLabel* labRun;
    QComboBox* cboField;
    QLineEdit* txtValue;
    QPushButton* cmdAdd;
    QListWidget* lstCorrections;
    QPushButton* cmdRemove;
    QLineEdit* txtReason;
    QLineEdit* txtBy;
    QPushButton* cmdAmend;
    QPushButton* cmdClose;
    QLabel* labState;

    const std::vector<Correction>& corrections() const { return m_corrections; }
    // The field chosen with its new value, as a correction; false with the reason shown.
    bool addCorrection();
    // The amendment made and kept; false with the reason shown.
    bool amend();

signals:
    // The new revision, as kept; the form closes.
    void amended(const calrun::Run& amendment);

private:
    void fieldChosen();
    void say(const QString& text, bool problem);

    Results& m_results;
    calrun::Run m_run;
    std::vector<AmendableField> m_fields;
    std::vector<Correction> m_corrections;
};

} // namespace rx::results
