#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "results/schema.h"
#include "results/uri.h"

namespace rx::results {

// One results store: a connection of the thread that opened it, to an SQLite file or to a
// PostgreSQL server, at the current schema version. Every write is one transaction and raises
// the written run's revision, so a crash or a lost cable leaves the store as it was after the
// last whole write.
class Store {
public:
    // Opens (making the file and its folder when missing) and migrates an SQLite store. WAL
    // mode, each commit on the disk before it returns. A newer store is refused unwritten.
    static std::unique_ptr<Store> openLocal(const QString& path, QString* why);
    // Connects to a server and migrates its schema, waiting at most the timeout to connect.
    static std::unique_ptr<Store> openServer(const ServerTarget& target, QString* why, int connectTimeoutS = 5);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Dialect dialect() const { return m_dialect; }
    QSqlDatabase& db() { return m_db; }
    // The file, or the server's URI.
    QString where() const { return m_where; }

    // The run's header as it starts: no points, not finished. A number already kept is refused.
    bool beginRun(const calrun::Run& run, QString* why);
    // Point 'index' of the run as it now stands (written again when it was already).
    bool writePoint(const calrun::Run& run, int index, QString* why);
    bool writeCalibration(const calrun::Run& run, int index, QString* why);
    // The whole run as it is, in place of what the store had of it. Revision: the one to give
    // it (an upload keeps the bench's); by default the store's own, raised by one.
    // With a seal, the run is issued so in the same transaction (setContentHash()).
    bool putRun(const calrun::Run& run, QString* why, std::optional<int> revision = std::nullopt,
                const QString& seal = {});
    std::optional<calrun::Run> loadRun(const QString& certificate, QString* why = nullptr);
    // The certificate numbers kept, oldest first.
    QStringList certificates();
    // The latest run of a module (model code, address) that did not finish; empty: none.
    QString lastUnfinished(const QString& model, int address);

    // The runs whose latest revision the server does not have, in the order they were begun.
    struct Waiting {
        QString certificate;
        int revision = 0;
    };
    std::vector<Waiting> waiting();
    int waitingCount();
    // The server has this revision of the run.
    bool markSent(const QString& certificate, int revision, QString* why);

    // The seal a run's certificate was issued with (calrun/seal.h); empty: not issued.
    bool setContentHash(const QString& certificate, const QString& hash, QString* why);
    QString contentHash(const QString& certificate);

    // The standards register: every entry (the retired ones too where asked), by id; one entry;
    // an entry written in place of the one of its id, or added.
    std::vector<calrun::Standard> standards(bool withRetired, QString* why);
    std::optional<calrun::Standard> standard(const QString& id, QString* why);
    bool putStandard(const calrun::Standard& standard, QString* why);

    // The next certificate number of this store's bench, never handed out before by it.
    std::optional<QString> nextCertificateNumber(const QString& bench, const QDate& date, QString* why);
    // This store's own id (made once), by which the bench claims its name on a server.
    QString benchId();
    // On a server: the name becomes this bench's, unless another bench holds it.
    enum class Claim { Ours, Held, Failed };
    Claim claimBench(const QString& bench, const QString& id, QString* why);

private:
    Store(Dialect dialect, const QString& driver, const QString& where);
    bool open(QString* why);

    Dialect m_dialect;
    QString m_connection;
    QString m_where;
    QSqlDatabase m_db;
};

// A statement prepared in q with the values bound in order, and run; false with the driver's
// reason. execute() runs one whose rows are not wanted.
bool query(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why);
bool execute(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* why);

// Puts the entry of a standard's JSON file into the store's register (in place of the one of its
// id): what a bench that brings its own source (the demo) does. Its id, or none with the reason.
std::optional<QString> putStandardFile(Store& store, const QString& path, QString* why);

// A bench's name as it stands in every row and certificate number: 1 to 24 letters, digits,
// '-' or '_'.
bool validBenchName(const QString& name, QString* why);

// "BENCH-20250314-00042": the bench, the day and the bench's own running count.
QString certificateNumber(const QString& bench, const QDate& date, int count);

} // namespace rx::results
