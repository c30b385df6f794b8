/*
 * Turns libpq connection URIs into ServerTarget values and back. Parsing isolates the authority by
 * hand, lifts out an encoded socket directory, lets QUrl read the rest and then applies the query
 * items, which override what the authority and path gave. Each query item is tried first as a
 * field of the target, then checked as an extra option. A password is refused in either place with
 * the same message. Writing goes the other way, from fields and options to one URI text.
 */
#include "results/uri.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "platform/platform.h"

namespace rx::results {

namespace {

QString passwordRefusal()
{
    return QStringLiteral("服务器地址中不能写密码：请把密码写入 %1，由 libpq 读取").arg(passwordFileName());
}

// The libpq keywords that have a field of their own in Qt SQL's connection.
bool setField(ServerTarget& t, const QString& key, const QString& value, QString* why)
{
    // Both keywords land in the same field, so when a URI gives both, the later one wins.
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
        t.host = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        // Text that is no integer and numbers outside 1 to 65535 fail alike, and t.port keeps its
        // earlier value.
        if (!ok || port < 1 || port > 65535) {
            *why = QStringLiteral("端口 \"%1\" 无效").arg(value);
            return false;
        }
        t.port = port;
    } else if (key == QLatin1String("dbname")) {
        t.database = value;
    } else if (key == QLatin1String("user")) {
        t.user = value;
    } else {
        return false;
    }
    return true;
}

// The libpq keywords a URI may give beside those above: how to connect and how to check the
// server, none that names a password or reads other settings (service, a password file).
const QStringList& knownOptions()
{
    static const QStringList known = {
        QStringLiteral("application_name"),
        QStringLiteral("fallback_application_name"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("client_encoding"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
        QStringLiteral("sslmode"),
        QStringLiteral("sslcompression"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"),
        QStringLiteral("sslcrldir"),
        QStringLiteral("sslsni"),
        QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("ssl_max_protocol_version"),
        QStringLiteral("channel_binding"),
        QStringLiteral("requirepeer"),
        QStringLiteral("gssencmode"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("gsslib"),
        QStringLiteral("target_session_attrs"),
    };
    return known;
}

// Qt SQL hands the options to libpq as they stand, "key=value" after "key=value": a value
// holding a space, a quote, '=', ';' or a backslash could add a keyword of its own.
std::optional<QString> optionRefusal(const QString& key, const QString& value)
{
    if (!knownOptions().contains(key))
        return QStringLiteral("连接参数 \"%1\" 不在可用之列（可用：%2）")
            .arg(key, knownOptions().join(QStringLiteral("、")));
    // An empty value is refused too: none_of alone would accept it, having no character to object
    // to.
    const bool plain = !value.isEmpty() && std::none_of(value.begin(), value.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('=')
               || c == QLatin1Char(';') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
    if (!plain)
        return QStringLiteral("连接参数 %1 的值须非空，且不含空白、引号、“=”、“;”或“\\”").arg(key);
    if (key == QLatin1String("connect_timeout")) {
        bool ok = false;
        const int seconds = value.toInt(&ok);
        // Zero and negative numbers are refused along with text, so "5" passes while "0" and "5s"
        // do not.
        if (!ok || seconds < 1)
            return QStringLiteral("连接参数 connect_timeout 须为正整数秒");
    }
    return std::nullopt;
}

} // namespace

// Joins without quoting or checking, so it relies on the options having passed optionRefusal. No
// options give an empty string.
QString ServerTarget::connectOptions() const
{
    QStringList parts;
    for (const auto& [key, value] : options)
        parts << key + QLatin1Char('=') + value;
    return parts.join(QLatin1Char(';'));
}

QString ServerTarget::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    QUrlQuery query;
    // A socket directory cannot stand where a host name stands: it goes into the query.
    const bool socket = host.startsWith(QLatin1Char('/'));
    // A port of -1 is left out in both branches, so that parsing the text again gives -1 and not a
    // fixed number.
    if (!socket) {
        url.setHost(host);
        url.setUserName(user);
        if (port > 0)
            url.setPort(port);
    } else {
        query.addQueryItem(QStringLiteral("host"), host);
        if (port > 0)
            query.addQueryItem(QStringLiteral("port"), QString::number(port));
        if (!user.isEmpty())
            query.addQueryItem(QStringLiteral("user"), user);
    }
    url.setPath(QLatin1Char('/') + database);
    // The options keep their list order, which matters because ServerTarget's equality compares
    // the lists in order.
    for (const auto& [key, value] : options)
        query.addQueryItem(key, value);
    url.setQuery(query);
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl leaves out an empty authority; libpq needs the "//" before the path.
    if (url.host().isEmpty() && !text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}

// On failure the result is nullopt and why holds the first reason found; on success why is left as
// it was.
std::optional<ServerTarget> parseServerUri(const QString& text, QString* why)
{
    QString dummy;
    if (!why)
        why = &dummy;
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1String("postgresql://")) && !trimmed.startsWith(QLatin1String("postgres://"))) {
        *why = QStringLiteral("服务器地址须以 postgresql:// 开头");
        return std::nullopt;
    }
    const int authorityStart = trimmed.indexOf(QLatin1String("//")) + 2;
    const int authorityEnd = [&] {
        const int slash = trimmed.indexOf(QLatin1Char('/'), authorityStart);
        const int question = trimmed.indexOf(QLatin1Char('?'), authorityStart);
        int end = int(trimmed.size());
        if (slash >= 0)
            end = std::min(end, slash);
        if (question >= 0)
            end = std::min(end, question);
        return end;
    }();
    // libpq's list form, such as "a:5432,b:5432", is caught before QUrl sees it, so the user gets
    // this reason and not a general parse error.
    if (trimmed.mid(authorityStart, authorityEnd - authorityStart).contains(QLatin1Char(','))) {
        *why = QStringLiteral("只支持一个服务器主机");
        return std::nullopt;
    }
    // A socket directory may stand percent-encoded in the host's place
    // ("postgresql://bench@%2Frun%2Fpostgresql:5433/db"), which is no host name to QUrl: it is
    // taken out before QUrl reads the rest.
    QString readable = trimmed;
    QString socketDir;
    {
        const QString authority = trimmed.mid(authorityStart, authorityEnd - authorityStart);
        // Without an '@' this is -1, and at + 1 then takes the whole authority as host and port.
        const int at = int(authority.lastIndexOf(QLatin1Char('@')));
        const QString hostPort = authority.mid(at + 1);
        if (hostPort.startsWith(QLatin1String("%2F"), Qt::CaseInsensitive)) {
            const int colon = int(hostPort.indexOf(QLatin1Char(':')));
            socketDir = QUrl::fromPercentEncoding(hostPort.left(colon < 0 ? hostPort.size() : colon).toUtf8());
            readable = trimmed.left(authorityStart + at + 1)
                       + (colon < 0 ? QString() : QStringLiteral("localhost") + hostPort.mid(colon))
                       + trimmed.mid(authorityEnd);
        }
    }
    const QUrl url(readable, QUrl::StrictMode);
    if (!url.isValid()) {
        *why = QStringLiteral("服务器地址无效：%1").arg(url.errorString());
        return std::nullopt;
    }
    ServerTarget t;
    if (!url.password().isEmpty()) {
        *why = passwordRefusal();
        return std::nullopt;
    }
    t.user = url.userName(QUrl::FullyDecoded);
    t.host = socketDir.isEmpty() ? url.host(QUrl::FullyDecoded) : socketDir;
    t.port = url.port(-1);
    QString path = url.path(QUrl::FullyDecoded);
    // Only the separating slash goes: "/db" names the database "db".
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    t.database = path;
    const QUrlQuery query(url);
    // Runs after the authority and path are stored, so a "host", "port", "user" or "dbname" item
    // replaces the value from there.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("password")) {
            *why = passwordRefusal();
            return std::nullopt;
        }
        // Fresh for each item, since an empty fieldWhy is what sends the key on to the option
        // check.
        QString fieldWhy;
        if (setField(t, key, value, &fieldWhy))
            continue;
        if (!fieldWhy.isEmpty()) {
            *why = fieldWhy;
            return std::nullopt;
        }
        if (const std::optional<QString> refused = optionRefusal(key, value)) {
            *why = *refused;
            return std::nullopt;
        }
        t.options.append({key, value});
    }
    // Checked only after the query, because the name may come from "dbname" instead of the path.
    if (t.database.isEmpty()) {
        *why = QStringLiteral("服务器地址中缺少数据库名");
        return std::nullopt;
    }
    return t;
}

} // namespace rx::results
