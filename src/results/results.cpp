/*
 * Keeps the bench's runs in its own SQLite file and, with a server configured, has a Forwarder on
 * a second thread send them on. Run writes reach that file through local() or owning() and end in
 * written(), which wakes the forwarder and announces the run. The forwarder's status comes back
 * into m_reachable, which decides the store historyStore() picks. m_history only borrows from
 * m_local or m_server, so it has to be cleared before the one it points to is reset.
 */
#include "results/results.h"

#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>

#include "platform/platform.h"
#include "results/forwarder.h"
#include "results/modules.h"
#include "results/store.h"

namespace rx::results {

namespace {

const QString kSection = QStringLiteral("Results");
const QString kBenchKey = QStringLiteral("BenchName");
const QString kServerKey = QStringLiteral("Server");

} // namespace

QString defaultLocalPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/results.sqlite");
}

QString defaultBenchName()
{
    // Takes the host name up to its first dot and turns what is not a letter, digit or underscore
    // into a hyphen: "cal#2.lab" gives "cal-2". The result is cut to 24 characters before it is
    // checked, so the check sees the name as it would be used.
    QString name;
    for (QChar c : QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0))
        name += c.isLetterOrNumber() || c == QLatin1Char('_') ? c : QLatin1Char('-');
    name.truncate(24);
    return validBenchName(name, nullptr) ? name : QStringLiteral("BENCH");
}

ResultsConfig loadConfig(const SettingsStore& settings)
{
    ResultsConfig config;
    config.localPath = defaultLocalPath();
    // A name set that cannot stand is kept as it is and refused when a run is numbered: it is
    // not silently swapped for the machine's.
    config.benchName = settings.load(kProgramTitle, kSection, kBenchKey);
    if (config.benchName.isEmpty())
        config.benchName = defaultBenchName();
    const QString server = settings.load(kProgramTitle, kSection, kServerKey);
    if (!server.isEmpty())
        config.server = parseServerUri(server, nullptr);
    return config;
}

void saveConfig(SettingsStore& settings, const ResultsConfig& config)
{
    settings.save(kProgramTitle, kSection, kBenchKey, config.benchName);
    // No server is saved as an empty text, which loadConfig() reads back as no server.
    settings.save(kProgramTitle, kSection, kServerKey, config.server ? config.server->uri() : QString());
}

Results::Results(ResultsConfig config, QObject* parent) : QObject(parent), m_config(std::move(config))
{
    m_thread.setObjectName(QStringLiteral("rxresults-forward"));
    startForwarder();
}

Results::~Results() { stopForwarder(); }

void Results::reconfigure(const ResultsConfig& config)
{
    // An unchanged configuration must not interrupt the forwarder or drop the open stores.
    if (config == m_config)
        return;
    // The forwarder goes first: its thread works with the old path and server, and must have ended
    // before these change.
    stopForwarder();
    m_history = nullptr;
    m_server.reset();
    // A change of name or server alone keeps the file open; local() hands the store its new name
    // at the next call.
    if (config.localPath != m_config.localPath)
        m_local.reset();
    m_config = config;
    emit historySwitched();
    m_reachable = false;
    m_problem.clear();
    startForwarder();
}

void Results::startForwarder()
{
    if (!m_config.server)
        return;
    // The bench's own file is made before the forwarder opens it too.
    QString why;
    // The reason for a failure is dropped here. m_local then stays null, and the next call of
    // local() tries to open the file again.
    local(&why);
    // Made without a parent, since Qt does not move an object that has one to another thread. Its
    // deletion is tied to the thread's finished signal instead.
    auto* forwarder = new Forwarder(m_config.localPath, *m_config.server, m_config.retryMs);
    forwarder->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, forwarder, &QObject::deleteLater);
    // With this as the context object, a status emitted on the forwarder's thread is queued to the
    // thread Results lives in, so the members set here need no lock.
    connect(forwarder, &Forwarder::status, this, [this](int waiting, bool reachable, const QString& problem) {
        m_problem = problem;
        // The history lists the server while it answers and the bench's own runs while not.
        const bool switched = reachable != m_reachable;
        m_reachable = reachable;
        // Cleared before the signals go out, so that a slot calling historyStore() gets a fresh
        // choice and not the store of before.
        if (switched)
            m_history = nullptr;
        emit forwardStatus(waiting, reachable, problem);
        if (switched)
            emit historySwitched();
    });
    m_forwarder = forwarder;
    m_thread.start();
    forward();
}

