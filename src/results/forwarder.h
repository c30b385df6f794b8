#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "results/uri.h"

namespace rx::results {

class Store;

// Sends the bench's runs on to the shared server: every run whose latest revision the server
// does not have, in the order the runs were begun, each as a whole in one server transaction
// keyed by its certificate number (so a run sent twice is there once). A run the server
// refuses (its bench's name held by another bench, a conflict with what the server has) is set
// aside with the reason and the others go on; a server gone or stalled holds them all back.
// What it sent and set aside is kept per server. Lives in a thread of
// its own with connections of its own, so a server that is slow to answer or gone never holds
// up the windows. While the server cannot be reached it tries again every retry interval.
class Forwarder : public QObject {
    Q_OBJECT
public:
    Forwarder(const QString& localPath, const ServerTarget& server, int retryMs);
    ~Forwarder() override;

    // Sends what waits, now. Called through the thread's event loop.
    void kick();

signals:
    // After each attempt: how many runs wait, whether the server answered, and why not, or why
    // a run was set aside.
    void status(int waiting, bool reachable, const QString& problem);

private:
    bool pass(QString* why);

    QString m_localPath;
    ServerTarget m_server;
    QString m_serverKey;
    bool m_triedSetAside = false;
    QTimer m_retry;
    std::unique_ptr<Store> m_local;
    std::unique_ptr<Store> m_remote;
};

} // namespace rx::results
