/*
 * Keeps calibration runs, their audit rows, the forward queue, the register of standards and the
 * claims on bench names in a database, with one body of code for SQLite and PostgreSQL. A change
 * to a run opens a Transaction, checks what the store already has, replaces the rows, appends
 * audit rows, computes record_hash from the run as it is read back, and commits last. An early
 * return on the way leaves the rollback to the Transaction's destructor. The same column mappings
 * build the INSERTs and the SELECTs, so their order ties writing to reading. A run's revision,
 * compared with the sent_revision of a delivery row, decides whether it still waits for a server.
 */
#include "results/store.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "calrun/seal.h"
#include "platform/platform.h"
#include "platform/safefile.h"
#include "results/modules.h"
#include "results/record.h"

namespace rx::results {

using namespace calrun;

namespace {

// The SQLSTATE of the last statement in this thread (SQLite's error number): a few characters
// held in place. A thread-local object with a destructor of its own (a QString) is torn down at
// the end of the forwarder's thread, and MinGW's emulated thread-local storage may free its
// storage first: the forwarder's thread then ended in a crash under Windows now and then.
thread_local char t_lastSqlState[16];

// The driver's reason, its SQLSTATE kept for lastSqlState().
QString failure(const QSqlError& error)
{
    // An error the driver gives no SQLSTATE for is still the server's.
    const QByteArray code = error.nativeErrorCode().toLatin1();
    // qstrncpy cuts a longer code to 15 characters and ends it with a zero. The "?" keeps a
    // failure without a code apart from the empty string that run() leaves after a success.
    qstrncpy(t_lastSqlState, code.isEmpty() ? "?" : code.constData(), sizeof t_lastSqlState);
    return error.text();
}

// Each Store needs a connection name of its own, since Qt replaces an existing connection when the
// same name is added again. The counter is atomic, so Stores made in different threads get
// different names.
QString connectionName()
{
    static QAtomicInt next;
    return QStringLiteral("rxresults-%1").arg(next.fetchAndAddRelaxed(1));
}

// One write transaction. SQLite's is taken IMMEDIATE: the write lock at once, so a second
// connection (the forwarder's) waits for it instead of failing half-way.
// A read transaction sees one snapshot of the store throughout.
class Transaction {
public:
    enum Mode { Write, Read };
    // A failed BEGIN is not thrown: it leaves m_open false and the reason in *why. Callers must
    // test ok() before their first statement, or that statement would run outside a transaction
    // and be committed by itself.
    Transaction(QSqlDatabase& db, Dialect dialect, QString* why, Mode mode = Write)
        : m_db(db), m_dialect(dialect), m_why(why)
    {
        QSqlQuery q(m_db);
        if (m_dialect == Dialect::Sqlite) {
            // The plain BEGIN takes no lock until the first SELECT, which fixes the snapshot.
            m_open = q.exec(mode == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        } else {
            // At the server's default level each SELECT sees the newest commit, so the five
            // queries of readRun() could mix two states of one run. REPEATABLE READ gives them all
            // the same snapshot.
            m_open = q.exec(mode == Write ? QStringLiteral("BEGIN")
                                          : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        }
        if (!m_open)
            *m_why = failure(q.lastError());
    }
    // Every early return between BEGIN and COMMIT relies on this rollback. Its own result is
    // ignored, as nobody is left to be told.
    ~Transaction()
    {
        if (m_open)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    }
    bool ok() const { return m_open; }
    bool commit()
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            *m_why = failure(q.lastError());
            // m_open stays true here, so the destructor still rolls back. SQLite can refuse a
            // COMMIT and keep the transaction open, and it would then block the next BEGIN on this
            // connection.
            return false;
        }
        m_open = false;
        return true;
    }

private:
    // Held by reference, as is the pointer to the reason: both must outlive the transaction, which
    // callers ensure by making it a local of the method.
    QSqlDatabase& m_db;
    Dialect m_dialect;
    QString* m_why;
    bool m_open = false;
};

using Values = QList<QPair<QString, QVariant>>;

// Runs a query that is already prepared and bound. Success clears the thread's SQLSTATE, so
// lastSqlState() does not report an older failure after a good statement that came through here; a
// direct QSqlQuery::exec() clears nothing.
bool run(QSqlQuery& q, QString* why)
{
    if (q.exec()) {
        t_lastSqlState[0] = '\0';
        return true;
    }
    *why = failure(q.lastError());
    return false;
}

// For statements whose rows nobody reads: the query object lives and ends inside execute().
bool exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* why)
{
    return execute(db, sql, values, why);
}

// INSERT of the given columns and those of the mapped object.
template <class T>
bool insert(QSqlDatabase& db, const char* table, const Values& keys, const std::vector<Column<T>>& columns,
            const T& object, QString* why)
{
    // Names and values grow in step, the keys first and the mapped columns after them. Keys
    // certificate, bench, idx and two mapped columns a, b give "(certificate,bench,idx,a,b) VALUES
    // (?,?,?,?,?)" with five values bound in that order. A column must not be both a key and
    // mapped, or the INSERT would name it twice.
    QStringList names;
    QVariantList values;
    for (const auto& [name, value] : keys) {
        names << name;
        values << value;
    }
    for (const Column<T>& c : columns) {
        names << QLatin1String(c.name);
        values << c.get(object);
    }
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // Table and column names go into the text because a placeholder can stand only for a value.
    // They must therefore come from the code, while whatever a user typed goes through the bound
    // values.
    return exec(db,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                values, why);
}

// Gives the mapped columns in the order read() expects. A query that needs more columns adds them
// after this list, so the first extra one is found at index columns.size().
template <class T> QString columnList(const std::vector<Column<T>>& columns)
{
    QStringList names;
    for (const Column<T>& c : columns)
        names << QLatin1String(c.name);
    return names.join(QLatin1Char(','));
}

// Reads the mapped columns, which the query selected first and in their order.
template <class T> void read(const QSqlQuery& q, const std::vector<Column<T>>& columns, T& object)
{
    // Matching is by position and not by name, so a column put before the mapped ones in a SELECT
    // would shift every value by one field.
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].set(object, q.value(int(i)));
}

// The words stored in the phase column. readRun() looks for "left" and takes any other word as the
// as-found measurement, so a changed spelling here must be changed there too.
const char* phaseKey(bool asLeft) { return asLeft ? "left" : "found"; }

// Writes the measurement row before its readings; the deletes in writePoint() and writeRun() go
// the other way round, readings first.
bool writeMeasurement(QSqlDatabase& db, const Run& run, int index, bool asLeft, const Measurement& m, QString* why)
{
    const Values keys{{QStringLiteral("certificate"), run.certificateNumber},
                      {QStringLiteral("bench"), run.benchName},
                      {QStringLiteral("point_idx"), index},
                      {QStringLiteral("phase"), QLatin1String(phaseKey(asLeft))}};
    if (!insert(db, "measurements", keys, measurementColumns(), m, why))
        return false;
    for (size_t r = 0; r < m.readings.size(); ++r) {
        Values readingKeys = keys;
        // The position in the vector is kept as idx, and readRun() sorts by it to give the
        // readings back in their order.
        readingKeys.append({QStringLiteral("idx"), int(r)});
        if (!insert(db, "readings", readingKeys, readingColumns(), m.readings[r], why))
            return false;
    }
    return true;
}

// Needs an index inside run.points, which the callers check or loop over. It only inserts, so rows
// kept earlier under the same index have to be deleted first.
bool insertPoint(QSqlDatabase& db, const Run& run, int index, QString* why)
{
    const PointResult& p = run.points[size_t(index)];
    const Values keys{{QStringLiteral("certificate"), run.certificateNumber},
                      {QStringLiteral("bench"), run.benchName},
                      {QStringLiteral("idx"), index}};
    // An as-left measurement that is absent gets no row at all. That absence is how readRun()
    // knows to leave asLeft empty, so no placeholder row may be written for it.
    return insert(db, "points", keys, pointColumns(), p, why) && writeMeasurement(db, run, index, false, p.asFound, why)
           && (!p.asLeft || writeMeasurement(db, run, index, true, *p.asLeft, why));
}

