#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "calrun/run.h"
#include "results/amendment.h"
#include "results/uri.h"

namespace rx {
class SettingsStore;
}

namespace rx::results {

class Forwarder;
class Store;

// Where the bench keeps its runs: always its own SQLite file; with a server, the runs are
// also sent on to it.
struct ResultsConfig {
    QString benchName;
    QString localPath;
    std::optional<ServerTarget> server;
    int retryMs = 3000; // how soon the forwarder tries a server that did not answer again

    bool operator==(const ResultsConfig&) const = default;
};

// The file in the user's data folder.
QString defaultLocalPath();
// The machine's name, as a bench name can stand.
QString defaultBenchName();

// What the results settings keep: the bench's name and the server's URI (never a password),
// under the program's name, section "Results". What is missing falls back to the defaults:
// this machine's name, no server. A bench name that cannot stand is kept, and refused when a
// run would be numbered under it.
ResultsConfig loadConfig(const SettingsStore& settings);
void saveConfig(SettingsStore& settings, const ResultsConfig& config);

// The bench's results: a run is begun, written point by point and finished, each step one
// transaction in the bench's own store; with a server configured, the forwarder sends it on
// in the background. The windows' thread only ever waits for the bench's own file.
class Results : public QObject {
    Q_OBJECT
public:
    explicit Results(ResultsConfig config, QObject* parent = nullptr);
    ~Results() override;

    const ResultsConfig& config() const { return m_config; }
    // A new configuration: the local store is opened anew and the forwarder restarted.
    void reconfigure(const ResultsConfig& config);

    // The bench's own store, opened when first needed; null with why when it cannot be.
    Store* local(QString* why);

    // Begins a run: it gets this bench's name and, when it has none yet, the bench's next
    // certificate number, and is kept as not finished. With a server, a new number is given
    // only under a name the server has granted this bench (asked for once, before the first
    // number under it, waiting a few seconds at most): a name another bench holds, or one the
    // server has not yet granted, is refused and nothing is numbered.
    bool beginRun(calrun::Run& run, QString* why);
    // Point 'index' of the run, as it now stands.
    bool point(const calrun::Run& run, int index, QString* why);
    bool calibration(const calrun::Run& run, int index, QString* why);
    // The run as it ended, finished or not.
    bool finish(const calrun::Run& run, QString* why);
    // The run's certificate approved by someone at a time: its approval is kept and its seal
    // with it, and it is issued so; the run becomes the record as kept, which its certificate is
    // to be made from. The caller judges first whether it may be (laboratory.h). Every write
    // above goes into the run's audit trail: the technician's, the approver's here.
    bool approve(calrun::Run& run, const QString& by, const QDateTime& at, QString* why);
    // An issued certificate of this bench amended by 'who' (results/amendment.h): the new
    // revision as kept in the bench's own store, sent on like any run. A run the bench's own
    // store does not have (another bench's, listed from the server) is amended on its bench.
    std::optional<calrun::Run> amend(const QString& certificate, const std::vector<Correction>& corrections,
                                     const QString& reason, const QString& who, QString* why);
    // Why amend() would refuse the certificate whatever its corrections; none when it would not.
    std::optional<QString> amendmentRefusal(const QString& certificate);

    // Runs the server does not yet have as they stand (none without a server), as the bench's
    // own file says; and whether the server answered the forwarder's last attempt.
    int waiting();
    bool serverReachable() const { return m_reachable; }
    // The runs the server refused, set aside for it, each with why (none without a server);
    // the reason for one run, empty where it is not set aside.
    std::map<QString, QString> setAsideRuns();
    QString setAsideReason(const QString& certificate);
    QString serverProblem() const { return m_problem; }
    // Asks the forwarder to try now.
    void forward();

    // The store the history lists: the server while it answers, else the bench's own.
    Store* historyStore(QString* why);
    bool historyIsServer() const { return m_history && m_history != m_local.get(); }

    // The module register's intervals (results/modules.h), set in the store the history lists
    // and in the bench's own file as well, so that the bench's list agrees while the server is
    // away. With a server that does not answer they are refused: the server's register is the
    // one every bench reads. The module rows themselves are kept with each run that names a
    // serial number, in the run's own write (Store::beginRun, Store::putRun), on the bench and,
    // through the forwarder, on the server.
    bool setModuleInterval(const QString& serial, std::optional<int> days, QString* why);
    bool setModelInterval(const QString& model, std::optional<int> days, QString* why);

signals:
    void forwardStatus(int waiting, bool reachable, const QString& problem);
    // A run was written (begun, a point, finished, approved, amended).
    void runWritten(const QString& certificate);
    // The history's store is another now (the server came or went): a store handed out by
    // historyStore() before is not to be used after this.
    void historySwitched();

private:
    void startForwarder();
    void stopForwarder();
    bool written(bool ok, const calrun::Run& run);
    bool holdName(Store& store, QString* why);
    bool setInRegister(const std::function<bool(Store&, QString*)>& set, QString* why);
    // The bench's own store where it keeps the run, or null with why.
    Store* owning(const QString& certificate, QString* why);

    ResultsConfig m_config;
    std::unique_ptr<Store> m_local;
    std::unique_ptr<Store> m_server; // the windows' own connection, for the history
    Store* m_history = nullptr;
    QThread m_thread;
    QPointer<Forwarder> m_forwarder;
    bool m_reachable = false;
    QString m_problem;
};

} // namespace rx::results
