#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "results/audit.h"
#include "results/schema.h"
#include "results/uri.h"

namespace rx::results {

// One results store: a connection of the thread that opened it, to an SQLite file or to a
// PostgreSQL server, at the current schema version. Every write is one transaction and raises
// the written run's revision, so a crash or a lost cable leaves the store as it was after the
// last whole write. Every write that changes a run or a standard appends its rows to the audit
// trail (results/audit.h) in the same transaction: who made it, on which bench, what changed.
// A run's writes are its technician's, its approval its approver's. A run whose certificate
// was issued (it has a seal) is not written again: what must change goes into an amendment.
class Store {
public:
    // The longest a statement may take on a server, waits for its locks included.
    static constexpr int kServerStatementMs = 5000;
    // The longest a connection to a server is waited for, in seconds, whatever its URI asks.
    static constexpr int kConnectTimeoutS = 5;

    // Opens (making the file and its folder when missing) and migrates an SQLite store. WAL
    // mode, each commit on the disk before it returns. A newer store is refused unwritten.
    static std::unique_ptr<Store> openLocal(const QString& path, QString* why);
    // Connects to a server and migrates its schema, waiting at most the timeout to connect (a
    // URI's own connect_timeout where it is shorter). Every statement there is bounded.
    static std::unique_ptr<Store> openServer(const ServerTarget& target, QString* why,
                                             int connectTimeoutS = kConnectTimeoutS);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Dialect dialect() const { return m_dialect; }
    QSqlDatabase& db() { return m_db; }
    // The file, or the server's URI.
    QString where() const { return m_where; }
    // The bench this connection writes for, named on the rows of the audit trail it appends
    // (a run's own bench where none is set).
    void setBenchName(const QString& bench) { m_bench = bench; }
    QString benchName() const { return m_bench; }

    // The run's header as it starts: no points, not finished. A number already kept is refused.
    // Its trail: one row, "begun".
    bool beginRun(const calrun::Run& run, QString* why);
    // A new run of the run's bench begun under the bench's next certificate number, which it
    // gets here, in the transaction that keeps it: a number is never taken without its run.
    // Refused (the run left unnumbered) for a bench name that cannot stand in a number.
    bool beginNewRun(calrun::Run& run, const QDate& day, QString* why);
    // Point 'index' of the run as it now stands (written again when it was already). Its
    // trail: "points[i]", the point as it was before (where it was) and as it is.
    bool writePoint(const calrun::Run& run, int index, QString* why);
    // Its trail: "calibrations[i]".
    bool writeCalibration(const calrun::Run& run, int index, QString* why);
    // The whole run as it is, in place of what the store had of it (begun here where it had
    // none), its revision raised by one. Its trail: a row for each column of the header, point
    // and calibration that changed, by 'who' (the run's technician where none is named).
    bool putRun(const calrun::Run& run, QString* why, const QString& who = {});
    // The run's certificate issued: its approval kept, and its seal (calrun/seal.h) made from
    // the record as the store gives it back, in one transaction. Refused for a run the store
    // does not have, or has issued already. The run as kept, approval and all. Its trail:
    // "approved_by", "approved_at" and "content_hash", by the approver.
    std::optional<calrun::Run> approveRun(const QString& certificate, const calrun::Approval& approval, QString* why);
    // A bench's run as the bench has it, in place of what this store had of it (the server's
    // side of an upload): its revision, its seal and its trail as the bench gave them; the rows
    // of the trail this store has already are left as they are.
    bool receiveRun(const calrun::Run& run, int revision, const QString& seal, const std::vector<AuditEntry>& trail,
                    QString* why);
    // An amendment of an issued certificate (results/amendment.h makes it), kept as a new run
    // under the next revision of its original's number ("NUMBER/R1", "/R2" …), which it gets
    // here, in the transaction that keeps it. Refused where the original is not kept or not
    // issued, or has an amendment already. Its trail: "amends", each correction (its field, old
    // and new value, as given), "amendment"; the original's trail: "amended", the new number;
    // all by 'who'. The amendment as kept.
    std::optional<calrun::Run> putAmendment(calrun::Run amendment, const std::vector<AuditEntry>& corrections,
                                            const QString& who, QString* why);
    std::optional<calrun::Run> loadRun(const QString& certificate, QString* why = nullptr);
    // The rows of an entity's trail, oldest first.
    std::vector<AuditEntry> trail(const QString& entity, const QString& key, QString* why);
    // The runs that amend a run: their numbers, and whether each is issued.
    struct Amending {
        QString certificate;
        bool issued = false;
    };
    std::vector<Amending> amendmentsOf(const QString& certificate, QString* why);
    // The certificate numbers kept, oldest first.
    QStringList certificates();
    // The latest run of a module (model code, address) that did not finish; empty: none.
    QString lastUnfinished(const QString& model, int address);

