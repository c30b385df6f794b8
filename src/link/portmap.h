#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace rx {

// Which device stands behind the port numbers Com1..Com4 of the settings dialog. By default
// Com N is COMn on Windows and /dev/ttyUSB{n-1} elsewhere; "--com N=DEVICE" maps any entry to
// any device (a pseudo-terminal, /dev/ttyS0, a by-id path).
class PortMap {
public:
    QString device(int port) const;
    void set(int port, const QString& device) { m_devices[port] = device; }

    // Reads "--com N=DEVICE" and "--demo" from the arguments (program name excluded). Anything
    // else is refused with a reason.
    struct Options {
        bool demo = false;
        QMap<int, QString> devices;
    };
    static bool parseArguments(const QStringList& args, Options* options, QString* why);

private:
    QMap<int, QString> m_devices;
};

} // namespace rx
