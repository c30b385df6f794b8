#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rx {
class SettingsStore;
}

namespace rx::results {

// "实验室": the laboratory's name and address, printed on every certificate, and whether a
// certificate must be approved by another person than the technician who made the run. Set
// once for the bench; kept in the settings store.
class frmLaboratory : public QDialog {
    Q_OBJECT
public:
    explicit frmLaboratory(SettingsStore& settings, QWidget* parent = nullptr);

    QLineEdit* txtName;
    QPlainTextEdit* txtAddress;
    QCheckBox* cheSecondApprover;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void apply();

private:
    SettingsStore& m_settings;
};

} // namespace rx::results