// Like insertPoint(), expects the index in range and the older row of that index gone.
bool insertCalibration(QSqlDatabase& db, const Run& run, int index, QString* why)
{
    const Values keys{{QStringLiteral("certificate"), run.certificateNumber},
                      {QStringLiteral("bench"), run.benchName},
                      {QStringLiteral("idx"), index}};
    return insert(db, "calibrations", keys, calibrationColumns(), run.calibrations[size_t(index)], why);
}

// Makes the run wait again for each server that had its latest revision, since waiting() lists
// runs whose revision is above the one sent. An unknown certificate matches no row and still
// counts as success.
bool raiseRevision(QSqlDatabase& db, const QString& certificate, QString* why)
{
    return exec(db, QStringLiteral("UPDATE runs SET revision = revision + 1 WHERE certificate = ?"), {certificate},
                why);
}

// A query of one run's rows.
bool select(QSqlQuery& q, const QString& sql, const QString& certificate, QString* why)
{
    // The SQL must hold exactly one placeholder, for the certificate. Preparing again drops the
    // query's former result, which lets readRun() use one QSqlQuery for all its SELECTs in turn.
    if (!q.prepare(sql)) {
        *why = failure(q.lastError());
        return false;
    }
    q.addBindValue(certificate);
    return run(q, why);
}

// The return value says whether the question could be asked, and *exists holds the answer. A
// caller that looks at *exists after a false return reads a value that was not set.
bool runExists(QSqlDatabase& db, const QString& certificate, bool* exists, QString* why)
{
    QSqlQuery q(db);
    if (!select(q, QStringLiteral("SELECT 1 FROM runs WHERE certificate = ?"), certificate, why))
        return false;
    *exists = q.next();
    return true;
}

bool insertHeader(QSqlDatabase& db, const Run& r, int revision, QString* why)
{
    // Runs are forwarded in the order they were begun on the bench.
    QSqlQuery q(db);
    // max() over an empty table is NULL, so coalesce makes the first run number 1; with 5 as the
    // highest, the next gets 6. Read and insert belong in one write transaction: on SQLite its
    // lock keeps a second connection from reading the same maximum in between.
    if (!q.exec(QStringLiteral("SELECT coalesce(max(queued), 0) + 1 FROM runs")) || !q.next()) {
        *why = failure(q.lastError());
        return false;
    }
    // revision and queued are bookkeeping of the store and no part of the mapped run, so they are
    // passed as keys beside its columns.
    const Values keys{{QStringLiteral("revision"), revision}, {QStringLiteral("queued"), q.value(0)}};
    return insert(db, "runs", keys, runColumns(), r, why);
}

QString sealedRefusal(const QString& certificate)
{
    return QStringLiteral("证书 %1 已签发，其记录不再更改：须更正之处请修订证书").arg(certificate);
}

QString missingRun(const QString& certificate) { return QStringLiteral("没有证书编号为 %1 的记录").arg(certificate); }

// The run as it is begun: its header alone.
Run begun(const Run& r)
{
    Run header = r;
    header.points.clear();
    header.calibrations.clear();
    // putRun() compares this header with the whole run, so the points, the calibrations and the
    // finish of a run the store did not have each show up as changes after its "begun" row.
    header.finished = false;
    return header;
}

// Takes the entry by value: callers fill in bench, person and key once and use the same base for
// many rows.
bool appendRow(QSqlDatabase& db, AuditEntry e, const QString& field, const QString& before, const QString& after,
               QString* why)
{
    e.field = field;
    e.oldValue = before;
    e.newValue = after;
    return appendAudit(db, e, why);
}

// The rows of the parts of a run that differ: the header's columns, each point, each
// calibration.
bool appendRunChanges(QSqlDatabase& db, const AuditEntry& base, const Run& before, const Run& after, QString* why)
{
    if (!appendChanges(db, base, runFields(before), runFields(after), why))
        return false;
    // Runs to the longer of the two lists, so removed points get a row as well as added ones. From
    // 3 points to 5, indexes 3 and 4 have no old value; from 5 to 3, the same two have no new
    // value.
    for (size_t i = 0; i < std::max(before.points.size(), after.points.size()); ++i) {
        const PointResult* was = i < before.points.size() ? &before.points[i] : nullptr;
        const PointResult* is = i < after.points.size() ? &after.points[i] : nullptr;
        if ((!was || !is || !(*was == *is))
            && !appendRow(db, base, QStringLiteral("points[%1]").arg(i), was ? pointText(*was) : QString(),
                          is ? pointText(*is) : QString(), why))
            return false;
    }
    // Compared by position, as the points are. [A, B] turned into [X, A, B] gives three rows: A to
    // X at 0, B to A at 1, and nothing to B at 2.
    for (size_t i = 0; i < std::max(before.calibrations.size(), after.calibrations.size()); ++i) {
        const CalibrationSent* was = i < before.calibrations.size() ? &before.calibrations[i] : nullptr;
        const CalibrationSent* is = i < after.calibrations.size() ? &after.calibrations[i] : nullptr;
        if ((!was || !is || !(*was == *is))
            && !appendRow(db, base, QStringLiteral("calibrations[%1]").arg(i), was ? calibrationText(*was) : QString(),
                          is ? calibrationText(*is) : QString(), why))
            return false;
    }
    return true;
}

// "B3-20250314-00042" of "B3-20250314-00042/R2".
QString baseNumber(const QString& certificate)
{
    // Anchored at the end, so only the last suffix goes and a number without one comes back
    // unchanged. An amendment of /R2 is thus numbered next to it as /R3 and not below it as
    // /R2/R1.
    static const QRegularExpression revision(QStringLiteral("/R\\d+$"));
    return QString(certificate).remove(revision);
}

// A run as the store has it, in the transaction open.
std::optional<Run> readRun(QSqlDatabase& db, const QString& certificate, QString* why)
{
    // An empty result stands for a missing run and for a failed query alike; *why tells which.
    // *why must be a real pointer here, and loadRun() supplies one when its own caller gave none.
    QSqlQuery q(db);
    if (!select(q, QStringLiteral("SELECT %1 FROM runs WHERE certificate = ?").arg(columnList(runColumns())),
                certificate, why))
        return std::nullopt;
    if (!q.next()) {
        *why = missingRun(certificate);
        return std::nullopt;
    }
    Run r;
    read(q, runColumns(), r);

    if (!select(q,
                QStringLiteral("SELECT %1, idx FROM points WHERE certificate = ? ORDER BY idx")
                    .arg(columnList(pointColumns())),
                certificate, why))
        return std::nullopt;
    // Maps the stored idx to the place in r.points. The two can differ when points were not
    // written from 0 without a gap: rows with idx 0 and 3 land at places 0 and 1, and the
    // measurements of point 3 must go to place 1.
    std::map<int, size_t> pointAt;
    while (q.next()) {
        PointResult p;
        read(q, pointColumns(), p);
        // idx was selected right after the mapped columns, so their number is its position. The
        // size is read before push_back and is therefore the place this point is about to take.
        pointAt[q.value(int(pointColumns().size())).toInt()] = r.points.size();
        r.points.push_back(std::move(p));
    }
    // Finds the measurement that a row of measurements or readings belongs to, or nullptr when its
    // point has no row, in which case the callers skip it. The pointer leads into r.points, so it
    // holds only because no point is added after the loop above.
    auto measurement = [&](int point, const QString& phase) -> Measurement* {
        const auto at = pointAt.find(point);
        if (at == pointAt.end())
            return nullptr;
        PointResult& p = r.points[at->second];
        if (phase == QLatin1String("left")) {
            // The first "left" row creates the as-left measurement; later rows of the same point,
            // its readings among them, find it there and must not replace it.
            if (!p.asLeft)
                p.asLeft.emplace();
            return &*p.asLeft;
        }
        return &p.asFound;
    };
    if (!select(q,
                QStringLiteral("SELECT %1, point_idx, phase FROM measurements WHERE certificate = ?")
                    .arg(columnList(measurementColumns())),
                certificate, why))
        return std::nullopt;
    // With n mapped columns at 0 to n - 1, point_idx stands at n and phase at n + 1.
    const int n = int(measurementColumns().size());
    while (q.next())
        if (Measurement* m = measurement(q.value(n).toInt(), q.value(n + 1).toString()))
            read(q, measurementColumns(), *m);
    if (!select(q,
                QStringLiteral(
                    "SELECT %1, point_idx, phase FROM readings WHERE certificate = ? ORDER BY point_idx, phase, idx")
                    .arg(columnList(readingColumns())),
                certificate, why))
        return std::nullopt;
    const int k = int(readingColumns().size());
    // Readings come sorted by idx within each measurement, so push_back alone restores the order
    // they were written in.
    while (q.next()) {
        if (Measurement* m = measurement(q.value(k).toInt(), q.value(k + 1).toString())) {
            ReadingResult reading;
            read(q, readingColumns(), reading);
            m->readings.push_back(std::move(reading));
        }
    }
    if (!select(q,
                QStringLiteral("SELECT %1 FROM calibrations WHERE certificate = ? ORDER BY idx")
                    .arg(columnList(calibrationColumns())),
                certificate, why))
        return std::nullopt;
    while (q.next()) {
        CalibrationSent c;
        read(q, calibrationColumns(), c);
        r.calibrations.push_back(std::move(c));
    }
    return r;
}

