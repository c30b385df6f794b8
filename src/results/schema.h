#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace rx::results {

enum class Dialect { Sqlite, Postgres };

// The version of the schema this program writes. A store of an older version is brought up to
// it, one migration after another; a newer one is refused and left as it is.
constexpr int kSchemaVersion = 7;

// The statements that take a store from version - 1 to version (1 makes the first tables).
QStringList migration(int version);

// The store's schema version: PRAGMA user_version on SQLite, the schema_version table on the
// server; 0 for a store with no tables yet. -1 when it cannot be read.
int schemaVersion(QSqlDatabase& db, Dialect dialect, QString* why);

// Brings the store to kSchemaVersion in one transaction, or refuses a newer one without
// writing a byte. A server is locked for the migration, so two benches do not both migrate it.
bool migrate(QSqlDatabase& db, Dialect dialect, QString* why);

} // namespace rx::results