    // Which server has which revision of each run, by the server's URI (ServerTarget::uri()):
    // a run sent to one server still waits for every other. A run a server refused is set
    // aside for it with the reason, at the revision refused: it waits no more, and the runs
    // after it go on. A new revision of it is tried again, and so are all set aside where
    // asked (a new session of the forwarder).
    struct Waiting {
        QString certificate;
        int revision = 0;
    };
    // The runs whose latest revision the server does not have, in the order they were begun;
    // those set aside at their revision only where asked.
    std::vector<Waiting> waiting(const QString& server, bool withSetAside = false);
    int waitingCount(const QString& server);
    // The server has this revision of the run.
    bool markSent(const QString& certificate, const QString& server, int revision, QString* why);
    bool setAside(const QString& certificate, const QString& server, int revision, const QString& reason, QString* why);
    // The runs set aside and why, by certificate number, for any server.
    struct SetAside {
        QString server;
        QString reason;
    };
    std::map<QString, SetAside> setAsideRuns();
    // Runs sent before the store kept the server of each: they count as the given server's,
    // and so do the names they were sent under, as this bench's there.
    bool adoptUnnamedDeliveries(const QString& server, QString* why);

    // The seal a run's certificate was issued with (calrun/seal.h); empty: not issued.
    QString contentHash(const QString& certificate);
    // The seal of the record as the program last wrote it, issued or not; empty for a record of
    // before such seals.
    QString recordHash(const QString& certificate);

    // The standards register: every entry (the retired ones too where asked), by id; one entry;
    // an entry written in place of the one of its id, or added, by 'who' (the session's login
    // name where none is named). Its trail: a row for each field that changed, every field of
    // one added.
    std::vector<calrun::Standard> standards(bool withRetired, QString* why);
    std::optional<calrun::Standard> standard(const QString& id, QString* why);
    bool putStandard(const calrun::Standard& standard, QString* why, const QString& who = {});

    // This store's own id (made once, kept in it), by which the bench claims its name on a
    // server; empty with why where it cannot be read or made.
    QString benchId(QString* why = nullptr);
    // On a server: the name becomes this bench's, unless another bench holds it.
    enum class Claim { Ours, Held, Failed };
    Claim claimBench(const QString& bench, const QString& id, QString* why);
    // In the bench's own store: the names this store holds on which server (by its URI).
    bool holdsName(const QString& server, const QString& bench);
    bool keepHeldName(const QString& server, const QString& bench, QString* why);

private:
    Store(Dialect dialect, const QString& driver, const QString& where);
    // The run's header written as it starts, in the transaction open.
    bool insertBegun(const calrun::Run& run, QString* why);
    bool open(QString* why);

    // A row of a run's trail, on this store's bench.
    AuditEntry runEntry(const calrun::Run& run, const QString& who) const;
    // Whether the run is kept and issued, within a transaction; false where it cannot be read.
    // The record of a run begun and not issued, as the store has it; none, with why, for a run it
    // does not have or one issued (in the write transaction the caller has open).
    std::optional<calrun::Run> unissuedRecord(const QString& certificate, QString* why);
    bool runState(const QString& certificate, bool* exists, QString* seal, QString* why);
    // The run written whole in the transaction open (putRun's, receiveRun's).
    bool writeRun(const calrun::Run& run, std::optional<int> revision, bool exists, QString* why);

    Dialect m_dialect;
    QString m_connection;
    QString m_where;
    QString m_bench;
    QSqlDatabase m_db;
};

// A statement prepared in q with the values bound in order, and run; false with the driver's
// reason. execute() runs one whose rows are not wanted.
bool query(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why);
bool execute(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* why);

// Puts the entry of a standard's JSON file into the store's register (in place of the one of its
// id): what a bench that brings its own source (the demo) does. Its id, or none with the reason.
std::optional<QString> putStandardFile(Store& store, const QString& path, QString* why, const QString& who = {});

// A bench's name as it stands in every row and certificate number: 1 to 24 letters, digits,
// '-' or '_'.
bool validBenchName(const QString& name, QString* why);

// "BENCH-20250314-00042": the bench, the day and the bench's own running count, of five digits
// at least (a count past 99999 takes as many as it needs).
QString certificateNumber(const QString& bench, const QDate& date, qint64 count);

// The longest a name or short text of a record may be, in characters.
constexpr int kNameMaxChars = 64;
constexpr int kTextMaxChars = 200;
// Why a value is too long for its field (named as the message names it); none when it is not.
std::optional<QString> lengthRefusal(const QString& field, const QString& value, int maxChars);
// The first of the run's names and short texts that is too long, named; none when none is.
std::optional<QString> runLengthRefusal(const calrun::Run& run);

// A test's kill at a named point of the store's writes: where the environment variable
// RX_STORE_FAULT names the point, the process ends there at once, as a power cut would end it.
void faultPoint(const char* point);

// The SQLSTATE of the last statement of this thread, where it failed ("55P03": a lock not had in
// time; "?": the driver gave none); empty where it did not fail.
QString lastSqlState();

} // namespace rx::results