// Seals the record as the store now gives it back: what a certificate or a record made again
// from it is checked against, whether it was issued or not.
bool sealRecord(QSqlDatabase& db, const QString& certificate, QString* why)
{
    // Hashes what the database returns and not the run in memory, because a later check can only
    // start from the stored form. It has to come after the last change to the run's rows and in
    // the same transaction, or record_hash would describe an earlier state.
    const std::optional<Run> kept = readRun(db, certificate, why);
    return kept
           && exec(db, QStringLiteral("UPDATE runs SET record_hash = ? WHERE certificate = ?"),
                   {calrun::contentHash(*kept), certificate}, why);
}

} // namespace

// Only registers the connection. A missing driver does not fail here but leaves m_db invalid,
// which open() tests first.
Store::Store(Dialect dialect, const QString& driver, const QString& where)
    : m_dialect(dialect), m_connection(connectionName()), m_where(where)
{
    m_db = QSqlDatabase::addDatabase(driver, m_connection);
}

Store::~Store()
{
    m_db.close();
    // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member is
    // replaced by an empty one first. Queries that outlive the Store stop working.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// The order matters: connect, bound the waiting on a server, read the version, refuse a newer
// store, and only then set the journal mode and migrate, both of which may write.
bool Store::open(QString* why)
{
    if (!m_db.isValid()) {
        *why = m_dialect == Dialect::Sqlite
                   ? QStringLiteral("缺少 Qt 的 SQLite 驱动（Debian 软件包 libqt6sql6-sqlite）")
                   : QStringLiteral("缺少 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）");
        return false;
    }
    if (!m_db.open()) {
        *why = QStringLiteral("无法打开结果存储 %1：%2").arg(m_where, failure(m_db.lastError()));
        return false;
    }
    if (m_dialect == Dialect::Postgres) {
        // No statement waits on the server for long, a lock (another bench's migration, a
        // table locked) no more than any: a stalled server is a server away.
        QSqlQuery q(m_db);
        // SET lasts for the session, so the limits are given again at each open. The last one,
        // four times the statement limit, lets the server end a transaction whose client went
        // quiet, which frees the locks it held.
        for (const QString& sql :
             {QStringLiteral("SET statement_timeout = %1").arg(kServerStatementMs),
              QStringLiteral("SET lock_timeout = %1").arg(kServerStatementMs),
              QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(4 * kServerStatementMs)})
            if (!q.exec(sql)) {
                *why = QStringLiteral("无法使用服务器 %1：%2").arg(m_where, failure(q.lastError()));
                return false;
            }
    }
    // The version is read before anything is set that writes: a newer store stays untouched.
    QString migrateWhy;
    const int version = schemaVersion(m_db, m_dialect, &migrateWhy);
    // Zero, a store without tables, goes on to migrate(); only a negative version ends here.
    if (version < 0) {
        *why = QStringLiteral("无法读取结果存储 %1：%2").arg(m_where, migrateWhy);
        return false;
    }
    if (version > kSchemaVersion) {
        // Called for its refusal alone: with a newer store migrate() writes nothing and puts the
        // reason into migrateWhy, so its result needs no test.
        migrate(m_db, m_dialect, &migrateWhy);
        *why = QStringLiteral("%1：%2").arg(m_where, migrateWhy);
        return false;
    }
    if (m_dialect == Dialect::Sqlite) {
        // Another connection making the same new file may hold it for a moment, and the mode
        // cannot change under it: the first one to get there sets it once for all.
        QSqlQuery q(m_db);
        bool wal = false;
        // The first try comes at once and each of the other 39 after 25 ms, so the pauses add up
        // to 975 ms at most, besides any waiting inside SQLite itself.
        for (int attempt = 0; attempt < 40 && !wal; ++attempt) {
            if (attempt > 0)
                QThread::msleep(25);
            wal = q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next()
                  && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            q.finish();
        }
        if (!wal) {
            *why = QStringLiteral("结果存储 %1 无法使用 WAL 模式：%2").arg(m_where, q.lastError().text());
            return false;
        }
        // In WAL mode a lower setting may lose the last commits when the power fails; FULL syncs
        // the log at each commit.
        q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        // SQLite leaves foreign keys unchecked unless each connection asks for them, and ignores
        // the request inside a transaction. It therefore stands before migrate(), which opens one.
        q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    if (!migrate(m_db, m_dialect, &migrateWhy)) {
        *why = QStringLiteral("%1：%2").arg(m_where, migrateWhy);
        return false;
    }
    return true;
}

// Makes the folder and the file, narrows the permissions and then opens. A store that cannot be
// opened is destroyed by its unique_ptr, which also removes the Qt connection.
std::unique_ptr<Store> Store::openLocal(const QString& path, QString* why)
{
    if (!makeFolders(QFileInfo(path).absolutePath(), why))
        return nullptr;
    // The store is its user's alone, whatever the umask: made so before SQLite writes a byte
    // (its journal files take the file's mode), and made so again where it was not.
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(path)) {
        QFile made(path);
        // NewOnly fails when another process made the file since the check above, and that is no
        // error: the permissions are set below in either case. An empty file is a valid new
        // database to SQLite.
        if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            made.close();
    }
    // The -wal and -shm files may be left over from an earlier session with wider permissions, so
    // they are narrowed as well. Only a failure on the store itself stops the opening, which is
    // what the comparison with path is for.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFileInfo(file).isFile() && QFile::permissions(file) != kOwnerOnly
            && !QFile::setPermissions(file, kOwnerOnly) && file == path) {
            *why = QStringLiteral("无法把结果存储 %1 设为仅本用户可读写").arg(path);
            return nullptr;
        }
    std::unique_ptr<Store> store(new Store(Dialect::Sqlite, QStringLiteral("QSQLITE"), path));
    store->m_db.setDatabaseName(path);
    // Another connection's write lock is waited for up to ten seconds before BEGIN IMMEDIATE
    // fails. Connection options count only when they are set before open().
    store->m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!store->open(why))
        return nullptr;
    return store;
}

std::unique_ptr<Store> Store::openServer(const ServerTarget& target, QString* why, int connectTimeoutS)
{
    std::unique_ptr<Store> store(new Store(Dialect::Postgres, QStringLiteral("QPSQL"), target.uri()));
    store->m_db.setHostName(target.host);
    store->m_db.setPort(target.port);
    store->m_db.setDatabaseName(target.database);
    store->m_db.setUserName(target.user);
    // The URI's own connect_timeout stands where it is shorter; none waits longer than asked.
    ServerTarget bounded = target;
    // Ends as the smallest of what the caller asked and the positive values in the URI. Asked 5
    // with 3 in the URI gives 3, with 10 gives 5; a 0 or a word that is no number is passed over
    // and 5 stands.
    int timeoutS = connectTimeoutS;
    for (auto it = bounded.options.begin(); it != bounded.options.end();) {
        if (it->first == QLatin1String("connect_timeout")) {
            bool ok = false;
            const int given = it->second.toInt(&ok);
            if (ok && given > 0)
                timeoutS = std::min(timeoutS, given);
            // Each connect_timeout is taken out, valid or not, so that the one appended below is
            // the only one. erase() returns the next element, which is why the loop header does
            // not advance.
            it = bounded.options.erase(it);
        } else {
            ++it;
        }
    }
    // Never below 1, because libpq takes zero or a negative timeout as waiting without end.
    bounded.options.append({QStringLiteral("connect_timeout"), QString::number(std::max(timeoutS, 1))});
    store->m_db.setConnectOptions(bounded.connectOptions());
    if (!store->open(why))
        return nullptr;
    // Numbers and text are read back exactly as they were written.
    QSqlQuery(store->m_db).exec(QStringLiteral("SET extra_float_digits = 3"));
    return store;
}

