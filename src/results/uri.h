#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace rx::results {

// A shared results server, as Qt SQL's PostgreSQL driver takes it: the fields of a libpq
// connection URI. The password is never part of it: libpq finds it in the user's password
// file (passwordFileName(), or the file PGPASSFILE names).
struct ServerTarget {
    QString host;  // a name, an address, or a socket directory (starts with '/'); empty: libpq's default
    int port = -1; // -1: libpq's default
    QString database;
    QString user;
    QList<QPair<QString, QString>> options; // other libpq keywords (sslmode, connect_timeout, ...)

    // Qt SQL's connect options: "key=value;key=value".
    QString connectOptions() const;
    // The URI again, in one canonical form; what the settings store keeps and the windows show.
    QString uri() const;

    bool operator==(const ServerTarget&) const = default;
};

// Reads "postgresql://user@host:5432/db" or "postgresql:///db?host=/run/postgresql&port=5432&user=bench"
// (also "postgres://"). A URI with a password is refused: the password belongs in the password file.
std::optional<ServerTarget> parseServerUri(const QString& text, QString* why);

} // namespace rx::results
