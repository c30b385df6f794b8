#include "link/portmap.h"

namespace rx {

QString PortMap::device(int port) const
{
    if (auto it = m_devices.find(port); it != m_devices.end())
        return it.value();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyUSB%1").arg(port - 1);
#endif
}

bool PortMap::parseArguments(const QStringList& args, Options* options, QString* why)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--demo")) {
            options->demo = true;
            continue;
        }
        QString value;
        if (a == QLatin1String("--com")) {
            if (i + 1 >= args.size()) {
                *why = QStringLiteral("--com needs N=DEVICE");
                return false;
            }
            value = args[++i];
        } else if (a.startsWith(QLatin1String("--com="))) {
            value = a.mid(6);
        } else {
            *why = QStringLiteral("unknown argument: %1").arg(a);
            return false;
        }
        const int eq = value.indexOf(QLatin1Char('='));
        bool ok = false;
        const int n = eq > 0 ? value.left(eq).toInt(&ok) : 0;
        const QString device = eq > 0 ? value.mid(eq + 1) : QString();
        if (!ok || n < 1 || n > 4 || device.isEmpty()) {
            *why = QStringLiteral("--com takes N=DEVICE with N from 1 to 4, not %1").arg(value);
            return false;
        }
        options->devices[n] = device;
    }
    return true;
}

} // namespace rx