// The seal comes back empty both for a missing run and for one not issued yet; *exists tells them
// apart. A false return means the query failed.
bool Store::runState(const QString& certificate, bool* exists, QString* seal, QString* why)
{
    QSqlQuery q(m_db);
    if (!select(q, QStringLiteral("SELECT content_hash FROM runs WHERE certificate = ?"), certificate, why))
        return false;
    *exists = q.next();
    *seal = *exists && !q.value(0).isNull() ? q.value(0).toString() : QString();
    return true;
}

// The base of a run's audit rows: the Store's own bench name before the run's, and the named
// person before the technician. The key is copied from the run, so its certificate number must be
// final before this is called.
AuditEntry Store::runEntry(const Run& r, const QString& who) const
{
    AuditEntry e;
    e.bench = m_bench.isEmpty() ? r.benchName : m_bench;
    e.who = who.isEmpty() ? r.technician : who;
    e.entity = kAuditRun;
    e.key = r.certificateNumber;
    return e;
}

// Opens no transaction of its own: beginRun() and beginNewRun() do that and commit. Header, audit
// row, module register and record_hash belong together, and a false return must lead to a
// rollback.
bool Store::insertBegun(const Run& r, QString* why)
{
    if (const std::optional<QString> refused = runLengthRefusal(r)) {
        *why = *refused;
        return false;
    }
    bool exists = false;
    if (!runExists(m_db, r.certificateNumber, &exists, why))
        return false;
    // Asked beforehand so that a number in use gets a readable refusal and not the driver's error
    // text.
    if (exists) {
        *why = QStringLiteral("证书编号 %1 已有记录").arg(r.certificateNumber);
        return false;
    }
    const Run header = begun(r);
    if (!insertHeader(m_db, header, 1, why))
        return false;
    // The header is written here, but its audit row and hash are not. A process that ends at this
    // point never commits, so the database discards the header too.
    faultPoint("begin-written");
    return appendRow(m_db, runEntry(header, {}), QStringLiteral("begun"), {}, runBegunText(header), why)
           && keepModule(m_db, header, why) && sealRecord(m_db, header.certificateNumber, why);
}

bool Store::beginRun(const Run& r, QString* why)
{
    Transaction t(m_db, m_dialect, why);
    // ok() comes first in the chain so that nothing is written without a transaction; a failure
    // further on is rolled back when t goes out of scope.
    return t.ok() && insertBegun(r, why) && t.commit();
}

// Takes the next number from the meta table and begins the run under it. Counter and run are
// committed together, so a run that cannot be begun uses up no number.
bool Store::beginNewRun(Run& r, const QDate& day, QString* why)
{
    if (!validBenchName(r.benchName, why))
        return false;
    // Tested before the transaction, so a run that is refused anyway neither takes the write lock
    // nor touches the counter.
    if (const std::optional<QString> refused = runLengthRefusal(r)) {
        *why = *refused;
        return false;
    }
    Transaction t(m_db, m_dialect, why);
    if (!t.ok())
        return false;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'next_number'"))) {
        *why = failure(q.lastError());
        return false;
    }
    const bool had = q.next();
    bool readable = true;
    // The counter is stored as text and names the next number to give out: "42" makes this run 42
    // and is replaced by "43". Without a row the count starts at 1. The largest qint64 is refused
    // below because count + 1 would overflow.
    const qint64 count = had ? q.value(0).toString().toLongLong(&readable) : 1;
    const QString kept = had ? q.value(0).toString() : QString();
    // Closes the SELECT before the same row is updated. The text for the message was copied above,
    // since the query has no value left after this.
    q.finish();
    // A count that cannot be read is no reason to start again at 1: numbers would repeat.
    if (!readable || count < 1 || count == std::numeric_limits<qint64>::max()) {
        *why = QStringLiteral("结果存储中的下一个证书编号“%1”无法读取：为免编号重复，不开始新的记录").arg(kept);
        return false;
    }
    const QString sql = had ? QStringLiteral("UPDATE meta SET value = ? WHERE key = 'next_number'")
                            : QStringLiteral("INSERT INTO meta (key, value) VALUES ('next_number', ?)");
    if (!exec(m_db, sql, {QString::number(count + 1)}, why))
        return false;
    // The counter has moved on but no run carries the number yet; as nothing is committed, a
    // process ending here leaves the old counter.
    faultPoint("numbered");
    const QString before = r.certificateNumber;
    // Set on the caller's run, because insertBegun() reads the number from there.
    r.certificateNumber = certificateNumber(r.benchName, day, count);
    if (insertBegun(r, why) && t.commit())
        return true;
    // The rollback also took back the counter, so the caller's run must not keep a number that the
    // next run will get.
    r.certificateNumber = before;
    return false;
}

// The gate for changes to a single point or calibration: it hands back the record as it was, for
// the audit row, or refuses a missing or issued run. Callers have their write transaction open
// already, so on SQLite no other connection can issue the run between this check and their write.
std::optional<Run> Store::unissuedRecord(const QString& certificate, QString* why)
{
    bool exists = false;
    QString seal;
    if (!runState(certificate, &exists, &seal, why))
        return std::nullopt;
    if (!exists || !seal.isEmpty()) {
        *why = exists ? sealedRefusal(certificate) : missingRun(certificate);
        return std::nullopt;
    }
    return readRun(m_db, certificate, why);
}

// Replaces one point with its measurements and readings. The header and the other points of r are
// not written, so changes the caller made there need putRun().
bool Store::writePoint(const Run& r, int index, QString* why)
{
    if (index < 0 || size_t(index) >= r.points.size()) {
        *why = QStringLiteral("测试点 %1 不存在").arg(index);
        return false;
    }
    Transaction t(m_db, m_dialect, why);
    // When BEGIN failed the lookup is skipped, and *why keeps the reason for that.
    const std::optional<Run> before = t.ok() ? unissuedRecord(r.certificateNumber, why) : std::nullopt;
    if (!before)
        return false;
    // Empty text when the store has no point at this position, which makes the audit row read as
    // an addition.
    const QString was = size_t(index) < before->points.size() ? pointText(before->points[size_t(index)]) : QString();
    // Readings go before measurements and these before the point, so no row is left behind that
    // refers to a deleted one.
    for (const char* table : {"readings", "measurements"})
        if (!exec(m_db,
                  QStringLiteral("DELETE FROM %1 WHERE certificate = ? AND point_idx = ?").arg(QLatin1String(table)),
                  {r.certificateNumber, index}, why))
            return false;
    // Delete and insert, not update, since the number of readings may change: with 3 in place of
    // 5, the last two old ones would otherwise remain. sealRecord() stands after all other writes
    // because it hashes what they left, and the commit comes last.
    return exec(m_db, QStringLiteral("DELETE FROM points WHERE certificate = ? AND idx = ?"),
                {r.certificateNumber, index}, why)
           && insertPoint(m_db, r, index, why) && raiseRevision(m_db, r.certificateNumber, why)
           && appendRow(m_db, runEntry(r, {}), QStringLiteral("points[%1]").arg(index), was,
                        pointText(r.points[size_t(index)]), why)
           && sealRecord(m_db, r.certificateNumber, why) && t.commit();
}

