#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/preferences.h"
#include "app/registry.h"
#include "history/frmHistory.h"
#include "link/dialoghost.h"
#include "link/line.h"
#include "link/modulestate.h"
#include "link/serialcontrol.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "results/results.h"
#include "source/setting.h"
#include "testwin/testhost.h"
#include "testwin/tools.h"
#include "wizard/keeper.h"
#include "wizard/memory.h"
#include "wizard/wizards.h"

namespace rx {

class BenchDialog;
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
// window registry and the main window. The dialogs and the test windows reach it through
// their hosts' narrow interfaces; it connects what they say to the main window.
class Bench : public QObject, public DialogHost, public TestHost {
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

    SerialControl& port() override { return m_port; }
    Line& line() override { return m_line; }
    MessageBoxes& messages() override { return m_platform.messages; }
    SettingsStore& settingsStore() { return m_platform.settings; }
    const ScreenInfo& screen() const override { return m_platform.screen; }
    TestWindowRegistry& registry() { return m_registry; }
    // Where the runs are kept: the bench's own file and, when one is set, the shared server.
    results::Results& results() { return m_results; }
    // The calibration wizards, one per test window: the tool "校准向导" of the windows.
    wizard::Wizards& wizards() { return *m_wizards; }
    frmComm* main() const { return m_main; }

    // Whether the start sets the port to the number last used: not on a run whose Com1 is the
    // demonstration line, which would otherwise stand behind a port the bench does not open.
    bool restoresPortNumber = true;

    // Start-up: the port at the settings last applied, the main window (where it was left), then
    // the scan-range dialog in front, at the range last scanned, the main window disabled. A
    // stored value that no longer makes sense is told once the main window stands.
    void start();
    // Ends the run at once: every window closes without its own closing steps and the port is
    // released.
    void exit();
    bool ensurePortOpen(bool report) override;
    void report(MessageBoxes::Icon icon, const QString& title, const QString& text) override;
    void reopenPortQuietly() override { ensurePortOpen(false); }
    void testWindowClosed() override { emit mainEnableRequested(true); }
    PortInfo portInfo() const override;
    // The tools the features offer in every test window: registered before the windows open.
    const TestTools& tools() const override { return m_tools; }
    void addTool(TestTool tool) { m_tools.add(std::move(tool)); }
    // The record of readings and the trend in every test window, each trend opening at the
    // choice last made on a trend of its kind.
    void addReadingTools();

    // The scan-range dialog, made fresh each time.
    void showSearch();
    // The scan window over a range, after the list has been emptied for it.
    void scan(int first, int last, int fastLimitMs);
    // The configuration moved the selected module from one address to another.
    void readdressed(int from, int to);
    // The serial settings dialog: one at a time; showing it again brings it to the front.
    void showSettings();
    // The history of runs and the results settings, likewise one of each at a time.
    void showHistory();
    void showResultsSettings();
    // The standards register, one at a time.
    void showStandards();
    // The laboratory's settings, likewise.
    void showLaboratory();
    // The manual (帮助→内容), one at a time.
    void showManual();
    // The traffic monitor: made at the first showing, when it starts capturing, and kept for
    // the run; showing it again brings it to the front.
    void showMonitor();
    QWidget* monitor() const { return m_monitor; }

signals:
    void exitRequested();

    // What the dialogs and windows ask of the main window; the main window connects them.
    // A dialog that must keep the main window from being used holds it while it is open.
    void mainEnableRequested(bool on);
    void rowsClearRequested();
    void moduleFound(int address, const QString& model);
    // A scan has ended (its window closed), by its last address or by Stop.
    void scanEnded();
    // The configuration moved a module: it now answers at 'to', its list row says so and its
    // test windows follow it.
    void moduleReaddressed(int from, int to);

private:
    // Disables the main window until the dialog closes.
    void holdMain(BenchDialog* dialog);
    // Bench::report, for the windows that take only that.
    results::frmHistory::Report reporter();
    // The dialogs and test windows made so far, the main window not among them.
    QList<QWidget*> windows() const;

    Platform m_platform;
    SerialControl m_port;
    Line m_line;
    TestWindowRegistry m_registry;
    TestTools m_tools;
    results::Results m_results;
    wizard::ResultsKeeper m_keeper;
    wizard::SettingsMemory m_memory;
    WindowPlaces m_places;
    RangeMemory m_ranges;
    TrendMemory m_trends;
    std::unique_ptr<wizard::Wizards> m_wizards;
    frmComm* m_main = nullptr;
    QPointer<QWidget> m_settings;
    QPointer<QWidget> m_history;
    QPointer<QWidget> m_resultsSettings;
    QPointer<QWidget> m_standards;
    QPointer<QWidget> m_laboratory;
    QPointer<QWidget> m_monitor;
    QPointer<QWidget> m_manual;
};

// Brings a window to the front, or shows it.
void showInFront(QWidget* w);

} // namespace rx
