// The virtual line's end of a serial line inside the process (see platform/memoryport.h):
// what stands in for a pseudo-terminal where the system has none, or where asked for.
#include <QObject>

#include "platform/memoryport.h"
#include "sim/endpoint.h"

namespace rx::sim {
namespace {

class MemoryEndpoint final : public Endpoint {
public:
    MemoryEndpoint(std::unique_ptr<MemoryPort> port, QObject* owner) : m_port(std::move(port))
    {
        // A child, so that it moves with its owner to the line's thread (and its wake-ups go
        // there); the endpoint, which the owner destroys first, still deletes it.
        m_port->setParent(owner);
        QObject::connect(m_port.get(), &QIODevice::readyRead, owner, [this] { drain(); });
    }

    void send(const QByteArray& bytes) override { m_port->write(bytes); }

    bool drain() override
    {
        const QByteArray got = m_port->readAll();
        if (!got.isEmpty() && onBytes)
            onBytes(got);
        return !got.isEmpty();
    }

    int baud() const override { return m_port->baud(); }
    int bitsPerCharacter() const override { return m_port->bitsPerCharacter(); }

private:
    std::unique_ptr<MemoryPort> m_port;
};

} // namespace

std::unique_ptr<Endpoint> openMemoryEndpoint(QObject* owner, QString* name)
{
    return std::make_unique<MemoryEndpoint>(MemoryPort::serve(name), owner);
}

bool inProcessLines()
{
#ifdef Q_OS_UNIX
    return qEnvironmentVariable("RX_VIRTUAL_LINES") == QLatin1String("in-process");
#else
    return true;
#endif
}

std::unique_ptr<Endpoint> openVirtualEndpoint(QObject* owner, QString* path, QString* why)
{
    if (inProcessLines())
        return openMemoryEndpoint(owner, path);
    return openPtyEndpoint(owner, path, why);
}

} // namespace rx::sim