// The counterpart of writePoint() for one calibration: same check, same audit row, but a single
// table to clear.
bool Store::writeCalibration(const Run& r, int index, QString* why)
{
    if (index < 0 || size_t(index) >= r.calibrations.size()) {
        *why = QStringLiteral("校准记录 %1 不存在").arg(index);
        return false;
    }
    Transaction t(m_db, m_dialect, why);
    const std::optional<Run> before = t.ok() ? unissuedRecord(r.certificateNumber, why) : std::nullopt;
    if (!before)
        return false;
    const QString was =
        size_t(index) < before->calibrations.size() ? calibrationText(before->calibrations[size_t(index)]) : QString();
    return exec(m_db, QStringLiteral("DELETE FROM calibrations WHERE certificate = ? AND idx = ?"),
                {r.certificateNumber, index}, why)
           && insertCalibration(m_db, r, index, why) && raiseRevision(m_db, r.certificateNumber, why)
           && appendRow(m_db, runEntry(r, {}), QStringLiteral("calibrations[%1]").arg(index), was,
                        calibrationText(r.calibrations[size_t(index)]), why)
           && sealRecord(m_db, r.certificateNumber, why) && t.commit();
}

// Replaces all of a run's rows, or makes them. It checks no seal, appends no audit rows and opens
// no transaction: putRun(), receiveRun() and putAmendment() do this around it. Without a revision
// an existing run goes up by one and a new one starts at 1; a given revision is stored as it is.
bool Store::writeRun(const Run& r, std::optional<int> revision, bool exists, QString* why)
{
    // Ordered from the readings up to the points that own them. For a run not yet in the store the
    // deletes simply match nothing.
    for (const char* table : {"readings", "measurements", "points", "calibrations"})
        if (!exec(m_db, QStringLiteral("DELETE FROM %1 WHERE certificate = ?").arg(QLatin1String(table)),
                  {r.certificateNumber}, why))
            return false;
    if (exists) {
        // The header is updated in place: the run keeps its place in the forward queue.
        QStringList sets;
        QVariantList values;
        // Clauses and values must stay in step, with the certificate bound last for the WHERE.
        // Mapped columns a and b without a given revision make "a = ?,b = ?,revision = revision +
        // 1" and three bound values.
        for (const Column<Run>& c : runColumns()) {
            sets << QStringLiteral("%1 = ?").arg(QLatin1String(c.name));
            values << c.get(r);
        }
        sets << (revision ? QStringLiteral("revision = ?") : QStringLiteral("revision = revision + 1"));
        // Only the form "revision = ?" has a placeholder, so only then is a value added; one too
        // many would shift the certificate out of the WHERE.
        if (revision)
            values << *revision;
        values << r.certificateNumber;
        if (!exec(m_db, QStringLiteral("UPDATE runs SET %1 WHERE certificate = ?").arg(sets.join(QLatin1Char(','))),
                  values, why))
            return false;
    } else if (!insertHeader(m_db, r, revision.value_or(1), why)) {
        return false;
    }
    for (size_t i = 0; i < r.points.size(); ++i)
        if (!insertPoint(m_db, r, int(i), why))
            return false;
    for (size_t i = 0; i < r.calibrations.size(); ++i)
        if (!insertCalibration(m_db, r, int(i), why))
            return false;
    // The module register follows every run written: uploads and amendments too.
    return keepModule(m_db, r, why);
}

// Stores a whole run that is not issued, whether the store knows it or not. The run is replaced
// completely, but the audit trail gets only the parts that differ.
bool Store::putRun(const Run& r, QString* why, const QString& who)
{
    if (const std::optional<QString> refused = runLengthRefusal(r)) {
        *why = *refused;
        return false;
    }
    Transaction t(m_db, m_dialect, why);
    bool exists = false;
    QString seal;
    if (!t.ok() || !runState(r.certificateNumber, &exists, &seal, why))
        return false;
    // A run the store does not have also has an empty seal, so it passes.
    if (!seal.isEmpty()) {
        *why = sealedRefusal(r.certificateNumber);
        return false;
    }
    // A run the store did not have is begun here, then changed to what it is.
    std::optional<Run> before = exists ? readRun(m_db, r.certificateNumber, why) : begun(r);
    if (!before)
        return false;
    const AuditEntry entry = runEntry(r, who);
    // The former record was read before this point, as writeRun() deletes the rows it came from. A
    // new run gets its "begun" row first, and then the changes from that bare header to the full
    // run.
    return writeRun(r, std::nullopt, exists, why)
           && (exists || appendRow(m_db, entry, QStringLiteral("begun"), {}, runBegunText(*before), why))
           && appendRunChanges(m_db, entry, *before, r, why) && sealRecord(m_db, r.certificateNumber, why)
           && t.commit();
}

// Issues a run: records who approved it and when, then stores the hash that closes it to
// writePoint(), writeCalibration() and putRun(). Returns the record as read back, which is what
// the hash was taken from.
std::optional<Run> Store::approveRun(const QString& certificate, const Approval& approval, QString* why)
{
    if (const std::optional<QString> refused = lengthRefusal(QStringLiteral("批准人"), approval.by, kNameMaxChars)) {
        *why = *refused;
        return std::nullopt;
    }
    Transaction t(m_db, m_dialect, why);
    bool exists = false;
    QString seal;
    if (!t.ok() || !runState(certificate, &exists, &seal, why))
        return std::nullopt;
    // An issued run cannot be approved a second time, as that would replace its seal.
    if (!exists || !seal.isEmpty()) {
        *why = exists ? QStringLiteral("证书 %1 已签发").arg(certificate) : missingRun(certificate);
        return std::nullopt;
    }
    const std::optional<Run> before = readRun(m_db, certificate, why);
    if (!before)
        return std::nullopt;
    Run approved = *before;
    // Trimmed and turned to UTC before it is written, so the stored time does not depend on the
    // time zone of the bench.
    approved.approval = {approval.by.trimmed(), approval.at.toUTC()};
    QVariantList values;
    QStringList sets;
    // Picks the two approval columns out of the mapping, so their stored form comes from the same
    // code as in any other write and no other mapped column is touched.
    for (const Column<Run>& c : runColumns())
        if (c.name == QLatin1String("approved_by") || c.name == QLatin1String("approved_at")) {
            sets << QStringLiteral("%1 = ?").arg(QLatin1String(c.name));
            values << c.get(approved);
        }
    values << certificate;
    if (!exec(m_db,
              QStringLiteral("UPDATE runs SET %1, revision = revision + 1 WHERE certificate = ?")
                  .arg(sets.join(QLatin1Char(','))),
              values, why))
        return std::nullopt;
    // The seal of the record as the store gives it back: what a certificate made again from it
    // is checked against.
    std::optional<Run> kept = readRun(m_db, certificate, why);
    if (!kept)
        return std::nullopt;
    const QString hash = calrun::contentHash(*kept);
    // Approver and not technician stands as the person of these rows; runEntry() falls back to the
    // technician when the name is empty.
    const AuditEntry entry = runEntry(*kept, approved.approval.by);
    // The same hash goes into content_hash, which marks the run as issued, and into record_hash.
    // Approval, seal and audit rows are one transaction, so another connection sees either an open
    // run or a fully issued one.
    if (!exec(m_db, QStringLiteral("UPDATE runs SET content_hash = ? WHERE certificate = ?"), {hash, certificate}, why)
        || !appendRunChanges(m_db, entry, *before, *kept, why)
        || !appendRow(m_db, entry, QStringLiteral("content_hash"), {}, hash, why)
        || !exec(m_db, QStringLiteral("UPDATE runs SET record_hash = ? WHERE certificate = ?"), {hash, certificate},
                 why)
        || !t.commit())
        return std::nullopt;
    return kept;
}