void Results::stopForwarder()
{
    if (!m_thread.isRunning())
        return;
    // The forwarder stops after the statement it is in (each is bounded on the server); what
    // it has not sent waits in the bench's own file for the next session.
    m_thread.requestInterruption();
    // quit() only asks the event loop to end; wait() blocks until it has. Without it m_thread
    // could be destroyed while running, which Qt treats as fatal.
    m_thread.quit();
    m_thread.wait();
    m_forwarder = nullptr;
}

void Results::forward()
{
    // Queued, so kick() runs on the forwarder's own thread and the caller returns at once. Without
    // a server there is no forwarder and nothing happens.
    if (m_forwarder)
        QMetaObject::invokeMethod(m_forwarder.data(), &Forwarder::kick, Qt::QueuedConnection);
}

int Results::waiting()
{
    QString why;
    Store* store = m_config.server ? local(&why) : nullptr;
    return store ? store->waitingCount(m_config.server->uri()) : 0;
}

std::map<QString, QString> Results::setAsideRuns()
{
    std::map<QString, QString> all;
    QString why;
    Store* store = m_config.server ? local(&why) : nullptr;
    if (!store)
        return all;
    // The file may hold refusals from servers configured earlier; only those of the present one
    // are listed.
    for (const auto& [certificate, aside] : store->setAsideRuns())
        if (aside.server == m_config.server->uri())
            all.emplace(certificate, aside.reason);
    return all;
}

QString Results::setAsideReason(const QString& certificate)
{
    const auto all = setAsideRuns();
    const auto it = all.find(certificate);
    return it != all.end() ? it->second : QString();
}

Store* Results::local(QString* why)
{
    if (!m_local)
        m_local = Store::openLocal(m_config.localPath, why);
    // Set at each call, so a store kept open through reconfigure() numbers under the present name.
    if (m_local)
        m_local->setBenchName(m_config.benchName);
    return m_local.get();
}

Store* Results::owning(const QString& certificate, QString* why)
{
    Store* store = local(why);
    if (store && !store->loadRun(certificate, why)) {
        *why =
            QStringLiteral("记录 %1 不在本台的结果存储中：它由另一台测试台制作，请在那台测试台上办理").arg(certificate);
        return nullptr;
    }
    return store;
}

bool Results::written(bool ok, const calrun::Run& run)
{
    // Passes ok through so that callers can return it directly; a failed write neither wakes the
    // forwarder nor is announced.
    if (ok) {
        forward();
        emit runWritten(run.certificateNumber);
    }
    return ok;
}

bool Results::beginRun(calrun::Run& run, QString* why)
{
    Store* store = local(why);
    if (!store)
        return false;
    run.benchName = m_config.benchName;
    // A run that already has its number skips the name checks, which guard only the giving of new
    // numbers.
    if (!run.certificateNumber.isEmpty())
        return written(store->beginRun(run, why), run);
    QString invalid;
    if (!validBenchName(run.benchName, &invalid)) {
        *why = QStringLiteral("本台名称“%1”无效（%2）：请在“结果存储”设置中改正").arg(run.benchName, invalid);
        return false;
    }
    if (!holdName(*store, why))
        return false;
    // The day is the bench's local one: a run started at 23:30 UTC on 1 May counts as 2 May at
    // UTC+8. A run without a valid start takes the present time.
    const QDate day = (run.started.isValid() ? run.started : QDateTime::currentDateTimeUtc()).toLocalTime().date();
    return written(store->beginNewRun(run, day, why), run);
}

bool Results::holdName(Store& store, QString* why)
{
    // A bench alone numbers under its own name; with a server, only under a name the server
    // says is this bench's (its store's id), once, before its first number.
    if (!m_config.server)
        return true;
    const QString server = m_config.server->uri();
    if (!store.adoptUnnamedDeliveries(server, why))
        return false;
    // A grant is remembered in the bench's own file, so later runs under this name begin without
    // asking the server.
    if (store.holdsName(server, m_config.benchName))
        return true;
    const QString id = store.benchId(why);
    if (id.isEmpty())
        return false;
    QString serverWhy;
    std::unique_ptr<Store> remote = Store::openServer(*m_config.server, &serverWhy, 3);
    const Store::Claim claim = remote ? remote->claimBench(m_config.benchName, id, &serverWhy) : Store::Claim::Failed;
    // Only Ours is recorded. After Held or Failed nothing is kept, so the next new run asks again.
    switch (claim) {
    case Store::Claim::Ours: return store.keepHeldName(server, m_config.benchName, why);
    case Store::Claim::Held: *why = serverWhy; return false;
    case Store::Claim::Failed: break;
    }
    *why = QStringLiteral("服务器 %1 尚未确认本台名称 %2 归本台所有（%3）：为免与其他测试台的证书编号重复，"
                          "确认之前不开始新的记录，请待服务器可用时再开始")
               .arg(server, m_config.benchName, serverWhy);
    return false;
}

