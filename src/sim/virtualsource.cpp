/*
 * Serves one source model to a pseudo-terminal and to TCP clients. Both feed take(), which cuts
 * the bytes into lines, hands each to the model, applies the model to the virtual line and answers
 * through the transport the line came from. The model is shared, but each connection has its own
 * input buffer, so partial lines do not mix.
 */
#include "sim/virtualsource.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "sim/endpoint.h"
#include "sim/virtualline.h"

namespace rx::sim {
namespace {

constexpr qsizetype kLongestLine = 4096;

} // namespace

VirtualSource::VirtualSource(VirtualLine& line, QObject* parent) : QObject(parent), m_line(line) {}

VirtualSource::~VirtualSource() = default;

bool VirtualSource::openPty(QString* why)
{
    m_endpoint.reset();
    m_endpoint = openVirtualEndpoint(this, &m_path, why);
    if (!m_endpoint)
        return false;
    m_endpoint->onBytes = [this](const QByteArray& bytes) {
        take(m_ptyIn, bytes, [this](const QByteArray& reply) {
            if (m_endpoint)
                m_endpoint->send(reply);
        });
    };
    return true;
}

bool VirtualSource::listen(quint16 port, QString* why)
{
    delete m_server;
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        *why = m_server->errorString();
        return false;
    }
    m_server->setMaxPendingConnections(1);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            // Shared with the readyRead handler, so the buffer lives as long as that connection.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                // A delayed answer can come due after the socket is deleted; the QPointer is then
                // null and the answer is dropped.
                take(*buffer, socket->readAll(), [socket = QPointer<QTcpSocket>(socket)](const QByteArray& reply) {
                    if (socket)
                        socket->write(reply);
                });
            });
        }
    });
    return true;
}

quint16 VirtualSource::tcpPort() const { return m_server ? m_server->serverPort() : 0; }

void VirtualSource::take(QByteArray& buffer, const QByteArray& bytes,
                         const std::function<void(const QByteArray&)>& reply)
{
    buffer += bytes;
    const auto lineEnd = [&buffer] {
        const qsizetype lf = buffer.indexOf('\n');
        const qsizetype cr = buffer.indexOf('\r');
        return lf < 0 ? cr : cr < 0 ? lf : std::min(lf, cr);
    };
    for (qsizetype end; (end = lineEnd()) >= 0;) {
        QString line = QString::fromUtf8(buffer.left(end)).trimmed();
        buffer.remove(0, end + 1);
        // CRLF is cut at the CR, and the LF left over makes an empty line that ends up here.
        if (line.isEmpty())
            continue;
        emit lineReceived(line);
        if (m_silent)
            continue;
        const QStringList answers = m_model.handle(line);
        // Applied before the answers go out, so a client that has its answer finds the modules
        // already driven by the new values.
        m_model.applyTo(m_line);
        for (const QString& a : answers) {
            const QByteArray bytes = (a + m_model.terminator()).toUtf8();
            if (m_answerDelayMs > 0)
                QTimer::singleShot(m_answerDelayMs, this, [reply, bytes] { reply(bytes); });
            else
                reply(bytes);
        }
    }
    // What remains has no line end yet; a longer remainder is discarded whole.
    if (buffer.size() > kLongestLine)
        buffer.clear(); // no line: noise
}

} // namespace rx::sim