// Stores a run as another store sent it, with that store's revision, seal and audit trail. The
// revision is not raised here, so both sides go on counting from the same number.
bool Store::receiveRun(const Run& r, int revision, const QString& seal, const std::vector<AuditEntry>& trail,
                       QString* why)
{
    Transaction t(m_db, m_dialect, why);
    QSqlQuery q(m_db);
    // On PostgreSQL, FOR UPDATE locks the row so that two connections bringing the same run take
    // turns between check and write. SQLite has no such clause and needs none, since BEGIN
    // IMMEDIATE already holds the write lock.
    if (!t.ok()
        || !select(q,
                   QStringLiteral("SELECT revision, content_hash FROM runs WHERE certificate = ?")
                       + (m_dialect == Dialect::Postgres ? QStringLiteral(" FOR UPDATE") : QString()),
                   r.certificateNumber, why))
        return false;
    const bool exists = q.next();
    if (exists) {
        // What the store has may only be followed by what came after it from the same bench:
        // an older revision, or another content under an issued seal, is a conflict, not an update.
        const int kept = q.value(0).toInt();
        const QString keptSeal = q.value(1).isNull() ? QString() : q.value(1).toString();
        // With 5 kept, an incoming 4 is refused, while 5 or 6 goes on. An equal revision has to
        // pass so that a run can be sent again when the sender never learned that it had arrived.
        if (kept > revision) {
            *why = QStringLiteral("冲突：服务器上的记录 %1 已是第 %2 版，较本台的第 %3 版更新")
                       .arg(r.certificateNumber)
                       .arg(kept)
                       .arg(revision);
            return false;
        }
        // An open run may become sealed, but a sealed one accepts only its own seal. An incoming
        // run without a seal is refused here too, since the empty text differs from the one kept.
        if (!keptSeal.isEmpty() && keptSeal != seal) {
            *why = QStringLiteral("冲突：服务器上的证书 %1 已以另一内容签发").arg(r.certificateNumber);
            return false;
        }
    }
    q.finish();
    // A default QVariant binds NULL, so a run sent without a seal is kept as not issued. The seal
    // is stored as received, while sealRecord() computes record_hash from this store's own rows.
    return writeRun(r, revision, exists, why)
           && exec(m_db, QStringLiteral("UPDATE runs SET content_hash = ? WHERE certificate = ?"),
                   {seal.isEmpty() ? QVariant() : QVariant(seal), r.certificateNumber}, why)
           && copyAudit(m_db, trail, why) && sealRecord(m_db, r.certificateNumber, why) && t.commit();
}

// Makes a new run that corrects an issued certificate. The amendment is taken by value because its
// number and approval are set here; it starts at revision 1 without a seal and has to be approved
// in its own right.
std::optional<Run> Store::putAmendment(Run amendment, const std::vector<AuditEntry>& corrections, const QString& who,
                                       QString* why)
{
    const QString original = amendment.amends;
    if (const std::optional<QString> refused = runLengthRefusal(amendment)) {
        *why = *refused;
        return std::nullopt;
    }
    Transaction t(m_db, m_dialect, why);
    bool exists = false;
    QString seal;
    if (!t.ok() || !runState(original, &exists, &seal, why))
        return std::nullopt;
    // The reverse of the check in unissuedRecord(): a run that is still open is corrected in place
    // and needs no amendment.
    if (!exists || seal.isEmpty()) {
        *why = exists ? QStringLiteral("证书 %1 尚未签发，无从修订").arg(original) : missingRun(original);
        return std::nullopt;
    }
    QSqlQuery q(m_db);
    // A certificate has at most one amendment made here, so corrections form a chain: a second one
    // amends the amendment and not the original again.
    if (!select(q, QStringLiteral("SELECT certificate FROM runs WHERE amends = ? ORDER BY certificate"), original, why))
        return std::nullopt;
    if (q.next()) {
        *why = QStringLiteral("证书 %1 已有修订 %2").arg(original, q.value(0).toString());
        return std::nullopt;
    }
    // The revisions of the original's number so far: the next is one more than the highest.
    const QString base = baseNumber(original);
    const QString prefix = base + QStringLiteral("/R");
    // Looks at all amendments and filters them in code. With B3-20250314-00042/R1 and /R2 in the
    // store the highest is 2, and the new number ends in /R3. The prefix includes "/R", so a
    // longer number such as B3-20250314-000421/R7 does not match.
    if (!q.exec(QStringLiteral("SELECT certificate FROM runs WHERE amends IS NOT NULL"))) {
        *why = failure(q.lastError());
        return std::nullopt;
    }
    int highest = 0;
    while (q.next()) {
        const QString number = q.value(0).toString();
        bool ok = false;
        // ok remains false for a number with another prefix or with something after /R that is no
        // integer, and such a row does not count.
        const int n = number.startsWith(prefix) ? number.mid(prefix.size()).toInt(&ok) : 0;
        if (ok)
            highest = std::max(highest, n);
    }
    q.finish();
    amendment.certificateNumber = prefix + QString::number(highest + 1);
    // The caller's run may still carry the approval of the certificate it was copied from, which
    // does not extend to the corrected content.
    amendment.approval = {};
    bool taken = false;
    // The search above sees only rows with amends set, so a run stored under this number without
    // it would be missed there and is caught here.
    if (!runExists(m_db, amendment.certificateNumber, &taken, why))
        return std::nullopt;
    if (taken) {
        *why = QStringLiteral("证书编号 %1 已有记录").arg(amendment.certificateNumber);
        return std::nullopt;
    }
    // Made only now, because the entry copies the new certificate number as its key.
    AuditEntry entry = runEntry(amendment, who);
    if (!writeRun(amendment, 1, false, why) || !appendRow(m_db, entry, QStringLiteral("amends"), {}, original, why))
        return std::nullopt;
    // Only field, old and new value are taken from each correction; person, bench and key come
    // from this entry, whatever the caller's rows say.
    for (const AuditEntry& c : corrections)
        if (!appendRow(m_db, entry, c.field, c.oldValue, c.newValue, why))
            return std::nullopt;
    // Both certificates get a row pointing at the other: "amends" under the new number, "amended"
    // under the original's.
    AuditEntry originalEntry = entry;
    originalEntry.key = original;
    // The original goes to the server again, with the row that says what amends it.
    if (!appendRow(m_db, entry, QStringLiteral("amendment"), {}, amendment.amendment, why)
        || !appendRow(m_db, originalEntry, QStringLiteral("amended"), {}, amendment.certificateNumber, why)
        || !raiseRevision(m_db, original, why))
        return std::nullopt;
    // Only record_hash is set. content_hash stays empty, and with it the amendment open to
    // changes, until approveRun().
    std::optional<Run> kept = readRun(m_db, amendment.certificateNumber, why);
    if (!kept
        || !exec(m_db, QStringLiteral("UPDATE runs SET record_hash = ? WHERE certificate = ?"),
                 {calrun::contentHash(*kept), kept->certificateNumber}, why)
        || !t.commit())
        return std::nullopt;
    return kept;
}

// Here *why may be left out: a local string takes its place, as the helpers write through the
// pointer without a test.
std::optional<Run> Store::loadRun(const QString& certificate, QString* why)
{
    QString dummy;
    if (!why)
        why = &dummy;
    // One read transaction: the run as one write left it, whatever another connection does.
    Transaction t(m_db, m_dialect, why, Transaction::Read);
    if (!t.ok())
        return std::nullopt;
    // Nothing is committed: the rollback in the destructor ends the read transaction, and there
    // are no changes to lose.
    return readRun(m_db, certificate, why);
}

std::vector<AuditEntry> Store::trail(const QString& entity, const QString& key, QString* why)
{
    return auditTrail(m_db, entity, key, why);
}

// Lists the amendments made directly to this certificate, not those further along the chain, each
// with whether it is issued. An empty list may also mean a failed query, which then has its reason
// in *why.
std::vector<Store::Amending> Store::amendmentsOf(const QString& certificate, QString* why)
{
    std::vector<Amending> all;
    QSqlQuery q(m_db);
    if (!select(q, QStringLiteral("SELECT certificate, content_hash FROM runs WHERE amends = ? ORDER BY certificate"),
                certificate, why))
        return all;
    while (q.next())
        all.push_back({q.value(0).toString(), !q.value(1).isNull() && !q.value(1).toString().isEmpty()});
    return all;
}

// Oldest in the forward queue first. A failed query gives an empty list, the same as a store
// without runs.
QStringList Store::certificates()
{
    QStringList all;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT certificate FROM runs ORDER BY queued, started, certificate"));
    while (q.next())
        all << q.value(0).toString();
    return all;
}

// The unfinished run with the latest start for this model and address. Empty text stands for none
// as well as for a failed query.
QString Store::lastUnfinished(const QString& model, int address)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT certificate FROM runs WHERE finished = 0 AND model = ? AND address = ? "
                             "ORDER BY started DESC LIMIT 1"));
    q.addBindValue(model);
    q.addBindValue(address);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