bool Results::point(const calrun::Run& run, int index, QString* why)
{
    Store* store = local(why);
    return store && written(store->writePoint(run, index, why), run);
}

bool Results::calibration(const calrun::Run& run, int index, QString* why)
{
    Store* store = local(why);
    return store && written(store->writeCalibration(run, index, why), run);
}

bool Results::finish(const calrun::Run& run, QString* why)
{
    Store* store = local(why);
    return store && written(store->putRun(run, why), run);
}

bool Results::approve(calrun::Run& run, const QString& by, const QDateTime& at, QString* why)
{
    Store* store = owning(run.certificateNumber, why);
    const std::optional<calrun::Run> kept =
        store ? store->approveRun(run.certificateNumber, {by, at}, why) : std::nullopt;
    if (!kept)
        return false;
    run = *kept;
    return written(true, run);
}

std::optional<calrun::Run> Results::amend(const QString& certificate, const std::vector<Correction>& corrections,
                                          const QString& reason, const QString& who, QString* why)
{
    Store* store = owning(certificate, why);
    std::optional<calrun::Run> amendment =
        store ? amendRun(*store, certificate, corrections, reason, who, why) : std::nullopt;
    if (amendment)
        written(true, *amendment);
    return amendment;
}

std::optional<QString> Results::amendmentRefusal(const QString& certificate)
{
    QString why;
    Store* store = owning(certificate, &why);
    const std::optional<calrun::Run> run = store ? store->loadRun(certificate, &why) : std::nullopt;
    // The results:: prefix is needed, as the plain name would find this member function instead of
    // the free one. When the run cannot be loaded, the reason for that serves as the refusal.
    return run ? results::amendmentRefusal(*store, *run) : std::optional<QString>(why);
}

Store* Results::historyStore(QString* why)
{
    // The choice stands until the server comes or goes or the configuration changes, each of which
    // clears m_history.
    if (m_history)
        return m_history;
    if (m_config.server && m_reachable) {
        // A connection the server dropped while it was away is made anew.
        if (m_server && !QSqlQuery(m_server->db()).exec(QStringLiteral("SELECT 1")))
            m_server.reset();
        QString serverWhy;
        if (!m_server)
            m_server = Store::openServer(*m_config.server, &serverWhy, 3);
        if (m_server) {
            m_server->setBenchName(m_config.benchName);
            return m_history = m_server.get();
        }
    }
    // Also reached when the server cannot be opened although the forwarder had an answer from it.
    // If the local file fails too, m_history stays null and the next call starts over.
    return m_history = local(why);
}

bool Results::setInRegister(const std::function<bool(Store&, QString*)>& set, QString* why)
{
    // Has to run before historyIsServer(), which judges by the m_history set here.
    Store* shown = historyStore(why);
    if (!shown)
        return false;
    if (m_config.server && !historyIsServer()) {
        *why = QStringLiteral("服务器 %1 现在无法连接：校准间隔登记在服务器上，请待它可用时再设定")
                   .arg(m_config.server->uri());
        return false;
    }
    // The shown store is set first, so a failure there leaves the bench's file as it was. Where
    // both are the same store, the comparison below keeps the interval from being set twice.
    if (!set(*shown, why))
        return false;
    Store* own = local(why);
    return own && (own == shown || set(*own, why));
}

bool Results::setModuleInterval(const QString& serial, std::optional<int> days, QString* why)
{
    // Capturing by reference is sound because setInRegister() calls the function before it returns
    // and does not keep it.
    return setInRegister([&](Store& s, QString* w) { return results::setModuleInterval(s, serial, days, w); }, why);
}

bool Results::setModelInterval(const QString& model, std::optional<int> days, QString* why)
{
    return setInRegister([&](Store& s, QString* w) { return results::setModelInterval(s, model, days, w); }, why);
}

} // namespace rx::results
