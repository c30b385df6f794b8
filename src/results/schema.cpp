#include "results/schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace rx::results {

QStringList migration(int version)
{
    switch (version) {
    case 1:
        // The record of a run: the run, its points, each point's measurements (as found, as
        // left) with their readings, and the calibrations sent. Every row carries its bench.
        // DOUBLE PRECISION is an 8-byte float on both engines.
        return {
            QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)"),
            QStringLiteral("CREATE TABLE runs (certificate TEXT PRIMARY KEY, kind TEXT, bench TEXT NOT NULL, "
                           "bench_version TEXT, started TEXT, ended TEXT, technician TEXT, model TEXT, "
                           "test_window TEXT, address INTEGER, baud INTEGER, voltage_range DOUBLE PRECISION, "
                           "current_range DOUBLE PRECISION, source_identity TEXT, "
                           "source_accuracy_reading DOUBLE PRECISION, source_accuracy_range DOUBLE PRECISION, "
                           "source_due TEXT, source_overdue INTEGER, plan_name TEXT, plan_version TEXT, "
                           "decision_rule TEXT, overall TEXT, finished INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral(
                "CREATE TABLE points (certificate TEXT NOT NULL REFERENCES runs(certificate) ON DELETE CASCADE, "
                "bench TEXT NOT NULL, idx INTEGER NOT NULL, point_id TEXT, instruction TEXT, verdict TEXT, "
                "PRIMARY KEY (certificate, idx))"),
            QStringLiteral(
                "CREATE TABLE measurements (certificate TEXT NOT NULL REFERENCES runs(certificate) ON DELETE CASCADE, "
                "bench TEXT NOT NULL, point_idx INTEGER NOT NULL, phase TEXT NOT NULL, taken TEXT, "
                "polls INTEGER, settled INTEGER, PRIMARY KEY (certificate, point_idx, phase))"),
            QStringLiteral(
                "CREATE TABLE readings (certificate TEXT NOT NULL REFERENCES runs(certificate) ON DELETE CASCADE, "
                "bench TEXT NOT NULL, point_idx INTEGER NOT NULL, phase TEXT NOT NULL, idx INTEGER NOT NULL, "
                "name TEXT, unit TEXT, expected DOUBLE PRECISION, value DOUBLE PRECISION, shown TEXT, "
                "band DOUBLE PRECISION, deviation DOUBLE PRECISION, uncertainty DOUBLE PRECISION, verdict TEXT, "
                "PRIMARY KEY (certificate, point_idx, phase, idx))"),
            QStringLiteral(
                "CREATE TABLE calibrations (certificate TEXT NOT NULL REFERENCES runs(certificate) ON DELETE CASCADE, "
                "bench TEXT NOT NULL, idx INTEGER NOT NULL, point_id TEXT, command TEXT, frame TEXT, reply TEXT, "
                "reply_count INTEGER, sent TEXT, PRIMARY KEY (certificate, idx))"),
        };
    case 2:
        // Forwarding to a shared server: each write to a run raises its revision; the revision
        // the server has is kept beside it, so a run waits while the two differ. Bench names
        // are claimed on the server by the bench's own id, so no two benches number alike.
        // Runs go out in the order they were begun (queued). The history lists runs by time.
        return {
            QStringLiteral("ALTER TABLE runs ADD COLUMN revision INTEGER NOT NULL DEFAULT 1"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN sent_revision INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN queued INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("CREATE TABLE benches (bench TEXT PRIMARY KEY, bench_id TEXT NOT NULL, claimed TEXT)"),
            QStringLiteral("CREATE INDEX runs_started ON runs (started)"),
        };
    case 3:
        // Why an unfinished run ended; why a reading failed beyond its band.
        return {
            QStringLiteral("ALTER TABLE runs ADD COLUMN stop_reason TEXT"),
            QStringLiteral("ALTER TABLE readings ADD COLUMN note TEXT"),
        };
    case 4:
        // The standards register; what a run was made against (the register's entry as it stood),
        // who let an overdue standard be used and why; the verdicts before and after adjustment;
        // the plan the run went by. Each reading's deviation in its unit, its samples, its
        // uncertainty budget (JSON) and the rule it was judged by.
        return {
            QStringLiteral("CREATE TABLE standards (id TEXT PRIMARY KEY, record TEXT NOT NULL, "
                           "retired INTEGER NOT NULL DEFAULT 0, updated TEXT)"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN standard TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN override_reason TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN override_by TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN as_found_verdict TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN as_left_verdict TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN plan TEXT"),
            QStringLiteral("ALTER TABLE readings ADD COLUMN deviation_unit DOUBLE PRECISION"),
            QStringLiteral("ALTER TABLE readings ADD COLUMN samples TEXT"),
            QStringLiteral("ALTER TABLE readings ADD COLUMN budget TEXT"),
            QStringLiteral("ALTER TABLE readings ADD COLUMN rule TEXT"),
        };
    case 5:
        // What a certificate is of and by: the module's serial and asset numbers, the customer,
        // the laboratory, the conditions; its approval, and, for an amendment, what it replaces
        // and why; the hash of its content as issued. The module register with each module's
        // interval, the intervals per model, and the audit trail of every change.
        return {
            QStringLiteral("ALTER TABLE runs ADD COLUMN serial TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN asset TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN customer TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN lab_name TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN lab_address TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN temperature DOUBLE PRECISION"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN humidity DOUBLE PRECISION"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN approved_by TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN approved_at TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN amends TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN amendment TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN content_hash TEXT"),
            QStringLiteral("CREATE INDEX runs_serial ON runs (serial)"),
            QStringLiteral("CREATE TABLE modules (serial TEXT PRIMARY KEY, model TEXT, asset TEXT, "
                           "interval_days INTEGER, updated TEXT)"),
            QStringLiteral("CREATE TABLE model_intervals (model TEXT PRIMARY KEY, interval_days INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE audit (id TEXT PRIMARY KEY, at TEXT NOT NULL, bench TEXT, who TEXT, "
                           "entity TEXT NOT NULL, entity_key TEXT NOT NULL, field TEXT, old_value TEXT, "
                           "new_value TEXT)"),
            QStringLiteral("CREATE INDEX audit_entity ON audit (entity, entity_key, at)"),
        };
    case 6:
        // The seal of every record as the program last wrote it, issued or not: a draft or an
        // unfinished run changed outside the program is found out when it is made again.
        return {QStringLiteral("ALTER TABLE runs ADD COLUMN record_hash TEXT")};
    case 7:
        // Which server has which revision of each run, and why a server refused one (the run
        // set aside at that revision); the revisions sent before are kept under no server's
        // name until a server takes them as its own. The names this bench holds on a server.
        return {
            QStringLiteral("CREATE TABLE deliveries (certificate TEXT NOT NULL REFERENCES runs(certificate) "
                           "ON DELETE CASCADE, server TEXT NOT NULL, sent_revision INTEGER NOT NULL DEFAULT 0, "
                           "problem TEXT, problem_revision INTEGER, PRIMARY KEY (certificate, server))"),
            QStringLiteral("INSERT INTO deliveries (certificate, server, sent_revision) "
                           "SELECT certificate, '', sent_revision FROM runs WHERE sent_revision > 0"),
            QStringLiteral("CREATE TABLE claims (server TEXT NOT NULL, bench TEXT NOT NULL, claimed TEXT, "
                           "PRIMARY KEY (server, bench))"),
        };
    default: return {};
    }
}

namespace {

bool exec(QSqlDatabase& db, const QString& sql, QString* why)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *why = QStringLiteral("%1\n(%2)").arg(q.lastError().text(), sql);
    return false;
}

} // namespace

