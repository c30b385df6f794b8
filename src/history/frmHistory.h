#pragma once
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "calrun/certificate.h"
#include "calrun/run.h"
#include "platform/platform.h"
#include "platform/printing.h"
#include "results/history.h"
#include "results/laboratory.h"
#include "results/reissue.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace rx::results {

class Results;

// "测试记录": the runs kept, newest first, filtered by model, verdict, days and text, read from
// the store a page at a time as the list scrolls; opens a run's points and its audit trail,
// makes its certificate (PDF and CSV) again from the run as the store kept it (an issued one
// only from the record it was issued from, as a copy: results/reissue.h), approves a
// certificate, opens the form that amends an issued one, and exports the listed runs as CSV.
// Says how many runs wait for the server. Opens the list of
// modules due (frmDue).
class frmHistory : public QWidget {
    Q_OBJECT
public:
    // Where the CSV goes: a file name, or empty when the technician chose none.
    using SavePath = std::function<QString(QWidget* parent, const QString& suggested)>;
    // The folder a certificate goes into, or empty when none was chosen.
    using Folder = std::function<QString(QWidget* parent)>;
    // Shows a message with an OK button, once the line is free.
    using Report = std::function<void(MessageBoxes::Icon icon, const QString& title, const QString& text)>;

    frmHistory(Results& results, Report report, QWidget* parent = nullptr);

    SavePath savePath;                         // a file dialog by default; tests name the file
    Folder certificateFolder;                  // a folder dialog by default
    PrintDialog printDialog = openPrintDialog; // tests choose the printer themselves
    std::function<QDate()> today;              // the day the due list is of: the clock's by default
    // The laboratory's settings, for whether a certificate needs a second person's approval.
    std::function<LabSettings()> laboratory = [] { return LabSettings{}; };

    QComboBox* cboModel;
    QComboBox* cboVerdict;
    QCheckBox* cheDays;
    QDateEdit* dtFrom;
    QDateEdit* dtTo;
    QLineEdit* txtSearch;
    QTableView* lvRuns;
    QLabel* labStatus;
    QPushButton* cmdPoints;
    QPushButton* cmdCertificate;
    QPushButton* cmdPrint;
    QLineEdit* txtApprover;
    QPushButton* cmdApprove;
    QPushButton* cmdAmend;
    QPushButton* cmdExport;
    QPushButton* cmdRefresh;
    QPushButton* cmdDue;

    HistoryModel& model() { return m_model; }
    // The selected run's certificate number; empty when none is selected.
    QString selectedCertificate() const;
    // The same, or, when none is selected, empty once the technician has been told to select one.
    QString chosenCertificate();

    void applyFilter();
    void refresh();
    void openPoints();
    void makeCertificate();
    // The selected run's certificate, as it would be made again, on a printer.
    void printCertificate();
    // The selected run's certificate approved by the name typed, and written as issued.
    void approve();
    // The form that amends the selected run's issued certificate (frmAmend), beside the list.
    void amend();
    void exportCsv();
    void openDue();

private:
    void storeSwitched();
    void showStatus();
    // The selected run as the store kept it, or a message why not.
    std::optional<calrun::Run> selectedRun();
    // The selected run as its certificate is made again (a copy once issued), or a message why not.
    std::optional<Reissue> selectedReissue();
    // The run's certificate files into a folder the technician chooses, and the message.
    void writeCertificate(const calrun::Run& run, const calrun::CertificateMarks& marks, const QString& done);

    Results& m_results;
    Report m_report;
    HistoryModel m_model;
    QString m_storeProblem;
    QPointer<QWidget> m_due;
};

} // namespace rx::results
