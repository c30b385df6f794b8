#include "results/forwarder.h"

#include "results/store.h"

namespace rx::results {

Forwarder::Forwarder(const QString& localPath, const ServerTarget& server, int retryMs)
    : m_localPath(localPath), m_server(server), m_retry(this)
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
    const int waiting = m_local ? m_local->waitingCount() : 0;
    if (!why.isEmpty() || waiting > 0)
        m_retry.start();
    emit status(waiting, reachable, why);
}

bool Forwarder::pass(QString* why)
{
    if (!m_local) {
        m_local = Store::openLocal(m_localPath, why);
        if (!m_local)
            return false;
    }
    const auto waiting = m_local->waiting();
    if (!m_remote) {
        m_remote = Store::openServer(m_server, why);
        if (!m_remote)
            return false;
    }
    const QString id = m_local->benchId();
    QStringList claimed;
    for (const Store::Waiting& w : waiting) {
        const std::optional<calrun::Run> run = m_local->loadRun(w.certificate, why);
        if (!run)
            return true; // the bench's own store: the server is not at fault
        // In order: a run that cannot go holds back those after it.
        if (!claimed.contains(run->benchName)) {
            switch (m_remote->claimBench(run->benchName, id, why)) {
            case Store::Claim::Ours: break;
            case Store::Claim::Held: return true;
            case Store::Claim::Failed: m_remote.reset(); return false;
            }
            claimed << run->benchName;
        }
        // With its seal and its trail: the server's rows of the run are the bench's.
        QString unread;
        const std::vector<AuditEntry> trail = m_local->trail(kAuditRun, w.certificate, &unread);
        if (!unread.isEmpty()) {
            *why = unread;
            return true;
        }
        if (!m_remote->receiveRun(*run, w.revision, m_local->contentHash(w.certificate), trail, why)) {
            // A dropped connection is made anew on the next attempt.
            m_remote.reset();
            return false;
        }
        if (!m_local->markSent(w.certificate, w.revision, why))
            return true;
    }
    return true;
}

} // namespace rx::results
