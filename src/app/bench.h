#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/modulestate.h"
#include "platform/platform.h"
#include "app/registry.h"
#include "platform/screen.h"
#include "link/line.h"
#include "link/serialcontrol.h"
#include "history/frmHistory.h"
#include "results/results.h"
#include "source/setting.h"

namespace rx {

class frmComm;

// The platform pieces the windows reach through: message boxes, the settings store, the
// screen. Tests put scripted message boxes and a fixed screen in place of the real ones.
struct Platform {
    MessageBoxes& messages;
    SettingsStore& settings;
    const ScreenInfo& screen;
};

// What the bench says when the port cannot be opened.
QString openFailureText(const QString& device, const QString& reason, bool permissionDenied);

// One run of the bench: the module-level state, the serial control, the line, the test
// window registry and the main window.
class Bench : public QObject {
    Q_OBJECT
public:
    // The results go where the results settings say, or also to 'resultsServer' when one is
    // given (for this run only).
    Bench(PortMap map, Platform platform, std::vector<TestWindowKind> kinds = testWindowKinds(),
          std::optional<results::ServerTarget> resultsServer = std::nullopt);
    ~Bench() override;

    ModuleState state;
    // The standard source a calibration run sets its points with; empty: the technician sets
    // the source by hand.
    source::SourceSetting standardSource;

    SerialControl& port() { return m_port; }
    Line& line() { return m_line; }
    MessageBoxes& messages() { return m_platform.messages; }
    SettingsStore& settingsStore() { return m_platform.settings; }
    const ScreenInfo& screen() const { return m_platform.screen; }
    TestWindowRegistry& registry() { return m_registry; }
    // Where the runs are kept: the bench's own file and, when one is set, the shared server.
    results::Results& results() { return m_results; }
    frmComm* main() const { return m_main; }

    // Start-up: the main window, then the scan-range dialog in front, the main window disabled.
    void start();
    // Ends the run at once: every window closes without its own closing steps and the port is
    // released.
    void exit();
    // Opens the port if it is closed. With report, a refusal is shown to the operator.
    bool ensurePortOpen(bool report);
    // Shows a message with an OK button once the job in progress on the line has ended, so
    // that the other windows go on polling while the operator has it up.
    void report(MessageBoxes::Icon icon, const QString& title, const QString& text);

    // The scan-range dialog, made fresh each time.
    void showSearch();
    // The serial settings dialog: one at a time; showing it again brings it to the front.
    void showSettings();
    // The history of runs and the results settings, likewise one of each at a time.
    void showHistory();
    void showResultsSettings();
    // The traffic monitor: made at the first showing, when it starts capturing, and kept for
    // the run; showing it again brings it to the front.
    void showMonitor();
    QWidget* monitor() const { return m_monitor; }

signals:
    void exitRequested();

    // What the dialogs and windows ask of the main window; the main window connects them.
    void mainEnableRequested(bool on);
    void rowsClearRequested();
    void moduleFound(int address, const QString& model);
    // The configuration moved a module: it now answers at 'to', its list row says so and its
    // test windows follow it.
    void moduleReaddressed(int from, int to);

private:
    // Bench::report, for the windows that take only that.
    results::frmHistory::Report reporter();
    // The dialogs and test windows made so far, the main window not among them.
    QList<QWidget*> windows() const;

    Platform m_platform;
    SerialControl m_port;
    Line m_line;
    TestWindowRegistry m_registry;
    results::Results m_results;
    frmComm* m_main = nullptr;
    QPointer<QWidget> m_settings;
    QPointer<QWidget> m_history;
    QPointer<QWidget> m_resultsSettings;
    QPointer<QWidget> m_monitor;
};

// Brings a window to the front, or shows it.
void showInFront(QWidget* w);

} // namespace rx
