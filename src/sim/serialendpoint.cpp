/*
 * Serves the virtual line on a real serial port through QSerialPort. The port's signals drive it:
 * arriving bytes go through drain() to onBytes, and a lost device is told through onLost. The
 * factory hands out an endpoint only once its port is open.
 */
#include <QObject>
#include <QSerialPort>

#include "sim/endpoint.h"

namespace rx::sim {
namespace {

class SerialEndpoint final : public Endpoint {
public:
    // The port is a member and also a child of the owner, so the endpoint has to be destroyed
    // first.
    explicit SerialEndpoint(QObject* owner) : m_port(owner)
    {
        QObject::connect(&m_port, &QSerialPort::readyRead, owner, [this] { drain(); });
        QObject::connect(&m_port, &QSerialPort::errorOccurred, owner, [this](QSerialPort::SerialPortError e) {
            // Only a resource error, such as an unplugged adapter, counts as losing the port.
            if (e == QSerialPort::ResourceError && onLost)
                onLost(m_port.errorString());
        });
    }

    bool open(const QString& device, int baud, QString* why)
    {
        m_port.setPortName(device);
        m_port.setBaudRate(baud);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!m_port.open(QIODevice::ReadWrite)) {
            *why = QStringLiteral("%1: %2").arg(device, m_port.errorString());
            return false;
        }
        return true;
    }

    ~SerialEndpoint() override { m_port.close(); }

    void send(const QByteArray& bytes) override { m_port.write(bytes); }

    bool drain() override
    {
        const QByteArray got = m_port.readAll();
        if (!got.isEmpty() && onBytes)
            onBytes(got);
        return !got.isEmpty();
    }

    int baud() const override { return int(m_port.baudRate()); }
    // Follows from the 8N1 format set in open(): 1 start, 8 data and 1 stop bit.
    int bitsPerCharacter() const override { return 10; }

private:
    QSerialPort m_port;
};

} // namespace

std::unique_ptr<Endpoint> openSerialEndpoint(QObject* owner, const QString& device, int baud, QString* why)
{
    auto endpoint = std::make_unique<SerialEndpoint>(owner);
    if (!endpoint->open(device, baud, why))
        return nullptr;
    return endpoint;
}

} // namespace rx::sim
