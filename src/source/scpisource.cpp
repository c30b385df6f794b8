/*
 * Works through queued requests one at a time as a state machine stepped by incoming lines, the
 * timer and connection signals. next() takes the front request, sendCommand() writes to the device
 * and notes in m_await what must come back, and onLine() or onTimeout() picks the following step
 * from it. Unless cancel() or destruction drops it, a request ends in finish(), which calls its
 * completion and starts the next one. open() has to come first: a request made with no device
 * fails in its turn.
 */
#include "source/scpisource.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>

namespace rx::source {
namespace {

constexpr int kMostErrors = 10; // read from the queue after a refusal, at most

// An answer to SYST:ERR?: a number, a comma and the text ("-222,\"Data out of range\"").
std::optional<int> errorCode(const QString& line)
{
    // The number before the comma is enough: -222,"Data out of range" gives -222. A line without a
    // comma, such as a late "1" meant for *OPC?, gives nothing and is not taken for an error code.
    static const QRegularExpression form(QStringLiteral("^\\s*([+-]?\\d+)\\s*,"));
    const QRegularExpressionMatch m = form.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

} // namespace

ScpiSource::ScpiSource(const SourceProfile& profile, QObject* parent) : QObject(parent), m_profile(profile)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScpiSource::onTimeout);
}

ScpiSource::~ScpiSource()
{
    // Emptied first, so that the finish() close() may call finds no request and calls no
    // completion during destruction.
    m_queue.clear();
    close();
}

bool ScpiSource::open(const SourceAddress& address, QString* why)
{
    close();
    m_address = address;
    m_tcp = address.tcp;
    if (address.tcp) {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &ScpiSource::onConnected);
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_connected = false; });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            // Cleared before the error is passed on: finish() may start the next request at once,
            // and next() must see the connection as lost to wait for a new one.
            m_connected = false;
            onDeviceError(socket->errorString());
        });
        m_io = socket;
        connect(socket, &QIODevice::readyRead, this, &ScpiSource::onReadable);
        socket->connectToHost(address.host, address.port);
        return true;
    }
    auto* port = new QSerialPort(address.device, this);
    port->setBaudRate(address.baud);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // Opened before errorOccurred is connected, so a failure here is told through why alone and
    // not also through onDeviceError().
    if (!port->open(QIODevice::ReadWrite)) {
        *why = QStringLiteral("无法打开标准源的串口 %1：%2").arg(address.device, port->errorString());
        delete port;
        return false;
    }
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            onDeviceError(port->errorString());
    });
    connect(port, &QIODevice::readyRead, this, &ScpiSource::onReadable);
    m_io = port;
    m_connected = true;
    return true;
}

void ScpiSource::close()
{
    if (m_io) {
        // Cut off first, so that closing the device cannot call back into this object. Deleting it
        // then sets the QPointer m_io to null, which next() and write() test.
        m_io->disconnect(this);
        m_io->close();
        delete m_io;
    }
    m_connected = false;
    if (m_busy)
        finish(false, QStringLiteral("标准源已关闭"));
}

void ScpiSource::setPoint(const SourcePoint& point, const Ranges& ranges, Done done)
{
    Request r;
    // A refusal is not reported here but travels in the request, so completions keep the order in
    // which the requests were made.
    if (!pointCommands(m_profile, point, ranges, &r.commands, &r.refused))
        r.commands.clear();
    r.done = std::move(done);
    enqueue(std::move(r));
}

void ScpiSource::setOutput(bool on, Done done)
{
    Request r;
    QString command;
    if (outputCommand(m_profile, on, &command, &r.refused))
        r.commands << command;
    r.done = std::move(done);
    enqueue(std::move(r));
}

void ScpiSource::identify(std::function<void(bool ok, const QString& identityOrError)> done)
{
    Request r;
    r.query = QStringLiteral("*IDN?");
    r.done = std::move(done);
    enqueue(std::move(r));
}

void ScpiSource::cancel()
{
    m_queue.clear();
    m_timer.stop();
    m_busy = false;
    // With nothing awaited, onLine() ignores an answer still on its way, and next() throws away
    // what has arrived before it sends again.
    m_await = Await::Nothing;
}

void ScpiSource::enqueue(Request r)
{
    m_queue.push_back(std::move(r));
    next();
}

void ScpiSource::next()
{
    if (m_busy || m_queue.empty())
        return;
    m_busy = true;
    m_command = 0;
    m_errors.clear();
    m_silence.clear();
    // What came after the last request ended belongs to none.
    m_in.clear();
    if (m_io)
        m_io->readAll();
    // A request the profile cannot carry out still ends in its turn.
    if (const QString refused = m_queue.front().refused; !refused.isEmpty()) {
        finish(false, refused);
        return;
    }
    if (!m_io) {
        finish(false, QStringLiteral("标准源未打开"));
        return;
    }
    if (m_tcp && !m_connected) {
        // Not connected yet, or no longer: a source switched off and on again is found again.
        auto* socket = static_cast<QTcpSocket*>(m_io.data());
        // A connection still being made is left to go on; a socket at rest is connected anew.
        // Either way timeoutMs limits the wait.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->connectToHost(m_address.host, m_address.port);
        m_await = Await::Connect;
        arm(m_profile.timeoutMs);
        return;
    }
    sendCommand();
}

