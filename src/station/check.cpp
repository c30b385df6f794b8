/*
 * Carries one unattended check of a module from request to exit code. start() refuses what it can
 * before opening the port, then the model code, given or read from the module, picks the window
 * and plan in modelKnown(). The standard, any run to resume and the source are settled next, and
 * begin() builds the polling window and the run engine. From then on the engine's signals drive
 * the work, each step going into the results store under the number kept at the start. Problems
 * pass through fail(), and end() emits the one report.
 */
#include "station/check.h"

#include <QDateTime>
#include <QStringList>

#include "calrun/admission.h"
#include "calrun/certificate.h"
#include "discovery/discovery.h"
#include "link/line.h"
#include "platform/clock.h"
#include "results/results.h"
#include "results/store.h"
#include "source/profile.h"
#include "source/scpisource.h"
#include "station/headlesswindow.h"
#include "testwin/windows.h"
#include "wizard/sourcesetter.h"

namespace rx::station {
namespace {

using results::Store;

using Stage = calrun::RunEngine::Stage;

// Whole milliseconds for measuring intervals; tickClock() takes the difference of two of these, so
// the starting point of the count does not matter.
qint64 nowMs() { return monotonicNs() / 1'000'000; }

// The stages in which a run is under way: fail() cancels the engine in these, and tickClock()
// counts the module's silence in these. A new stage that measures or waits has to be added here to
// get both.
bool running(Stage s)
{
    return s == Stage::Setting || s == Stage::Settling || s == Stage::Sampling || s == Stage::Offering
           || s == Stage::Calibrating;
}

// The first point that did not pass, and the readings that made it so.
QString whatFailed(const calrun::Run& run)
{
    for (const calrun::PointResult& p : run.points) {
        if (p.verdict == calrun::Verdict::Pass)
            continue;
        const calrun::Measurement& m = p.asLeft ? *p.asLeft : p.asFound;
        QStringList readings;
        for (const calrun::ReadingResult& r : m.readings)
            if (r.verdict != calrun::Verdict::Pass)
                readings << QStringLiteral("%1 %2").arg(r.name, verdictWord(r.verdict));
        return QStringLiteral("point %1: %2")
            .arg(p.id, readings.isEmpty() ? verdictWord(p.verdict) : readings.join(QStringLiteral(", ")));
    }
    // Reached when every point present passed, or there are none, and the run's overall verdict
    // still was not a pass.
    return QStringLiteral("the plan's points were not all measured");
}

} // namespace

Check::Check(Line& line, results::Results& results, CheckRequest request, QObject* parent)
    : QObject(parent), m_line(line), m_results(results), m_request(std::move(request))
{
    m_clock.setInterval(200);
    connect(&m_clock, &QTimer::timeout, this, &Check::tickClock);
    connect(&m_line, &Line::lineLost, this, [this](const QString& device, const QString& reason) {
        fail(QStringLiteral("the port %1 was lost: %2").arg(device, reason));
    });
}

Check::~Check() = default;

// A refusal here calls end() directly, so finished can be emitted before start() returns: connect
// to it first. The report's address, port and store are filled in ahead of the refusals so that
// those reports carry them too.
void Check::start()
{
    m_report.address = m_request.address;
    m_report.calibrate = m_request.calibrate;
    m_report.port = m_line.port().device();
    m_report.portSettings = m_line.port().settings();
    m_report.storeFile = m_results.config().localPath;
    if (m_results.config().server)
        m_report.server = m_results.config().server->uri();
    if (m_request.source.isEmpty()) {
        // Every plan sets its points through the source (a plan without points is not read), so a
        // check without one is refused before the line is touched, naming the plan where it is known.
        std::optional<calrun::Plan> plan = m_request.plan;
        // This plan serves the message alone; a plan in the request comes before the window's
        // built-in one.
        if (const WindowDescription* w = windowForModel(m_request.model); !plan && w)
            plan = calrun::builtInPlan(w->id).plan;
        const QString give = QStringLiteral("give --source PROFILE and --source-address ADDRESS");
        return fail(
            plan ? QStringLiteral("the plan %1 sets its points through a standard source: %2").arg(plan->name, give)
                 : QStringLiteral("a check sets its points through a standard source: %1").arg(give));
    }
    // Names are compared without outer spaces or case, so "OP1 " and "op1" are one person.
    // Refusing here saves a whole run whose approval would be turned down at its end.
    if (!m_request.approve.isEmpty() && m_request.lab.secondApprover
        && m_request.approve.trimmed().compare(m_request.technician.trimmed(), Qt::CaseInsensitive) == 0)
        return fail(QStringLiteral("--approve: the laboratory's settings ask for a second person, and %1 is the "
                                   "technician")
                        .arg(m_request.approve));
    QString why;
    // A port that is already open is used as it is.
    if (!m_line.port().portOpen() && !m_line.port().open(&why))
        return fail(QStringLiteral("cannot open %1: %2").arg(m_line.port().device(), why));
    // A model given in the request is taken at its word and the scan is skipped.
    if (m_request.model.isEmpty())
        readModel(3);
    else
        modelKnown(m_request.model);
}

// The scan's read of the model code, asked a few times before the module counts as silent.
void Check::readModel(int triesLeft)
{
    // Each try is posted to the line anew and the next is asked for only from the reply's
    // callback, so tries do not overlap. Starting from 3 the calls run with 3, 2 and 1, three
    // requests in all; a reply that holds no model code uses up a try like a missing one.
    m_line.post(this, nullptr, [this, triesLeft] {
        const auto address = std::uint8_t(m_request.address);
        m_line.exchange(scanRequest(address), [this, address, triesLeft](const QByteArray& reply) {
            if (const std::optional<QString> model = modelCodeFromScanReply(reply, address))
                modelKnown(*model);
            else if (triesLeft > 1)
                readModel(triesLeft - 1);
            else
                fail(QStringLiteral("the module at address %1 does not answer").arg(m_request.address));
        });
    });
}

void Check::modelKnown(const QString& model)
{
    // The reply comes later than the request, and a lost port may have ended the check in between.
    if (m_ended)
        return;
    m_report.model = model;
    m_window = windowForModel(model);
    if (!m_window)
        return fail(QStringLiteral("the model code %1 opens no test window").arg(model));
    m_report.window = QLatin1String(m_window->formName);
    // A plan from the request is wrapped as a load without error, so both origins go through the
    // same tests below.
    const calrun::PlanLoad load =
        m_request.plan ? calrun::PlanLoad{m_request.plan, {}} : calrun::builtInPlan(m_window->id);
    if (!load.plan)
        return fail(load.error);
    m_plan = *load.plan;
    // A plan given in the request may have been written for another window, whose points do not
    // fit this module.
    if (m_plan.window != m_window->id)
        return fail(QStringLiteral("the plan %1 is for %2, not for %3 (model %4)")
                        .arg(m_plan.name, QLatin1String(formName(m_plan.window)), m_report.window, model));
    m_ranges = {m_request.voltageRange, m_request.currentRange};
    if (!calrun::rangesComplete(m_window->id, m_ranges))
        return fail(m_window->id == WindowId::DiagnostML24
                        ? QStringLiteral("%1 needs the module's range: give --voltage-range V or --current-range A")
                              .arg(m_report.window)
                        : QStringLiteral("%1 needs the module's ranges: give --voltage-range V and --current-range A")
                              .arg(m_report.window));
    // The order matters: takeResumed() compares the stored run with the standard that
    // takeStandard() chose. Both have already reported through fail() when they return false. The
    // source is opened after them, so their refusals leave it untouched.
    if (!takeStandard() || !takeResumed())
        return;

    source::SourceProfile profile;
    source::SourceAddress address;
    QString why;
    if (!source::loadProfile(m_request.source.profile, &profile, &why))
        return fail(QStringLiteral("标准源：") + why);
    if (!source::parseSourceAddress(m_request.source.address, &address, &why))
        return fail(QStringLiteral("标准源：") + why);
    m_source = std::make_unique<source::ScpiSource>(profile);
    if (!m_source->open(address, &why))
        return fail(QStringLiteral("标准源：") + why);
    m_setter = std::make_unique<wizard::SourceSetter>(*m_source, m_window->id, m_ranges, wizard::abilitiesOf(profile));
    // The source's session begins, and it says who it is, before the first point is set.
    m_setter->begin([this](bool ok, const QString& text) {
        // The text is the source's identity when ok and the error otherwise; both kinds of refusal
        // then share the one way out below.
        std::optional<QString> refused;
        if (!ok)
            refused = QStringLiteral("标准源：") + text;
        else
            refused = calrun::identityRefusal(m_standard.standard, text, m_request.identity);
        if (!refused) {
            // Stored before begin(), which copies m_standard into the run's setup; set later, the
            // identity would be missing from the run.
            m_standard.identity = text;
            begin();
            return;
        }
        // The session ends as it began (the source back to local) before the check does.
        m_setter->switchOff([this, why = *refused](bool, const QString&) { fail(why); });
    });
}

// Settles m_standard: one described in the request comes first, then the register's entry by id.
// On false the check has already been failed, so the caller just returns.
bool Check::takeStandard()
{
    QString why;
    Store* store = m_results.local(&why);
    if (!store) {
        fail(QStringLiteral("the results store: ") + why);
        return false;
    }
    // A bench that brings its source (the demo) brings the register's entry for it.
    if (!m_request.source.standardFile.isEmpty()) {
        const std::optional<QString> brought = results::putStandardFile(*store, m_request.source.standardFile, &why);
        if (!brought) {
            fail(why);
            return false;
        }
        // The brought entry goes into the register in any case, but an id given explicitly still
        // decides which standard is used.
        if (m_request.source.standard.isEmpty())
            m_request.source.standard = *brought;
    }
    if (m_request.standard) {
        m_standard.standard = *m_request.standard;
    } else if (!m_request.source.standard.isEmpty()) {
        const std::optional<calrun::Standard> s = store->standard(m_request.source.standard, &why);
        if (!s) {
            fail(why);
            return false;
        }
        m_standard.standard = *s;
    } else {
        fail(QStringLiteral("a check needs its standard: give --standard ID (the standards register) or describe it "
                            "with --source-accuracy and --source-due"));
        return false;
    }
    if (const std::optional<QString> refused = calrun::accuracyRefusal(m_standard.standard, m_plan, m_ranges)) {
        QStringList needed;
        // Lists the functions the plan uses at these ranges. The hint is added only for a standard
        // described in the request, as its accuracies can be completed there; a register entry
        // gets the bare refusal.
        for (calrun::Function f : calrun::functionsUsed(m_plan, m_ranges, m_standard.standard.accuracy))
            needed << calrun::functionKey(f);
        fail(*refused
             + (m_request.standard
                    ? QStringLiteral(" (the plan needs %1: give each with --source-accuracy FUNCTION=LIMIT)")
                          .arg(needed.join(QStringLiteral(", ")))
                    : QString()));
        return false;
    }
    // Nobody is there to answer for an overdue standard: it is refused.
    if (calrun::overdueOn(m_standard.standard, QDate::currentDate())) {
        fail(m_standard.standard.due.isValid()
                 ? QStringLiteral("the standard's calibration was due on %1")
                       .arg(m_standard.standard.due.toString(Qt::ISODate))
                 : QStringLiteral("the standard has no due date of its calibration: give --source-due DATE"));
        return false;
    }
    return true;
}

// With no run to resume this is true and changes nothing. Otherwise the stored run must fit this
// module and standard before it replaces the plan.
bool Check::takeResumed()
{
    if (m_request.resume.isEmpty())
        return true;
    QString why;
    Store* store = m_results.local(&why);
    // Without a store the run stays empty and the reason from local() stands, so one branch below
    // covers a missing store and a missing run.
    std::optional<calrun::Run> run = store ? store->loadRun(m_request.resume, &why) : std::nullopt;
    if (!run) {
        fail(why);
        return false;
    }
    // Both must match: a run made at address 1 is refused for a check at address 2 even if the
    // model is the same.
    if (run->model != m_report.model || run->address != m_request.address) {
        fail(QStringLiteral("the run %1 is of the %2 at address %3, not of this module")
                 .arg(run->certificateNumber, run->model)
                 .arg(run->address));
        return false;
    }
    // The run goes on by the plan text stored with it, not by the plan modelKnown() chose, so its
    // remaining points belong to the same plan as those already measured.
    const calrun::PlanLoad plan = calrun::parsePlan(run->planText, run->certificateNumber);
    if (!plan.plan) {
        fail(QStringLiteral("the run %1 keeps no plan to go on by").arg(run->certificateNumber));
        return false;
    }
    if (const std::optional<QString> refused = calrun::resumeRefusal(*run, m_standard.standard, QDate::currentDate())) {
        fail(*refused);
        return false;
    }
    m_plan = *plan.plan;
    m_resumed = run;
    return true;
}

void Check::begin()
{
    // The source answers later, and the check may have ended while it was waiting.
    if (m_ended)
        return;
    // The one range of the single-channel window is in its Text1, the current's where only it is given.
    const bool oneRange = m_window->id == WindowId::DiagnostML24;
    // With one range, voltage 0 and current 5, the first box gets "5"; a two-range window with 250
    // and 5 gets "250" and "5". A range that is not above 0 becomes empty text.
    const double text1 = oneRange && m_ranges.voltage <= 0 ? m_ranges.current : m_ranges.voltage;
    const auto typed = [](double v) { return v > 0 ? QString::number(v) : QString(); };
    m_headless = std::make_unique<HeadlessWindow>(m_line, *m_window, std::uint8_t(m_request.address), typed(text1),
                                                  typed(m_ranges.current));
    connect(m_headless.get(), &HeadlessWindow::viewShown, this, &Check::onView);

    calrun::RunSetup rs;
    rs.benchVersion = m_request.benchVersion;
    rs.technician = m_request.technician;
    rs.serial = m_request.serial.trimmed();
    rs.asset = m_request.asset.trimmed();
    rs.customer = m_request.customer.trimmed();
    rs.environment = m_request.environment;
    rs.lab = m_request.lab.laboratory();
    rs.model = m_report.model;
    rs.address = m_request.address;
    rs.baud = m_line.port().portSettings().baud;
    rs.ranges = m_ranges;
    rs.standard = m_standard;
    rs.kind = QStringLiteral("headless");
    // Static because the engine goes on using its clock after this function has returned.
    static const calrun::SystemRunClock clock;
    // Without calibration the engine gets no window to calibrate through. The signals are
    // connected before start() or resume(), so that none emitted during those calls is missed.
    m_engine = std::make_unique<calrun::RunEngine>(m_plan, rs, *m_setter,
                                                   m_request.calibrate ? m_headless.get() : nullptr, clock);
    connect(m_engine.get(), &calrun::RunEngine::started, this, &Check::onStarted);
    connect(m_engine.get(), &calrun::RunEngine::pointFinished, this, [this](int index) { onPointFinished(index); });
    connect(m_engine.get(), &calrun::RunEngine::calibrationSent, this, &Check::onCalibrationSent);
    connect(m_engine.get(), &calrun::RunEngine::stageChanged, this, &Check::onStage);
    connect(m_engine.get(), &calrun::RunEngine::ended, this, &Check::onEnded);

    m_headless->setPolling(true);
    // The silence is counted from here, so the time spent on the model code and the source is not
    // held against the module.
    m_lastCompleteMs = nowMs();
    m_clock.start();
    if (m_resumed)
        m_engine->resume(*m_resumed);
    else
        m_engine->start();
}

// Nobody is there to ask, so an offered calibration is accepted as soon as it is made.
void Check::onStage(Stage stage)
{
    switch (stage) {
    // Offers come only where the check calibrates.
    case Stage::Offering: m_engine->acceptCalibration(); break;
    default: break;
    }
}

void Check::onStarted(const calrun::Run& run)
{
    // A resumed run is in the store already: its number and bench name are taken over and
    // beginRun() is not called a second time.
    if (m_resumed) {
        m_begun = true;
        m_number = run.certificateNumber;
        m_benchName = run.benchName;
        return;
    }
    // The store works on a copy, from which the certificate number and bench name are read back
    // below; keptRun() puts them on what is stored later.
    calrun::Run kept = run;
    QString why;
    if (!m_results.beginRun(kept, &why)) {
        // A run that cannot be kept is not made: it ends before its first point is taken.
        m_problem = QStringLiteral("the results store: ") + why;
        // Queued, so the engine is cancelled after its own started signal has returned and not in
        // the middle of it. m_begun stays false, which keeps the later steps from writing to the
        // store.
        QMetaObject::invokeMethod(
            this, [this] { m_engine->cancel(); }, Qt::QueuedConnection);
        return;
    }
    m_begun = true;
    m_number = kept.certificateNumber;
    m_benchName = kept.benchName;
}

void Check::onPointFinished(int index)
{
    QString why;
    // Each point is stored as it finishes, so a run cut short keeps those already done. A failed
    // write cancels the run.
    if (m_begun && !m_results.point(keptRun(), index, &why))
        fail(QStringLiteral("the results store: ") + why);
}

void Check::onCalibrationSent()
{
    QString why;
    const calrun::Run run = keptRun();
    // The calibration just sent is the last in the list: with 3 of them, index 2.
    if (m_begun && !m_results.calibration(run, int(run.calibrations.size()) - 1, &why))
        fail(QStringLiteral("the results store: ") + why);
}

void Check::onView(const TickView& view)
{
    // Incomplete views still reach the engine, but do not reset the silence count, so a module
    // that answers only in part is given up in the end.
    if (view.complete)
        m_lastCompleteMs = nowMs();
    if (m_engine)
        m_engine->onView(view);
}

void Check::tickClock()
{
    if (!m_engine)
        return;
    // The engine's time check comes first because it can change the stage, and the silence counts
    // only in a running one. Ticks come every 200 ms, so silence is noticed up to about that much
    // after the limit.
    m_engine->checkTime();
    if (running(m_engine->stage()) && nowMs() - m_lastCompleteMs > kSilentMs)
        fail(QStringLiteral("the module at address %1 gives no complete reply to its window's poll")
                 .arg(m_request.address));
}

// The engine's run with the number and bench name the store knows it by. If it ended unfinished
// because of a problem noted here, that problem replaces the engine's stop reason; a finished run
// is left as it is.
calrun::Run Check::keptRun() const
{
    calrun::Run run = m_engine->run();
    run.certificateNumber = m_number;
    run.benchName = m_benchName;
    if (!run.finished && !m_problem.isEmpty() && run.ended.isValid())
        run.stopReason = m_problem;
    return run;
}

// Before a run is under way this ends the check at once. During one it notes the problem and
// cancels, and the end comes by way of onEnded() and keep(). The first problem noted is kept, so
// later ones that follow from it do not hide the cause. It does not stop the caller, which has to
// return by itself.
void Check::fail(const QString& why)
{
    if (m_ended)
        return;
    const Stage stage = m_engine ? m_engine->stage() : Stage::Idle;
    if (stage == Stage::Idle) {
        end(kCouldNotRun, why);
        return;
    }
    // The run ends where it stands, is kept as not finished, and the check ends once it is.
    if (m_problem.isEmpty())
        m_problem = why;
    if (running(stage))
        m_engine->cancel();
}

// Polling stops first, then the source is switched off, and only its answer leads on to keep(). A
// source that fails to switch off does not undo a finished run: a pass stays a pass, with this
// text as its reason.
void Check::onEnded()
{
    m_clock.stop();
    m_headless->setPolling(false);
    m_setter->switchOff([this](bool ok, const QString& error) {
        if (!ok && m_problem.isEmpty() && m_engine->run().finished)
            m_report.reason = QStringLiteral("标准源未能关闭输出：") + error;
        keep();
    });
}

void Check::keep()
{
    if (m_ended)
        return;
    // A run the store did not begin has no number to put on it, so the engine's own is used and
    // the storing, approval and certificate steps are skipped.
    calrun::Run run = m_begun ? keptRun() : m_engine->run();
    QString why;
    if (m_begun && !m_results.finish(run, &why) && m_problem.isEmpty())
        m_problem = QStringLiteral("the results store: ") + why;
    // Approved at once where the station was told who approves it: issued, not a draft.
    if (m_begun && m_problem.isEmpty() && !m_request.approve.isEmpty() && run.finished) {
        // A refused approval is reported separately and leaves the exit code alone; a failed write
        // of the approval counts as a problem and changes it.
        if (const std::optional<QString> refused = results::approvalRefusal(run, m_request.approve, m_request.lab))
            m_report.approvalProblem = *refused;
        else if (!m_results.approve(run, m_request.approve, QDateTime::currentDateTimeUtc(), &why))
            m_problem = QStringLiteral("the results store: ") + why;
    }
    if (m_begun)
        m_report.run = run;
    if (m_begun && !m_request.certificateFolder.isEmpty()) {
        // Written after the approval step, from the run as that step left it. An unfinished run
        // gets its files too; fewer than two written counts as a problem.
        m_report.certificateFiles = calrun::writeCertificateFiles(run, m_request.certificateFolder, &why);
        if (m_report.certificateFiles.size() < 2 && m_problem.isEmpty())
            m_problem = QStringLiteral("the certificate: ") + why;
    }
    // A problem outranks the verdict: if all points passed but the certificate could not be
    // written, the result is kCouldNotRun and not kPassed.
    if (!m_problem.isEmpty())
        end(kCouldNotRun, m_problem);
    else if (m_engine->stage() == Stage::Stopped)
        end(kCouldNotRun, run.stopReason);
    else if (run.overall == calrun::Verdict::Pass)
        end(kPassed, m_report.reason);
    else
        end(kFailed, whatFailed(run));
}

void Check::end(int exitCode, const QString& reason)
{
    if (m_ended)
        return;
    // Set before the signal goes out, so that a late reply or a second failure finds the check
    // ended and finished is emitted once.
    m_ended = true;
    m_clock.stop();
    if (m_headless)
        m_headless->setPolling(false);
    m_report.exitCode = exitCode;
    m_report.reason = reason;
    emit finished(m_report);
}

} // namespace rx::station
