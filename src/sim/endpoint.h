#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace rx::sim {

// One side of the line: bytes in, bytes out, and the line's character format.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    virtual void send(const QByteArray& bytes) = 0;
    // Reads what has already arrived; whether there was anything.
    virtual bool drain() = 0;
    virtual int baud() const = 0;
    virtual int bitsPerCharacter() const = 0;

    std::function<void(const QByteArray&)> onBytes;
    std::function<void(const QString&)> onLost;
};

// The master side of a new pseudo-terminal, with the path of its slave side for the bench;
// null with a reason where the system has none.
std::unique_ptr<Endpoint> openPtyEndpoint(QObject* owner, QString* slavePath, QString* why);

// The device end of a new serial line inside the process, with the name the bench opens.
std::unique_ptr<Endpoint> openMemoryEndpoint(QObject* owner, QString* name);

// Whether virtual lines are served inside the process: always where there are no
// pseudo-terminals; elsewhere when RX_VIRTUAL_LINES is "in-process".
bool inProcessLines();

// The end of a new virtual line: a pseudo-terminal, or a line inside the process where
// inProcessLines(); the path or name the bench opens.
std::unique_ptr<Endpoint> openVirtualEndpoint(QObject* owner, QString* path, QString* why);

// Makes 'link' a symbolic link to 'target', replacing what is there in one step; with an empty
// target, removes the link. False with a reason where the system has no such links.
bool pointLink(const QString& link, const QString& target, QString* why);

// A real serial port at the given speed, 8 data bits, no parity, one stop bit.
std::unique_ptr<Endpoint> openSerialEndpoint(QObject* owner, const QString& device, int baud, QString* why);

} // namespace rx::sim
