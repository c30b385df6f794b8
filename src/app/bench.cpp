/*
 * Builds and joins the parts of one run: the serial port, the line that queues work on it, the
 * test window registry, the results store, the wizards and the main window. Dialogs and windows
 * ask for things through the bench, and what concerns the main window goes out as signals that
 * frmComm connects to its own slots. A scan goes from showSearch() to scan(), which empties the
 * list and then passes on the modules found. The selected module and the scan range are shared in
 * 'state'. exit() only hides the windows; the destructor deletes them.
 */
#include "app/bench.h"

#include <QApplication>
#include <QLineEdit>

#include "app/frmComm.h"
#include "app/help.h"
#include "discovery/frmSearch.h"
#include "discovery/frmSearching.h"
#include "history/frmHistory.h"
#include "history/frmLaboratory.h"
#include "history/frmResults.h"
#include "link/frmProper.h"
#include "link/portstore.h"
#include "monitor/frmMonitor.h"
#include "platform/commandline.h"
#include "recordui/windowtools.h"
#include "standards/frmStandards.h"

namespace rx {

namespace {

// A server given here replaces the stored one in this copy of the configuration; nothing is
// written back to the settings.
results::ResultsConfig resultsConfig(const SettingsStore& settings, std::optional<results::ServerTarget> server)
{
    results::ResultsConfig config = results::loadConfig(settings);
    if (server)
        config.server = std::move(server);
    return config;
}

} // namespace

// Members are built in the order the class declares them, and the later ones take the earlier
// ones: m_line takes m_port, m_keeper takes m_results, and the wizards take m_keeper and m_memory.
// Moving a declaration in bench.h can hand out an object not yet built. standardSource is passed
// by address because it is still empty at this point.
Bench::Bench(PortMap map, Platform platform, std::vector<TestWindowKind> kinds,
             std::optional<results::ServerTarget> resultsServer)
    : m_platform(platform), m_port(std::move(map)), m_line(m_port), m_registry(std::move(kinds)),
      m_results(resultsConfig(platform.settings, std::move(resultsServer))), m_keeper(m_results),
      m_memory(platform.settings), m_places(platform.settings, platform.screen), m_ranges(platform.settings),
      m_trends(platform.settings),
      m_wizards(std::make_unique<wizard::Wizards>(
          wizard::WizardContext{m_keeper, m_memory, &standardSource, programVersion(), [this] { showStandards(); },
                                [this] { return results::loadLab(settingsStore()); }},
          *this))
{
    addTool(m_wizards->tool());
    // A device that goes away mid-run is reported once; the port is closed by then, so the
    // ticks that follow end at once without further reports. Their exchanges open it again,
    // quietly and at most once a second, when the device is back; so does the next scan.
    connect(&m_line, &Line::lineLost, this, [this](const QString& device, const QString& reason) {
        report(MessageBoxes::Icon::Warning, kProgramTitle, QStringLiteral("串口 %1 已断开：%2").arg(device, reason));
    });
    // Connected before frmComm exists. Qt runs slots in the order they were connected, so the test
    // windows follow a module to its new address before the list row changes.
    connect(this, &Bench::moduleReaddressed, this, [this](int from, int to) { m_registry.readdress(from, to); });
    connect(&m_line, &Line::broadcastRefused, this, [this] {
        report(MessageBoxes::Icon::Warning, kProgramTitle,
               QStringLiteral("地址0是广播地址，线上所有模块都会执行发往它的命令：命令没有发送！"));
    });
    m_registry.opening = [this](TestWindow* w, const QString& model, int address) {
        m_ranges.follow(w, model, address);
        // A model's window opens where the technician last left a window of that model; the
        // registry then moves it off the windows already open. A window lays itself out (and
        // takes its first place) when first shown.
        const QString key = QStringLiteral("test-") + model;
        // A child named "Canvas" is taken as the sign that the window has already laid itself out.
        // Otherwise following waits for the first opened signal, and the single-shot connection
        // keeps later ones from starting it again.
        if (w->findChild<QWidget*>(QStringLiteral("Canvas")))
            m_places.follow(w, key);
        else
            connect(
                w, &TestWindow::opened, this, [this, w, key] { m_places.follow(w, key); }, Qt::SingleShotConnection);
    };
    // Made last, because its constructor already uses the bench: it connects to the signals and
    // reads the screen and the state.
    m_main = new frmComm(*this);
    m_places.follow(m_main, QStringLiteral("frmComm"));
}

Bench::~Bench()
{
    // A wizard's run at work ends here, kept as not finished, while its window and the store
    // still stand.
    m_wizards.reset();
    // The windows go while m_line, m_port and the stores they refer to still stand.
    qDeleteAll(windows());
    delete m_main;
    m_port.close();
}

// No window may appear twice here, since the destructor deletes the whole list: a test window that
// comes from the registry must not also carry the rxBenchWindow property. Hidden windows are
// included.
QList<QWidget*> Bench::windows() const
{
    QList<QWidget*> all = m_registry.windows();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("rxBenchWindow").toBool())
            all << w;
    return all;
}