int schemaVersion(QSqlDatabase& db, Dialect dialect, QString* why)
{
    QSqlQuery q(db);
    if (dialect == Dialect::Sqlite) {
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
            *why = q.lastError().text();
            return -1;
        }
        return q.value(0).toInt();
    }
    // Read from the catalog's rows with the statement's own snapshot: a table another bench's
    // migration has just made is seen here once its transaction committed.
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                               "ON n.oid = c.relnamespace WHERE c.relname = 'schema_version' "
                               "AND n.nspname = current_schema())"))
        || !q.next()) {
        *why = q.lastError().text();
        return -1;
    }
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next()) {
        *why = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

bool migrate(QSqlDatabase& db, Dialect dialect, QString* why)
{
    int version = schemaVersion(db, dialect, why);
    if (version < 0)
        return false;
    auto refuseNewer = [&] {
        *why = QStringLiteral("结果存储的版本为 %1，本程序只认识到版本 %2：它由更新的程序建立。"
                              "为保护其中的记录，本程序不向它写入任何内容；请升级本程序。")
                   .arg(version)
                   .arg(kSchemaVersion);
        return false;
    };
    if (version > kSchemaVersion)
        return refuseNewer();
    if (version == kSchemaVersion)
        return true;

    // SQLite: IMMEDIATE takes the write lock at once, so no other writer comes between the
    // version read and the migration. The server: an advisory lock held to the commit.
    if (dialect == Dialect::Sqlite) {
        if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), why))
            return false;
    } else if (!db.transaction() || !exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(727401)"), why)) {
        if (why->isEmpty())
            *why = db.lastError().text();
        return false;
    }
    auto rollback = [&] {
        if (dialect == Dialect::Sqlite)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        else
            db.rollback();
        return false;
    };
    // Another bench may have migrated it while this one waited for the lock.
    version = schemaVersion(db, dialect, why);
    if (version < 0)
        return rollback();
    if (version > kSchemaVersion) {
        rollback();
        return refuseNewer();
    }
    if (dialect == Dialect::Postgres && version == 0
        && !exec(db, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"), why))
        return rollback();
    for (int v = version + 1; v <= kSchemaVersion; ++v) {
        for (const QString& sql : migration(v))
            if (!exec(db, sql, why))
                return rollback();
    }
    const QString mark = dialect == Dialect::Sqlite
                             ? QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)
                             : QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(kSchemaVersion);
    if (!exec(db, mark, why))
        return rollback();
    if (dialect == Dialect::Sqlite)
        return exec(db, QStringLiteral("COMMIT"), why) || rollback();
    if (!db.commit()) {
        *why = db.lastError().text();
        return rollback();
    }
    return true;
}

} // namespace rx::results
