#pragma once
#include <QMap>
#include <QString>

namespace rx {

// Which device stands behind the port numbers Com1..Com4 of the settings dialog. By default
// Com N is COMn on Windows and /dev/ttyUSB{n-1} elsewhere; "--com N=DEVICE" maps any entry to
// any device (a pseudo-terminal, /dev/ttyS0, a by-id path).
class PortMap {
public:
    QString device(int port) const;
    void set(int port, const QString& device) { m_devices[port] = device; }

    // The port number whose device this is, among Com1..Com4 and the ports added; 0 for none.
    int numberOf(const QString& device) const;
    // The number of a device: the one it has, or else the next above Com4 and the ports added,
    // which it now has (a port the system lists beside Com1..Com4).
    int add(const QString& device);

    // The value of "--com N=DEVICE": N from 1 to 4 and a device; false with a reason.
    static bool parseEntry(const QString& value, int* port, QString* device, QString* why);

private:
    QMap<int, QString> m_devices;
};

} // namespace rx
