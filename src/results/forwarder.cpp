#include "results/forwarder.h"

#include <QSqlQuery>
#include <QThread>

#include "results/store.h"

namespace rx::results {

namespace {

// Whether a run the server did not take failed for the server's sake (gone, stalled, a lock
// waited for too long, shutting down, out of room), so that every run waits, or for the run's
// own: a refusal of the store's (a conflict: no SQL error at all) or a value the server's
// tables refuse (SQLSTATE classes 22 and 23), so that it alone is set aside.
bool serverAtFault(const QString& state)
{
    return !state.isEmpty() && !state.startsWith(QLatin1String("22")) && !state.startsWith(QLatin1String("23"));
}

} // namespace

Forwarder::Forwarder(const QString& localPath, const ServerTarget& server, int retryMs)
    : m_localPath(localPath), m_server(server), m_serverKey(server.uri()), m_retry(this)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &Forwarder::kick);
}

Forwarder::~Forwarder() = default;

void Forwarder::kick()
{
    m_retry.stop();
    QString why;
    const bool reachable = pass(&why);
    const int waiting = m_local ? m_local->waitingCount(m_serverKey) : 0;
    if (!reachable || waiting > 0)
        m_retry.start();
    emit status(waiting, reachable, why);
}

bool Forwarder::pass(QString* why)
{
    if (!m_local) {
        m_local = Store::openLocal(m_localPath, why);
        if (!m_local)
            return false;
        // What was sent before the store named the server of each run is this server's.
        if (!m_local->adoptUnnamedDeliveries(m_serverKey, why))
            return false;
    }
    // A session's first pass tries again the runs set aside before: what the server refused
    // then (a name held, a conflict) may have been set right since.
    const auto waiting = m_local->waiting(m_serverKey, !m_triedSetAside);
    if (!m_remote) {
        m_remote = Store::openServer(m_server, why);
        if (!m_remote)
            return false;
    }
    const QString id = m_local->benchId(why);
    if (id.isEmpty())
        return true; // the bench's own store: the server is not at fault
    // Why the server refused a bench name of these runs.
    std::map<QString, QString> refusedNames;
    QStringList claimed;
    QString setAsideWhy;
    const auto setAside = [&](const Store::Waiting& w, const QString& reason) {
        QString bad;
        if (!m_local->setAside(w.certificate, m_serverKey, w.revision, reason, &bad))
            *why = bad;
        else if (setAsideWhy.isEmpty())
            setAsideWhy = QStringLiteral("%1 未能上传：%2").arg(w.certificate, reason);
    };
    for (const Store::Waiting& w : waiting) {
        // The bench is closing: what is not sent yet waits for the next session.
        if (QThread::currentThread()->isInterruptionRequested())
            break;
        QString runWhy;
        const std::optional<calrun::Run> run = m_local->loadRun(w.certificate, &runWhy);
        if (!run) {
            setAside(w, runWhy);
            continue;
        }
        if (const auto refused = refusedNames.find(run->benchName); refused != refusedNames.end()) {
            setAside(w, refused->second);
            continue;
        }
        if (!claimed.contains(run->benchName)) {
            switch (m_remote->claimBench(run->benchName, id, &runWhy)) {
            case Store::Claim::Ours:
                m_local->keepHeldName(m_serverKey, run->benchName, &runWhy);
                claimed << run->benchName;
                break;
            case Store::Claim::Held:
                refusedNames[run->benchName] = runWhy;
                setAside(w, runWhy);
                continue;
            case Store::Claim::Failed:
                *why = runWhy;
                m_remote.reset();
                return false;
            }
        }
        // With its seal and its trail: the server's rows of the run are the bench's.
        QString unread;
        const std::vector<AuditEntry> trail = m_local->trail(kAuditRun, w.certificate, &unread);
        if (!unread.isEmpty()) {
            setAside(w, unread);
            continue;
        }
        if (!m_remote->receiveRun(*run, w.revision, m_local->contentHash(w.certificate), trail, &runWhy)) {
            // The server gone or stalled: the run waits, and so do those after it. Anything
            // else is this run's: it is set aside, and the others go on.
            if (serverAtFault(lastSqlState()) || !QSqlQuery(m_remote->db()).exec(QStringLiteral("SELECT 1"))) {
                *why = runWhy;
                m_remote.reset();
                return false;
            }
            setAside(w, runWhy);
            continue;
        }
        faultPoint("forward-received");
        if (!m_local->markSent(w.certificate, m_serverKey, w.revision, why))
            return true;
    }
    m_triedSetAside = true;
    if (why->isEmpty())
        *why = setAsideWhy;
    return true;
}

} // namespace rx::results
