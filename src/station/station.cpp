#include "station/station.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

#include "calrun/certificate.h"
#include "calrun/plan.h"
#include "discovery/discovery.h"
#include "discovery/scanner.h"
#include "platform/commandline.h"
#include "platform/platform.h"
#include "platform/safefile.h"
#include "results/modules.h"
#include "results/reissue.h"
#include "results/results.h"
#include "results/store.h"
#include "station/check.h"

namespace rx::station {
// m_line is built on m_port, so the class must go on declaring the port first: declaration order,
// not this list, decides the construction.
Station::Station(StationOptions options, PortMap map, std::optional<results::ServerTarget> resultsServer,
                 source::SourceSetting givenSource, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_port(std::move(map)), m_line(m_port),
      m_server(std::move(resultsServer)), m_givenSource(std::move(givenSource))
{
}

Station::~Station()
{
    // Check and scanner work through m_line, so they go while the port is still there. The check
    // was also given *m_results, which is released later with the members.
    m_check.reset();
    m_scanner.reset();
    m_port.close();
}

namespace {

// Whether writing 'file' would write the results store at 'store' or one of its journals.
bool namesStore(const QString& file, const QString& store)
{
    const QFileInfo target(file);
    if (!target.exists())
        return false;
    for (const QString& part :
         {store, store + QStringLiteral("-wal"), store + QStringLiteral("-shm"), store + QStringLiteral("-journal")}) {
        const QFileInfo kept(part);
        if (kept.exists() && kept.canonicalFilePath() == target.canonicalFilePath())
            return true;
    }
    return false;
}

} // namespace

void Station::start()
{
    // Nothing is run whose result would have to be refused.
    if (namesStore(m_options.jsonFile, results::defaultLocalPath())) {
        finish(kCouldNotRun, {}, {});
        return;
    }
    switch (m_options.task) {
    case StationOptions::Task::Scan: scan(); break;
    case StationOptions::Task::Due: due(); break;
    case StationOptions::Task::Reissue: reissue(); break;
    default: check(); break;
    }
}

void Station::scan()
{
    // Shared because the lambdas below use the report after scan() has returned. Its exit code
    // starts as kPassed, so a scan that finds no module still ends with 0.
    auto report = std::make_shared<ScanReport>();
    report->port = m_port.device();
    report->portSettings = m_port.settings();
    report->first = m_options.first;
    report->last = m_options.last;
    report->fast = m_options.fast;
    QString why;
    if (!m_port.open(&why)) {
        report->exitCode = kCouldNotRun;
        report->reason = QStringLiteral("cannot open %1: %2").arg(m_port.device(), why);
        finish(report->exitCode, report->reason, scanJson(*report));
        return;
    }
    const int fastLimitMs = m_options.fast ? fastScanLimitMs(m_port.portSettings(), kFastScanMarginDefaultMs) : 0;
    m_scanner = std::make_unique<Scanner>(m_line, m_options.first, m_options.last, fastLimitMs);
    Scanner* scanner = m_scanner.get();
    connect(scanner, &Scanner::moduleFound, this,
            [report](int address, const QString& model) { report->modules.emplace_back(address, model); });
    // A lost line only marks the report. The scanner's finished signal delivers it, with the
    // modules found before the loss.
    connect(&m_line, &Line::lineLost, this, [report](const QString& device, const QString& reason) {
        report->exitCode = kCouldNotRun;
        report->reason = QStringLiteral("the port %1 was lost: %2").arg(device, reason);
    });
    connect(scanner, &Scanner::finished, this,
            [this, report](bool) { finish(report->exitCode, report->reason, scanJson(*report)); });
    scanner->start();
}

void Station::reissue()
{
    ReissueReport report;
    report.certificate = m_options.reissue;
    QString why;
    std::unique_ptr<results::Store> store;
    if (m_server) {
        report.server = m_server->uri();
        store = results::Store::openServer(*m_server, &why);
    } else {
        QtSettingsStore settings;
        report.storeFile = results::loadConfig(settings).localPath;
        // A store that is not there has nothing to make a certificate of: it is not made here.
        if (QFile::exists(report.storeFile))
            store = results::Store::openLocal(report.storeFile, &why);
        else
            why = QStringLiteral("结果存储 %1 不存在").arg(report.storeFile);
    }
    std::optional<results::Reissue> again = store ? results::reissue(*store, report.certificate, &why) : std::nullopt;
    if (again) {
        report.run = again->run;
        report.copy = again->marks.copy;
        report.supersededBy = again->marks.supersededBy;
        report.seal = store->contentHash(report.certificate);
        why.clear();
        report.certificateFiles =
            calrun::writeCertificateFiles(again->run, m_options.certificateFolder, &why, again->marks);
        if (why.isEmpty())
            report.exitCode = kPassed;
    }
    report.reason = why;
    finish(report.exitCode, report.reason, reissueJson(report));
}

void Station::check()
{
    CheckRequest request;
    request.address = m_options.address;
    request.model = m_options.model;
    // A source the options name is theirs entirely; the source given (the demo's) stands where
    // they name none. A standard the options name or describe stands in place of the given one.
    request.source = m_options.source.isEmpty() ? m_givenSource : m_options.source;
    const bool described = !m_options.sourceAccuracy.empty() || !m_options.sourceDue.isEmpty();
    if (!m_options.source.standard.isEmpty() || described) {
        request.source.standard = m_options.source.standard;
        request.source.standardFile.clear();
    }
    if (described) {
        calrun::Standard s;
        const QStringList identity = m_options.sourceIdentity.split(QLatin1Char(','));
        s.maker = identity.value(0).trimmed();
        s.model = identity.value(1).trimmed();
        s.serial = identity.value(2).trimmed();
        s.accuracy = m_options.sourceAccuracy;
        s.due = QDate::fromString(m_options.sourceDue, Qt::ISODate);
        s.traceability = QStringLiteral("未登记（检验时由命令行给出）");
        request.standard = s;
    }
    request.identity = m_options.sourceIdentity;
    request.resume = m_options.resume;
    request.technician = m_options.technician.isEmpty() ? loginName() : m_options.technician;
    request.serial = m_options.serial;
    request.asset = m_options.asset;
    request.customer = m_options.customer;
    request.environment = m_options.environment;
    request.approve = m_options.approve;
    request.voltageRange = m_options.voltageRange;
    request.currentRange = m_options.currentRange;
    request.calibrate = m_options.calibrate;
    request.certificateFolder = m_options.certificateFolder;
    request.benchVersion = programVersion();
    if (!m_options.planFile.isEmpty()) {
        const calrun::PlanLoad plan = calrun::loadPlan(m_options.planFile);
        if (!plan.plan) {
            CheckReport r;
            r.address = m_options.address;
            r.reason = plan.error;
            finish(kCouldNotRun, r.reason, checkJson(r));
            return;
        }
        request.plan = plan.plan;
    }

    QtSettingsStore settings;
    // The laboratory's settings: set once, by the window or here, and kept for the next runs.
    results::LabSettings lab = results::loadLab(settings);
    if (m_options.labName)
        lab.name = *m_options.labName;
    if (m_options.labAddress)
        lab.address = *m_options.labAddress;
    if (m_options.labName || m_options.labAddress)
        results::saveLab(settings, lab);
    request.lab = lab;
    results::ResultsConfig config = results::loadConfig(settings);
    if (m_server)
        config.server = m_server;
    m_results = std::make_unique<results::Results>(config);
    m_check = std::make_unique<Check>(m_line, *m_results, request);
    connect(m_check.get(), &Check::finished, this, [this](const CheckReport& r) {
        // The port goes first: nothing more reaches the module.
        m_port.close();
        if (r.run && m_results->config().server)
            sendOn(r);
        else
            finish(r.exitCode, r.reason, checkJson(r));
    });
    m_check->start();
}

// The modules due, from the store the history reads: with a shared server, the server's
// register, once the bench's own runs that wait for it have gone there; a server that cannot be
// reached ends the task (its list would lack what other benches calibrated).
void Station::due()
{
    QtSettingsStore settings;
    results::ResultsConfig config = results::loadConfig(settings);
    if (m_server)
        config.server = m_server;
    m_results = std::make_unique<results::Results>(config);
    if (!config.server) {
        listDue();
        return;
    }
    // The results' own handler of the status has run by then: the history's store is the
    // server exactly when it answered.
    connect(m_results.get(), &results::Results::forwardStatus, this, &Station::listDue);
    QTimer::singleShot(kSendWaitMs, this, &Station::listDue);
    m_results->forward();
}

void Station::listDue()
{
    if (m_finished)
        return;
    DueReport r;
    r.within = m_options.within;
    r.date = QDate::currentDate();
    const results::ResultsConfig& config = m_results->config();
    r.storeFile = config.localPath;
    QString why;
    results::Store* store = m_results->historyStore(&why);
    if (config.server) {
        r.server = config.server->uri();
        if (store && !m_results->historyIsServer()) {
            store = nullptr;
            why = QStringLiteral("the results server %1 cannot be reached: %2")
                      .arg(r.server, m_results->serverProblem().isEmpty() ? QStringLiteral("no answer")
                                                                          : m_results->serverProblem());
        }
    }
    if (store)
        r.modules = results::dueModules(*store, r.date, r.within, &why);
    if (!why.isEmpty()) {
        r.exitCode = kCouldNotRun;
        r.reason = QStringLiteral("cannot read the module register: %1").arg(why);
        r.modules.clear();
    }
    finish(r.exitCode, r.reason, dueJson(r));
}

// The run goes on to the shared server in the background; the bench waits for it a while
// before it ends, so that a station's run is on the server when its script goes on. While the
// server cannot be reached the run waits in the bench's own file, and the next session sends it.
void Station::sendOn(const CheckReport& report)
{
    auto r = std::make_shared<CheckReport>(report);
    const auto settle = [this, r](bool sent, const QString& problem) {
        if (m_finished)
            return;
        r->sent = sent;
        r->sendProblem = problem;
        if (!sent)
            std::fprintf(stderr, "%s: the run is not on the results server %s: %s\n",
                         qPrintable(QCoreApplication::applicationName()), qPrintable(r->server),
                         qPrintable(QString(problem).replace(QLatin1Char('\n'), QLatin1String("; "))));
        finish(r->exitCode, r->reason, checkJson(*r));
    };
    const QString certificate = report.run->certificateNumber;
    connect(m_results.get(), &results::Results::forwardStatus, this,
            [this, settle, certificate](int waiting, bool reachable, const QString& problem) {
                // A status of an attempt made before the run was kept may come late: the bench's own
                // file says whether the run still waits, or was set aside.
                const QString refused = m_results->setAsideReason(certificate);
                if (!refused.isEmpty())
                    settle(false, refused);
                else if (!reachable)
                    settle(false, problem.isEmpty() ? QStringLiteral("no answer") : problem);
                else if (waiting == 0 && m_results->waiting() == 0)
                    settle(true, {});
            });
    QTimer::singleShot(kSendWaitMs, this, [this, settle] {
        const QString problem = m_results->serverProblem();
        settle(false, problem.isEmpty()
                          ? QStringLiteral("the server did not take it within %1 s").arg(kSendWaitMs / 1000)
                          : problem);
    });
    m_results->forward();
}

void Station::finish(int exitCode, const QString& reason, const QJsonObject& json)
{
    if (m_finished)
        return;
    // Set before done() is emitted, so a call from one of its slots is turned away too. The code
    // emitted is deliver()'s, which can be 2 although the task passed.
    m_finished = true;
    emit done(deliver(m_options.jsonFile, exitCode, reason, json));
}

int deliver(const QString& jsonFile, int exitCode, const QString& reason, const QJsonObject& json)
{
    // The result never goes over the results store: it goes to standard output, refused.
    if (namesStore(jsonFile, results::defaultLocalPath())) {
        const QString why =
            QStringLiteral("--json %1 is the results store, which is not written over: give another file")
                .arg(jsonFile);
        return deliver({}, kCouldNotRun, why, couldNotRunJson(why));
    }
    const QByteArray text = jsonText(json);
    if (jsonFile.isEmpty()) {
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        QString why;
        if (!writeFileSafely(jsonFile, text, &why)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(jsonFile), qPrintable(why));
            return kCouldNotRun;
        }
    }
    if (exitCode != kPassed && !reason.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(QString(reason).replace(QLatin1Char('\n'), QLatin1String("; "))));
    return exitCode;
}

std::optional<int> refuseStationRun(const CommandLine& cl, const QString& why)
{
    if (!cl.given(QStringLiteral("check")) && !cl.given(QStringLiteral("scan")) && !cl.given(QStringLiteral("due"))
        && !cl.given(QStringLiteral("reissue")))
        return std::nullopt;
    return deliver(cl.lastValue(QStringLiteral("json")), kCouldNotRun, why, couldNotRunJson(why));
}

} // namespace rx::station