void ScpiSource::sendCommand()
{
    const Request& r = m_queue.front();
    if (!r.query.isEmpty()) {
        write(r.query);
        m_await = Await::Answer;
        arm(m_profile.timeoutMs);
        return;
    }
    if (m_command >= r.commands.size()) {
        finish(true, QString());
        return;
    }
    write(r.commands[m_command]);
    if (m_profile.confirm.opc) {
        write(QStringLiteral("*OPC?"));
        m_await = Await::Opc;
        arm(m_profile.timeoutMs);
    } else {
        // Here the timer running out is the normal course: with settleMs 200, onTimeout() sends
        // SYST:ERR? 200 ms after the command.
        m_await = Await::Settle;
        arm(m_profile.confirm.settleMs);
    }
}

void ScpiSource::askError(Await what)
{
    write(QStringLiteral("SYST:ERR?"));
    m_await = what;
    arm(m_profile.timeoutMs);
}

void ScpiSource::onReadable()
{
    if (!m_io)
        return;
    m_in += m_io->readAll();
    QPointer<ScpiSource> self(this);
    // The search starts afresh after each line, since onLine() may start another request and so
    // empty m_in. An unfinished line stays for the next call; "1\r\n" gives the line "1" and then
    // an empty one, which is skipped.
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_in.size(); ++i) {
            if (m_in[i] == '\n' || m_in[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const QString line = QString::fromUtf8(m_in.left(end)).trimmed();
        m_in.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        emit lineReceived(line);
        onLine(line);
        // A completion run from onLine() may have deleted this object, and m_in with it.
        if (!self)
            return;
    }
}

void ScpiSource::onLine(const QString& line)
{
    const QString command = m_busy && !m_queue.empty() && m_command < m_queue.front().commands.size()
                                ? m_queue.front().commands[m_command]
                                : QString();
    switch (m_await) {
    case Await::Opc:
        if (line == QLatin1String("1") || line == QLatin1String("+1"))
            askError(Await::Error);
        break;
    case Await::Error:
        if (const std::optional<int> code = errorCode(line)) {
            if (*code == 0) {
                ++m_command;
                sendCommand();
            } else {
                m_errors << line;
                askError(Await::Drain);
            }
        }
        break;
    case Await::Drain:
        if (const std::optional<int> code = errorCode(line)) {
            if (*code != 0)
                m_errors << line;
            // The list includes the error that started the drain. Answers of -222, -113 and 0 end
            // the request with the first two joined; a source that never answers 0 is stopped by
            // kMostErrors.
            if (*code == 0 || m_errors.size() >= kMostErrors)
                finish(false, QStringLiteral("标准源拒绝「%1」：%2").arg(command, m_errors.join(QStringLiteral("；"))));
            else
                askError(Await::Drain);
        }
        break;
    case Await::ErrorAfterSilence:
        if (const std::optional<int> code = errorCode(line))
            finish(false, *code == 0 ? m_silence : QStringLiteral("%1：%2").arg(m_silence, line));
        break;
    case Await::Answer: finish(true, line); break;
    case Await::Nothing:
    case Await::Connect:
    case Await::Settle: break;
    }
}

void ScpiSource::onTimeout()
{
    const Request* r = m_busy && !m_queue.empty() ? &m_queue.front() : nullptr;
    const QString asked = !r                               ? QString()
                          : !r->query.isEmpty()            ? r->query
                          : m_command < r->commands.size() ? r->commands[m_command]
                                                           : QString();
    switch (m_await) {
    case Await::Settle: askError(Await::Error); break;
    case Await::Connect:
        finish(false, QStringLiteral("%1 ms 内连不上标准源 %2").arg(m_profile.timeoutMs).arg(describe(m_address)));
        break;
    case Await::Opc:
    case Await::Error:
    case Await::Answer:
        m_silence = QStringLiteral("标准源在 %1 ms 内没有回答「%2」").arg(m_profile.timeoutMs).arg(asked);
        // Half a line received too late must not run together with the answer to SYST:ERR?.
        m_in.clear();
        askError(Await::ErrorAfterSilence);
        break;
    // The refusal is already known, so silence here ends the request with the errors read so far.
    case Await::Drain:
        finish(false, QStringLiteral("标准源拒绝「%1」：%2").arg(asked, m_errors.join(QStringLiteral("；"))));
        break;
    case Await::ErrorAfterSilence: finish(false, m_silence); break;
    case Await::Nothing: break;
    }
}

void ScpiSource::onConnected()
{
    m_connected = true;
    if (m_await == Await::Connect) {
        m_timer.stop();
        sendCommand();
    }
}

void ScpiSource::onDeviceError(const QString& reason)
{
    if (m_busy)
        finish(false, QStringLiteral("与标准源 %1 的连接出错：%2").arg(describe(m_address), reason));
}

void ScpiSource::finish(bool ok, const QString& text)
{
    m_timer.stop();
    m_await = Await::Nothing;
    if (m_queue.empty()) {
        m_busy = false;
        return;
    }
    // Taken off the queue, with m_busy cleared, before the completion runs, since that may itself
    // call setPoint() or cancel(). A request made there can start at once, and the next() below
    // then finds the source busy and returns.
    Request r = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = false;
    QPointer<ScpiSource> self(this);
    if (r.done)
        r.done(ok, text);
    if (self)
        next();
}

void ScpiSource::write(const QString& line)
{
    if (!m_io)
        return;
    m_io->write((line + m_profile.terminator).toUtf8());
    emit lineSent(line);
}

void ScpiSource::arm(int ms) { m_timer.start(std::max(0, ms)); }

} // namespace rx::source