namespace {

// A run waits for a server while the server has not its latest revision and it is not set
// aside at that revision for it (or those set aside are asked for too).
const char* const kWaitingFrom = "FROM runs r LEFT JOIN deliveries d ON d.certificate = r.certificate AND d.server = ? "
                                 "WHERE r.revision > COALESCE(d.sent_revision, 0) "
                                 "AND (? = 1 OR d.problem_revision IS NULL OR d.problem_revision <> r.revision)";

} // namespace

// The two values follow the placeholders in kWaitingFrom: the server in the join, then the flag. A
// run at revision 3 with 2 sent is listed; set aside at 3 it is left out unless the flag is 1;
// changed to revision 4 it is listed again. As the server is matched in the join, a run without a
// delivery row counts as 0 sent.
std::vector<Store::Waiting> Store::waiting(const QString& server, bool withSetAside)
{
    std::vector<Waiting> all;
    QSqlQuery q(m_db);
    QString why;
    if (!query(q,
               QStringLiteral("SELECT r.certificate, r.revision %1 ORDER BY r.queued, r.started, r.certificate")
                   .arg(QLatin1String(kWaitingFrom)),
               {server, withSetAside ? 1 : 0}, &why))
        return all;
    while (q.next())
        all.push_back({q.value(0).toString(), q.value(1).toInt()});
    return all;
}

// Counts without the runs set aside, as the 0 for the flag says. Zero is also the answer when the
// query fails.
int Store::waitingCount(const QString& server)
{
    QSqlQuery q(m_db);
    QString why;
    if (!query(q, QStringLiteral("SELECT count(*) %1").arg(QLatin1String(kWaitingFrom)), {server, 0}, &why)
        || !q.next())
        return 0;
    return q.value(0).toInt();
}

// The revision given must be the one that was actually sent. If the run changed meanwhile, its own
// revision is higher and it goes on waiting.
bool Store::markSent(const QString& certificate, const QString& server, int revision, QString* why)
{
    // Keeps the higher number, so a confirmation that comes late cannot turn the count back: 5
    // kept and 4 reported leaves 5. A problem noted earlier for this server is cleared in either
    // case.
    return exec(m_db,
                QStringLiteral("INSERT INTO deliveries (certificate, server, sent_revision) VALUES (?, ?, ?) "
                               "ON CONFLICT (certificate, server) DO UPDATE SET "
                               "sent_revision = CASE WHEN excluded.sent_revision > deliveries.sent_revision "
                               "THEN excluded.sent_revision ELSE deliveries.sent_revision END, "
                               "problem = NULL, problem_revision = NULL"),
                {certificate, server, revision}, why);
}

// Notes why a server did not take this revision. The problem is bound to the revision, so the next
// change to the run lifts it without further action; sent_revision of an existing row is left as
// it was.
bool Store::setAside(const QString& certificate, const QString& server, int revision, const QString& reason,
                     QString* why)
{
    return exec(m_db,
                QStringLiteral("INSERT INTO deliveries (certificate, server, problem, problem_revision) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT (certificate, server) DO UPDATE SET "
                               "problem = excluded.problem, problem_revision = excluded.problem_revision"),
                {certificate, server, reason, revision}, why);
}

std::map<QString, Store::SetAside> Store::setAsideRuns()
{
    std::map<QString, SetAside> all;
    QSqlQuery q(m_db);
    // Only problems that still count: noted for the run's present revision, with that revision not
    // sent since.
    if (!q.exec(QStringLiteral("SELECT d.certificate, d.server, d.problem FROM deliveries d JOIN runs r "
                               "ON r.certificate = d.certificate WHERE d.problem_revision = r.revision "
                               "AND r.revision > d.sent_revision ORDER BY d.server")))
        return all;
    // emplace() keeps the first entry for a certificate, so a run set aside for several servers
    // appears once, under the server that sorts first.
    while (q.next())
        all.emplace(q.value(0).toString(), SetAside{q.value(1).toString(), q.value(2).toString()});
    return all;
}

// Gives delivery rows kept without a server's name to the server named here. The claims are drawn
// from those rows and so must be written before the last statement deletes them. Where the server
// already has a row for a bench or a certificate, DO NOTHING leaves that one standing.
bool Store::adoptUnnamedDeliveries(const QString& server, QString* why)
{
    Transaction t(m_db, m_dialect, why);
    // The names of the runs that server took were granted to this bench there.
    return t.ok()
           && exec(m_db,
                   QStringLiteral("INSERT INTO claims (server, bench, claimed) SELECT DISTINCT ?, r.bench, ? "
                                  "FROM deliveries d JOIN runs r ON r.certificate = d.certificate "
                                  "WHERE d.server = '' AND d.sent_revision > 0 ON CONFLICT (server, bench) DO NOTHING"),
                   {server, timeKey(QDateTime::currentDateTimeUtc())}, why)
           && exec(m_db,
                   QStringLiteral("INSERT INTO deliveries (certificate, server, sent_revision) "
                                  "SELECT certificate, ?, sent_revision FROM deliveries WHERE server = '' "
                                  "ON CONFLICT (certificate, server) DO NOTHING"),
                   {server}, why)
           && exec(m_db, QStringLiteral("DELETE FROM deliveries WHERE server = ''"), {}, why) && t.commit();
}

// Empty for an unknown run, an open run and a failed query alike; runState() is the one that tells
// these apart.
QString Store::contentHash(const QString& certificate)
{
    QSqlQuery q(m_db);
    QString why;
    if (!select(q, QStringLiteral("SELECT content_hash FROM runs WHERE certificate = ?"), certificate, &why)
        || !q.next() || q.value(0).isNull())
        return {};
    return q.value(0).toString();
}

// Present for open runs too, unlike contentHash(), since each write to a run renews it.
QString Store::recordHash(const QString& certificate)
{
    QSqlQuery q(m_db);
    QString why;
    if (!select(q, QStringLiteral("SELECT record_hash FROM runs WHERE certificate = ?"), certificate, &why)
        || !q.next())
        return {};
    return q.value(0).toString();
}

std::vector<Standard> Store::standards(bool withRetired, QString* why)
{
    std::vector<Standard> all;
    QSqlQuery q(m_db);
    if (!q.exec(withRetired ? QStringLiteral("SELECT record FROM standards ORDER BY id")
                            : QStringLiteral("SELECT record FROM standards WHERE retired = 0 ORDER BY id"))) {
        *why = failure(q.lastError());
        return all;
    }
    while (q.next()) {
        QString bad;
        // A record that cannot be read is left out and its reason dropped, so one bad entry does
        // not hide the rest of the register. standard() reports the same problem for a single id.
        if (std::optional<Standard> s =
                standardFromJson(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object(), &bad))
            all.push_back(*s);
    }
    return all;
}

std::optional<Standard> Store::standard(const QString& id, QString* why)
{
    QSqlQuery q(m_db);
    if (!select(q, QStringLiteral("SELECT record FROM standards WHERE id = ?"), id, why))
        return std::nullopt;
    if (!q.next()) {
        *why = QStringLiteral("标准器登记中没有 %1").arg(id);
        return std::nullopt;
    }
    // The parser's reason lands in *why and is then wrapped in a message that names the entry.
    std::optional<Standard> s = standardFromJson(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object(), why);
    if (!s)
        *why = QStringLiteral("标准器 %1 的登记无法读取：%2").arg(id, *why);
    return s;
}