void Bench::start()
{
    // A bench that brings its source (the demo) brings the register's entry for it.
    QString why;
    if (!standardSource.standardFile.isEmpty() && !m_keeper.bringStandard(standardSource.standardFile, &why))
        report(MessageBoxes::Icon::Warning, kProgramTitle, QStringLiteral("标准器登记：") + why);
    // The port is restored before any window shows, but what went wrong is kept in 'told' until
    // the main window is up.
    const QStringList told = restorePort(m_port, settingsStore(), restoresPortNumber);
    m_main->show();
    if (!told.isEmpty())
        report(MessageBoxes::Icon::Warning, kProgramTitle, told.join(QLatin1Char('\n')));
    showSearch();
    m_main->setEnabled(false);
}

void Bench::addReadingTools()
{
    for (TestTool& tool : record::readingTools(*this, [this](record::TrendWindow& t) { m_trends.follow(t); }))
        addTool(std::move(tool));
}

PortInfo Bench::portInfo() const { return {m_port.commPort(), m_port.device(), m_port.settings()}; }

void Bench::holdMain(BenchDialog* dialog)
{
    emit mainEnableRequested(false);
    connect(dialog, &BenchDialog::closed, this, [this] { emit mainEnableRequested(true); });
}

void Bench::showSearch()
{
    auto* search = new frmSearch(*this);
    if (const std::optional<ScanRange> range = storedScanRange(settingsStore())) {
        search->Text2->setText(QString::number(range->first));
        search->Text1->setText(QString::number(range->last));
    }
    holdMain(search);
    connect(search, &frmSearch::scanRequested, this, &Bench::scan);
    search->show();
}

void Bench::scan(int first, int last, int fastLimitMs)
{
    state.ScanStart = std::int16_t(first);
    state.ScanEnd = std::int16_t(last);
    storeScanRange(settingsStore(), {first, last});
    // The list is emptied before the scan window exists, so no row it finds can be wiped by this
    // request.
    emit rowsClearRequested();
    auto* scanning = new frmSearching(*this, first, last, fastLimitMs);
    holdMain(scanning);
    // One signal feeds the other, so the scan window needs to know nothing of the main window's
    // list.
    connect(scanning, &frmSearching::moduleFound, this, &Bench::moduleFound);
    connect(scanning, &BenchDialog::closed, this, &Bench::scanEnded);
    scanning->show();
}

void Bench::readdressed(int from, int to)
{
    // The state must change before the signal goes out: frmComm::xxx() compares ModuleAddr with
    // the new address to tell whether the selected module moved. For a move from 5 to 9 it has to
    // find 9 here already.
    state.ModuleAddr = std::int16_t(to);
    emit moduleReaddressed(from, to);
}

void Bench::showSettings()
{
    // A closed dialog is deleted soon after; until then it is not the one shown.
    if (!m_settings || !m_settings->isVisible())
        m_settings = new frmProper(*this, settingsStore(), state.EchoOn);
    showInFront(m_settings);
}

// The function returned holds this bench's pointer, so the windows that keep it must go before the
// bench does.
results::frmHistory::Report Bench::reporter()
{
    return [this](MessageBoxes::Icon icon, const QString& title, const QString& text) { report(icon, title, text); };
}

