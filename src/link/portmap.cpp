#include "link/portmap.h"

#include "platform/platform.h"

namespace rx {

QString PortMap::device(int port) const
{
    if (auto it = m_devices.find(port); it != m_devices.end())
        return it.value();
    return defaultSerialDevice(port);
}

bool PortMap::parseEntry(const QString& value, int* port, QString* device, QString* why)
{
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    bool ok = false;
    const int n = eq > 0 ? value.left(eq).toInt(&ok) : 0;
    const QString path = eq > 0 ? value.mid(eq + 1) : QString();
    if (!ok || n < 1 || n > 4 || path.isEmpty()) {
        *why = QStringLiteral("--com takes N=DEVICE with N from 1 to 4, not %1").arg(value);
        return false;
    }
    *port = n;
    *device = path;
    return true;
}

} // namespace rx
