/*
 * Translates between port numbers and device names: entries in m_devices override the platform's
 * default names, and add() numbers further devices from 5 up.
 */
#include "link/portmap.h"

#include <algorithm>

#include "platform/platform.h"

namespace rx {

QString PortMap::device(int port) const
{
    if (auto it = m_devices.find(port); it != m_devices.end())
        return it.value();
    return defaultSerialDevice(port);
}

int PortMap::numberOf(const QString& device) const
{
    // Asking through device() makes a default name count only while no entry overrides it.
    for (int n = 1; n <= 4; ++n)
        if (this->device(n) == device)
            return n;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        if (it.value() == device)
            return it.key();
    return 0;
}

int PortMap::add(const QString& device)
{
    if (const int n = numberOf(device))
        return n;
    // With no entry above 4 the new device gets 5; with a highest key of 6 it gets 7.
    const int n = std::max(4, m_devices.isEmpty() ? 0 : m_devices.lastKey()) + 1;
    m_devices[n] = device;
    return n;
}

bool PortMap::parseEntry(const QString& value, int* port, QString* device, QString* why)
{
    // Only the first '=' splits, so the device path may contain others.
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
