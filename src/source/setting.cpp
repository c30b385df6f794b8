/*
 * Turns the text form of a source's address into its parts and back, leaving the default port or
 * speed where the text gives none.
 */
#include "source/setting.h"

namespace rx::source {

bool parseSourceAddress(const QString& text, SourceAddress* address, QString* why)
{
    SourceAddress a;
    bool ok = false;
    if (text.startsWith(QLatin1String("tcp:"))) {
        a.tcp = true;
        const QString rest = text.mid(4);
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        a.host = colon < 0 ? rest : rest.left(colon);
        ok = !a.host.isEmpty();
        if (ok && colon >= 0) {
            const uint port = rest.mid(colon + 1).toUInt(&ok);
            // Checked on the full number, before the cut to 16 bits: 70000 would become 4464 and
            // pass for a valid port. A refused text leaves *address as it was.
            ok = ok && port >= 1 && port <= 65535;
            a.port = quint16(port);
        }
    } else {
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
        a.device = at < 0 ? text : text.left(at);
        ok = !a.device.isEmpty();
        if (ok && at >= 0) {
            a.baud = text.mid(at + 1).toInt(&ok);
            ok = ok && a.baud > 0;
        }
    }
    if (!ok) {
        *why = QStringLiteral("标准源地址取「tcp:主机[:端口]」或「串口设备[@波特率]」，不是「%1」").arg(text);
        return false;
    }
    *address = a;
    return true;
}

QString describe(const SourceAddress& a)
{
    return a.tcp ? QStringLiteral("%1:%2").arg(a.host).arg(a.port) : QStringLiteral("%1@%2").arg(a.device).arg(a.baud);
}

} // namespace rx::source
