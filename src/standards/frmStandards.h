#pragma once
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "calrun/standard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace rx::results {
class Results;
}

namespace rx::standards {

// What the editor's boxes hold, as typed, and the accuracy table's rows as typed.
struct StandardFields {
    QString id, maker, model, serial, identity, certificate, calibratedBy, due, traceability;
    struct Row {
        QString function; // "U", "I", "P", "Q", "PF", "f", "phase"
        QString range, ofReading, ofRange, absolute;
    };
    std::vector<Row> accuracy;
    bool retired = false;
};
// The standard the fields describe, or why not (the field named): an id, a due date, numbers of
// 0 or more in the accuracy table, every row with an accuracy, the phase angle's in degrees.
std::optional<calrun::Standard> standardFromFields(const StandardFields& fields, QString* why);
StandardFields fieldsOf(const calrun::Standard& standard);

// "标准器": the laboratory's standards register in the bench's results store. The list of
// entries with their certificate and due date (overdue ones in red), and the entry chosen in an
// editor: maker, model and serial number, what it answers to *IDN?, its calibration certificate
// and laboratory, the due date, the traceability statement and its accuracy per function and
// range. An entry is never deleted (the records name it): it is retired, and no run offers it
// then. Entries go to and come from JSON files, as a station's --standard takes them.
class frmStandards : public QWidget {
    Q_OBJECT
public:
    explicit frmStandards(results::Results& results, QWidget* parent = nullptr);

    QTableWidget* tblStandards;
    QLineEdit* txtId;
    QLineEdit* txtMaker;
    QLineEdit* txtModel;
    QLineEdit* txtSerial;
    QLineEdit* txtIdentity;
    QLineEdit* txtCertificate;
    QLineEdit* txtCalibratedBy;
    QLineEdit* txtDue;
    QLineEdit* txtTraceability;
    QTableWidget* tblAccuracy;
    QPushButton* cmdAddRow;
    QPushButton* cmdRemoveRow;
    QCheckBox* chkRetired;
    QPushButton* cmdNew;
    QPushButton* cmdSave;
    QPushButton* cmdImport;
    QPushButton* cmdExport;
    QPushButton* cmdClose;
    QLabel* labState;

    // The entries listed, the retired ones too.
    const std::vector<calrun::Standard>& standards() const { return m_standards; }
    // Keeps the entry in the editor; false with the reason shown.
    bool save();
    // Puts an entry read from a JSON file into the editor (not yet kept).
    bool importFile(const QString& path);
    bool exportFile(const QString& path);

signals:
    // An entry was kept: the runs' choice of standards is another now.
    void changed();

private:
    void reload(const QString& select = {});
    void showEntry(int row);
    void addAccuracyRow(const StandardFields::Row& row);
    StandardFields fields() const;
    void setFields(const StandardFields& fields);
    void say(const QString& text, bool problem);

    results::Results& m_results;
    std::vector<calrun::Standard> m_standards;
};

} // namespace rx::standards
