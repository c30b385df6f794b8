#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "calrun/engine.h"
#include "platform/printing.h"
#include "results/laboratory.h"
#include "wizard/boundwindow.h"
#include "wizard/setup.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace rx::source {
class ScpiSource;
}

namespace rx::wizard {

class Memory;
class RunKeeper;
class SourceSetter;

// What every wizard of a bench shares: where runs are kept, what is remembered between runs,
// the source the bench gives (the demo's; read as each wizard opens), the bench's version for
// the record.
struct WizardContext {
    RunKeeper& keeper;
    Memory& memory;
    const source::SourceSetting* givenSource = nullptr;
    QString benchVersion;
    std::function<void()> openStandards;              // the standards register's window; empty: none to open
    std::function<results::LabSettings()> laboratory; // the laboratory's settings as they stand now
};

// The guided calibration run of one test window and its module, in a window of its own beside
// it (modeless: the test window and every other window go on polling). The first page takes
// the technician, the standard from the standards register (with why and on whose word an
// overdue one is used), the source's address and where the certificates go, and offers to take
// up the module's unfinished run of the day; the second walks the plan: each point's
// instruction (set by the wizard through the source, or by hand until "已设定"), the readings
// settling and sampled, every reading's verdict with its deviation and U, the rated-value
// calibration offered with the window's own frame once the as-found pass is done, the as-left
// pass, and the end with the certificate. Every run is kept point by point as it is taken; a
// run cancelled, stopped or cut off by the window's closing is kept as not finished.
class frmWizard : public QWidget {
    Q_OBJECT
public:
    frmWizard(BoundWindow& window, WizardContext context, QWidget* parent = nullptr);
    ~frmWizard() override;

    BoundWindow* window() const { return m_window; }
    // The run at work or the last one, as kept; null before the first.
    const calrun::RunEngine* engine() const { return m_engine.get(); }
    bool running() const;
    // The run as kept: the engine's record with the certificate number the store gave it.
    calrun::Run keptRun() const;
    // The certificate files written for the last run (PDF, CSV).
    QStringList certificateFiles() const { return m_files; }
    // The print dialog of 打印证书; tests choose the printer themselves.
    PrintDialog printDialog = openPrintDialog;

signals:
    void runEnded(const rx::calrun::Run& run);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Ui;

    void build();
    QWidget* buildSetupPage();
    QWidget* buildRunPage();
    void chooseFile(QLineEdit* box, bool folder, const QString& title, const QString& filter);
    void showIdentity();
    SetupFields fields() const;

    // The register's entries in the standard's box, the one named (or the one chosen) selected.
    void showStandards(const QString& select = {});
    void showStandard();
    void showResumable();
    void start();
    void resume();
    // Reads the first page and readies the source; then launch() once the source has said who it
    // is. False with the reason on the page.
    bool prepare(const std::optional<calrun::Run>& resumed);
    bool prepareSource(const Setup& setup, const WindowIdentity& id, const calrun::Ranges& ranges, QString* why);
    void launch(const calrun::Plan& plan, const std::optional<calrun::Run>& resumed, const QString& identity);
    void backToSetup();
    void cancelRun();
    void onStage(calrun::RunEngine::Stage stage);
    void onStarted(const calrun::Run& run);
    void onSettling(int consecutive, int needed, qint64 elapsedMs, qint64 limitMs);
    void onPointFinished(int index, const calrun::PointResult& point);
    void onCalibrationSent(const calrun::CalibrationSent& sent);
    void onEnded(const calrun::Run& run);
    void onView(const TickView& view);
    void onWindowClosed();
    void tickClock();
    void saveCertificate();
    void printCertificate();
    void approve();
    void showApproval();

    void showRows(const std::vector<QStringList>& rows);
    void showOffers();
    void log(const QString& line);
    void keepFailed(const QString& what, const QString& why);

    QPointer<BoundWindow> m_window;
    WizardContext m_context;
    std::unique_ptr<Ui> m_ui;
    QTimer m_clock;

    // In order of lifetime: the engine holds the setter, the setter the source.
    std::unique_ptr<source::ScpiSource> m_source;
    std::unique_ptr<SourceSetter> m_sourceSetter;
    std::unique_ptr<calrun::ManualSetter> m_manualSetter;
    std::unique_ptr<calrun::RunEngine> m_engine;

    Setup m_setup;
    std::vector<calrun::Standard> m_standards; // the register's entries offered
    QString m_registerProblem;                 // why the register could not be read
    std::optional<calrun::Run> m_unfinished;   // the module's run that may be taken up
    bool m_resumed = false;                    // the run at work was taken up, not begun
    bool m_sourceGiven = false;
    QString m_broughtStandard; // the register's id of the given source's entry
    bool m_begun = false;      // the keeper has the run
    QString m_number;          // the certificate number it gave
    QString m_benchName;
    bool m_holdingCheck = false;
    bool m_closeWhenEnded = false;
    QStringList m_files;
    calrun::Approval m_approval; // the run's, once approved
};

} // namespace rx::wizard