// Adds a standard or replaces the one with the same id. The whole of it is stored as JSON; retired
// is kept in a column beside it so that standards() can filter in SQL without parsing.
bool Store::putStandard(const Standard& s, QString* why, const QString& who)
{
    if (s.id.trimmed().isEmpty()) {
        *why = QStringLiteral("标准器须有登记号");
        return false;
    }
    const QString record = QString::fromUtf8(QJsonDocument(standardJson(s)).toJson(QJsonDocument::Compact));
    Transaction t(m_db, m_dialect, why);
    QSqlQuery q(m_db);
    if (!t.ok() || !select(q, QStringLiteral("SELECT record FROM standards WHERE id = ?"), s.id, why))
        return false;
    // What the register had of it; an entry it cannot read stands for none.
    AuditFields before;
    if (q.next()) {
        QString bad;
        if (const std::optional<Standard> was =
                standardFromJson(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object(), &bad))
            before = standardFields(*was);
    }
    q.finish();
    AuditEntry entry;
    entry.bench = m_bench;
    // A standard has no technician to fall back on as a run has, so the login name stands in when
    // no person is given.
    entry.who = who.isEmpty() ? loginName() : who;
    entry.entity = kAuditStandard;
    entry.key = s.id;
    // The old fields were read in this same transaction, so the audit rows describe exactly the
    // entry that this statement replaces.
    return exec(m_db,
                QStringLiteral("INSERT INTO standards (id, record, retired, updated) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (id) DO UPDATE SET record = excluded.record, "
                               "retired = excluded.retired, updated = excluded.updated"),
                {s.id, record, s.retired ? 1 : 0, timeKey(QDateTime::currentDateTimeUtc())}, why)
           && appendChanges(m_db, entry, before, standardFields(s), why) && t.commit();
}

// Returns the identity kept in this store's meta table, making it on first use; later calls find
// it there. It belongs to the store and not to the bench's name, so it survives a renaming.
QString Store::benchId(QString* why)
{
    QString dummy;
    if (!why)
        why = &dummy;
    const auto read = [&]() -> QString {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'bench_id'"))) {
            *why = failure(q.lastError());
            return {};
        }
        return q.next() ? q.value(0).toString() : QString();
    };
    QString id = read();
    // An empty id with a reason is a failed read, and no new id may be made then. For the same
    // test the caller's *why has to be empty on entry.
    if (!id.isEmpty() || !why->isEmpty())
        return id;
    // Two connections may race for the first id: the one that lands is read back.
    if (!exec(m_db, QStringLiteral("INSERT INTO meta (key, value) VALUES ('bench_id', ?) ON CONFLICT (key) DO NOTHING"),
              {QUuid::createUuid().toString(QUuid::WithoutBraces)}, why))
        return {};
    // If another connection was first, DO NOTHING dropped the id made here. Reading again gives
    // both the same one, where returning the local id would give them two.
    id = read();
    if (id.isEmpty() && why->isEmpty())
        *why = QStringLiteral("结果存储中没有本台的标识");
    return id;
}

// Answers from this store's own claims without asking the server. A failed query reads as not
// held.
bool Store::holdsName(const QString& server, const QString& bench)
{
    QSqlQuery q(m_db);
    QString why;
    return query(q, QStringLiteral("SELECT 1 FROM claims WHERE server = ? AND bench = ?"), {server, bench}, &why)
           && q.next();
}

// Remembering a name twice is harmless: the first row stays, with its first time.
bool Store::keepHeldName(const QString& server, const QString& bench, QString* why)
{
    return exec(m_db,
                QStringLiteral("INSERT INTO claims (server, bench, claimed) VALUES (?, ?, ?) "
                               "ON CONFLICT (server, bench) DO NOTHING"),
                {server, bench, timeKey(QDateTime::currentDateTimeUtc())}, why);
}

// Inserts first and looks afterwards, so there is no gap between finding a name free and taking
// it. If the name is kept with id X, a bench with X gets Ours however often it asks, and one with
// Y gets Held.
Store::Claim Store::claimBench(const QString& bench, const QString& id, QString* why)
{
    if (!exec(m_db,
              QStringLiteral("INSERT INTO benches (bench, bench_id, claimed) VALUES (?, ?, ?) "
                             "ON CONFLICT (bench) DO NOTHING"),
              {bench, id, timeKey(QDateTime::currentDateTimeUtc())}, why))
        return Claim::Failed;
    QSqlQuery q(m_db);
    if (!select(q, QStringLiteral("SELECT bench_id FROM benches WHERE bench = ?"), bench, why) || !q.next())
        return Claim::Failed;
    if (q.value(0).toString() == id)
        return Claim::Ours;
    *why = QStringLiteral("测试台名称 %1 已被服务器上的另一台测试台使用：为免证书编号重复，本台以此名称的记录"
                          "不上传，也不以此名称开始新的记录。请在“结果存储”设置中为本台另取一个名称。")
               .arg(bench);
    return Claim::Held;
}

// Binds the values to the placeholders from left to right, so their number and order must match
// the SQL. Afterwards the query stands before its first row, and the caller has to call next().
bool query(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why)
{
    if (!q.prepare(sql)) {
        *why = failure(q.lastError());
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    return run(q, why);
}

bool execute(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* why)
{
    QSqlQuery q(db);
    return query(q, sql, values, why);
}

// Returns the id from the file, which the caller does not know beforehand, or nothing when either
// reading or storing failed.
std::optional<QString> putStandardFile(Store& store, const QString& path, QString* why, const QString& who)
{
    const std::optional<Standard> s = loadStandardFile(path, why);
    if (!s || !store.putStandard(*s, why, who))
        return std::nullopt;
    return s->id;
}

bool validBenchName(const QString& name, QString* why)
{
    QString dummy;
    if (!why)
        why = &dummy;
    // Letters of any script pass, so a Chinese name is allowed, while spaces and "/" are not. A
    // bench name can therefore never contain the "/R" that baseNumber() and putAmendment() look
    // for.
    const bool ok = !name.isEmpty() && name.size() <= 24 && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
    });
    if (!ok)
        *why = QStringLiteral("测试台名称须为 1 至 24 个字母、数字、“-”或“_”");
    return ok;
}

// Bench "B3", 14 March 2025 and count 42 give B3-20250314-00042. Five digits are the least and not
// the limit: 123456 is written out in full, so large counts do not repeat a number.
QString certificateNumber(const QString& bench, const QDate& date, qint64 count)
{
    return QStringLiteral("%1-%2-%3")
        .arg(bench, date.toString(QStringLiteral("yyyyMMdd")))
        .arg(count, 5, 10, QLatin1Char('0'));
}

// An empty result means the value may be kept. The limit itself is allowed: 64 characters pass
// where 64 is the maximum, and 65 are refused.
std::optional<QString> lengthRefusal(const QString& field, const QString& value, int maxChars)
{
    // Characters as a reader counts them: a Chinese name of 64 characters is 64, not 128.
    const qsizetype chars = value.toUcs4().size();
    if (chars <= maxChars)
        return std::nullopt;
    return QStringLiteral("%1过长：最多 %2 个字符，现有 %3 个").arg(field).arg(maxChars).arg(chars);
}

std::optional<QString> runLengthRefusal(const Run& r)
{
    // The values are references into r, so nothing is copied; the table must not outlive the run.
    const struct {
        const char* field;
        const QString& value;
        int max;
    } fields[] = {
        {"技术员", r.technician, kNameMaxChars},   {"序列号", r.serial, kNameMaxChars},
        {"资产编号", r.asset, kNameMaxChars},      {"客户", r.customer, kTextMaxChars},
        {"实验室名称", r.lab.name, kTextMaxChars}, {"实验室地址", r.lab.address, kTextMaxChars},
        {"批准人", r.approval.by, kNameMaxChars},  {"准许使用过期标准器的人", r.standard.overrideBy, kNameMaxChars},
    };
    // Stops at the first field that is too long, so a run with two of them names the second only
    // after the first was shortened.
    for (const auto& f : fields)
        if (std::optional<QString> refused = lengthRefusal(QString::fromUtf8(f.field), f.value, f.max))
            return refused;
    return std::nullopt;
}

// Ends the process at a chosen step of a write when the environment variable names that step, and
// does nothing otherwise. _Exit runs no destructors, so no ROLLBACK is sent and the database
// itself has to discard the open transaction, as after a crash. The variable is read once, at the
// first call.
void faultPoint(const char* point)
{
    static const QByteArray chosen = qgetenv("RX_STORE_FAULT");
    if (!chosen.isEmpty() && chosen == point)
        std::_Exit(86);
}

// Kept per thread, so it must be asked in the thread that ran the statement, and before that
// thread runs another. Empty after a success in run(), "?" after a failure for which the driver
// gave no code.
QString lastSqlState() { return QString::fromLatin1(t_lastSqlState); }

} // namespace rx::results