void Bench::showHistory()
{
    if (!m_history || !m_history->isVisible()) {
        auto* history = new results::frmHistory(m_results, reporter());
        // A function rather than a value: the settings are read at each call, so a change made in
        // the laboratory window meanwhile is seen.
        history->laboratory = [this] { return results::loadLab(settingsStore()); };
        m_history = history;
        // This property is how windows() finds the window; without it neither exit() nor the
        // destructor would reach it.
        m_history->setProperty("rxBenchWindow", true);
        // Centring comes before follow(), or it could undo the place that the window was last left
        // in.
        centre(m_history, screen());
        m_places.follow(m_history, QStringLiteral("frmHistory"));
    }
    showInFront(m_history);
}

void Bench::showResultsSettings()
{
    if (!m_resultsSettings || !m_resultsSettings->isVisible()) {
        m_resultsSettings = new results::frmResults(m_results, reporter(), settingsStore());
        m_resultsSettings->setProperty("rxBenchWindow", true);
        centre(m_resultsSettings, screen());
        m_places.follow(m_resultsSettings, QStringLiteral("frmResults"));
    }
    showInFront(m_resultsSettings);
}

void Bench::showStandards()
{
    if (!m_standards || !m_standards->isVisible()) {
        m_standards = new standards::frmStandards(m_results);
        m_standards->setAttribute(Qt::WA_DeleteOnClose);
        m_standards->setProperty("rxBenchWindow", true);
        centre(m_standards, screen());
        m_places.follow(m_standards, QStringLiteral("frmStandards"));
    }
    showInFront(m_standards);
}

void Bench::showLaboratory()
{
    if (!m_laboratory || !m_laboratory->isVisible()) {
        m_laboratory = new results::frmLaboratory(settingsStore());
        m_laboratory->setProperty("rxBenchWindow", true);
        centre(m_laboratory, screen());
        m_places.follow(m_laboratory, QStringLiteral("frmLaboratory"));
    }
    showInFront(m_laboratory);
}

void Bench::showMonitor()
{
    if (!m_monitor) {
        m_monitor = new monitor::frmMonitor(m_line, messages());
        m_monitor->setProperty("rxBenchWindow", true);
        centre(m_monitor, screen());
        m_places.follow(m_monitor, QStringLiteral("frmMonitor"));
    }
    showInFront(m_monitor);
}

void Bench::showManual()
{
    if (!m_manual) {
        m_manual = new frmManual;
        m_manual->setProperty("rxBenchWindow", true);
        centre(m_manual, screen());
        m_places.follow(m_manual, QStringLiteral("frmManual"));
    }
    showInFront(m_manual);
}

void showInFront(QWidget* w)
{
    // Showing a window that is already visible does not bring it forward, hence the raise and the
    // request for keyboard focus.
    w->show();
    w->raise();
    w->activateWindow();
}

void Bench::report(MessageBoxes::Icon icon, const QString& title, const QString& text)
{
    // The texts are captured by copy, because the box may open after the caller has returned.
    m_line.afterJob(this, [this, icon, title, text] { messages().show(icon, title, text, MessageBoxes::Buttons::Ok); });
}

// The flag hides the method of the same name, so the warning goes straight to the message boxes
// and not through report(). An open port returns at once, with no new attempt.
bool Bench::ensurePortOpen(bool report)
{
    if (m_port.portOpen())
        return true;
    QString why;
    bool permission = false;
    if (m_port.open(&why, &permission))
        return true;
    if (report)
        messages().warn(kProgramTitle, openFailureText(m_port.device(), why, permission));
    return false;
}

QString openFailureText(const QString& device, const QString& reason, bool permissionDenied)
{
    // Both values go into one arg() call, so a "%1" inside the device name or the reason stays as
    // it is. Two chained calls would replace it.
    QString text = QStringLiteral("无法打开串口 %1：%2").arg(device, reason);
#ifndef Q_OS_WIN
    // On Linux serial devices belong to a group; a user outside it is refused.
    if (permissionDenied)
        text += QStringLiteral("\n请确认当前用户属于拥有该设备的用户组（通常为 dialout）。");
#else
    Q_UNUSED(permissionDenied);
#endif
    return text;
}

void Bench::exit()
{
    for (QWidget* w : windows()) {
        // hide() sends no close event, so BenchDialog::closeEvent() does not run and the window's
        // queued jobs are cancelled here instead, before the port closes.
        m_line.cancel(w);
        w->hide();
    }
    m_wizards->hideAll();
    m_main->hide();
    m_port.close();
    // Sent last, when the windows are hidden and the port is released.
    emit exitRequested();
}

} // namespace rx
