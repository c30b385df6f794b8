/*
 * Drives a standard source over TCP, a serial port or an in-process port as a state machine fed by
 * the event loop. Each call builds a list of commands and queues it; next() starts the front
 * request, sendCommand() writes one command at a time, and m_await says how the following line or
 * timeout is to be read. A request that is not cancelled ends in finish(), which pops it, calls
 * its completion and starts the next. One timer serves connecting, settling and answers alike, so
 * there is only one wait at a time.
 */
#include "source/scpisource.h"

#include <QSerialPort>
#include <QTcpSocket>

#include "platform/memoryport.h"

namespace rx::source {
namespace {

constexpr int kMostErrors = 10; // read from the queue after a refusal, at most

// None leaves the switch and shares the last return with a value outside the enum, so a framing
// comes back in either case.
QSerialPort::Parity parityOf(SerialFormat::Parity p)
{
    switch (p) {
    case SerialFormat::Parity::None: break;
    case SerialFormat::Parity::Even: return QSerialPort::EvenParity;
    case SerialFormat::Parity::Odd: return QSerialPort::OddParity;
    case SerialFormat::Parity::Mark: return QSerialPort::MarkParity;
    case SerialFormat::Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl flowOf(SerialFormat::Flow f)
{
    switch (f) {
    case SerialFormat::Flow::None: break;
    case SerialFormat::Flow::RtsCts: return QSerialPort::HardwareControl;
    case SerialFormat::Flow::XonXoff: return QSerialPort::SoftwareControl;
    }
    return QSerialPort::NoFlowControl;
}

} // namespace

ScpiSource::ScpiSource(const SourceProfile& profile, QObject* parent) : QObject(parent), m_profile(profile)
{
    // arm() starts each wait anew; a repeating timer would report the same silence more than once.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScpiSource::onTimeout);
}

ScpiSource::~ScpiSource()
{
    // Emptied first, so that finish(), if close() calls it, finds no request and runs no
    // completion while the object is being destroyed.
    m_queue.clear();
    close();
}

bool ScpiSource::open(const SourceAddress& address, QString* why)
{
    // A request under way on the former port fails here. finish() then goes on to next(), and
    // since m_io is null by then, queued requests that have something to send fail as well.
    close();
    m_address = address;
    m_tcp = address.tcp;
    if (address.tcp) {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &ScpiSource::onConnected);
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_connected = false; });
        // The flag falls before onDeviceError(), because finish() may start the next request at
        // once and next() decides by m_connected whether to connect again.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            m_connected = false;
            onDeviceError(socket->errorString());
        });
        m_io = socket;
        connect(socket, &QIODevice::readyRead, this, &ScpiSource::onReadable);
        // True means only that the attempt has begun; a request made before the connection stands
        // waits in Await::Connect.
        socket->connectToHost(address.host, address.port);
        return true;
    }
    if (MemoryPort::isName(address.device)) {
        // A virtual source served inside the process where there are no pseudo-terminals.
        std::unique_ptr<MemoryPort> line = MemoryPort::attach(address.device, why);
        if (!line) {
            *why = QStringLiteral("无法打开标准源的串口 %1：%2").arg(address.device, *why);
            return false;
        }
        // Ownership passes from the unique_ptr to this object as QObject parent, and close()
        // deletes the port earlier if it is called.
        MemoryPort* port = line.release();
        port->setParent(this);
        connect(port, &MemoryPort::hungUp, this, [this] { onDeviceError(QStringLiteral("设备已断开")); });
        connect(port, &QIODevice::readyRead, this, &ScpiSource::onReadable);
        m_io = port;
        m_connected = true;
        return true;
    }
    auto* port = new QSerialPort(address.device, this);
    const SerialFormat& f = m_profile.serial;
    port->setBaudRate(address.baud);
    // The enumerators of DataBits have the number of bits as their value, so 8 becomes Data8.
    port->setDataBits(QSerialPort::DataBits(f.dataBits));
    port->setParity(parityOf(f.parity));
    port->setStopBits(f.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port->setFlowControl(flowOf(f.flow));
    if (!port->open(QIODevice::ReadWrite)) {
        *why = QStringLiteral("无法打开标准源的串口 %1：%2").arg(address.device, port->errorString());
        delete port;
        return false;
    }
    // Connected only after open() has succeeded, so a port that cannot be opened is reported
    // through why alone and not through onDeviceError() too.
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
        // Cut off before closing, so that nothing the device signals while it closes comes back
        // into the handlers here.
        m_io->disconnect(this);
        m_io->close();
        delete m_io;
    }
    m_connected = false;
    if (m_busy) {
        finish(false, QStringLiteral("标准源已关闭"));
    } else {
        m_timer.stop();
        m_await = Await::Nothing;
    }
}

void ScpiSource::begin(Begun done)
{
    m_wiring.reset(); // the init sequence may well reset the source
    Request r;
    r.commands = beginCommands(m_profile);
    r.done = std::move(done);
    enqueue(std::move(r));
}

void ScpiSource::identify(Begun done)
{
    Request r;
    r.commands = {identityCommand(m_profile)};
    r.done = std::move(done);
    enqueue(std::move(r));
}

void ScpiSource::setPoint(const SourcePoint& point, const Ranges& ranges, Done done)
{
    Request r;
    if (pointCommands(m_profile, point, ranges, &r.commands, &r.refused)) {
        // m_wiring is the wiring of a point that succeeded, and finish() forgets it on failure, so
        // a point asked for after a failure carries its wiring steps again.
        if (point.wiring && point.wiring == m_wiring)
            r.commands.removeIf([](const Command& c) { return c.step == Step::Wiring; });
        r.wiring = point.wiring;
    } else {
        // What pointCommands() had listed before it gave up is thrown away, so that no part of the
        // point is sent; r.refused goes along to next().
        r.commands.clear();
    }
    r.done = std::move(done);
    enqueue(std::move(r));
}

void ScpiSource::setOutput(bool on, Done done)
{
    Request r;
    if (!outputCommands(m_profile, on, &r.commands, &r.refused))
        r.commands.clear();
    r.done = std::move(done);
    enqueue(std::move(r));
}

// Two requests rather than one: finish() moves on whether a request went well or not, so a failed
// switch-off does not hold back the teardown. The caller hears once, from the second.
void ScpiSource::end(Done done)
{
    // Shared, because both completions run after this function has returned.
    auto failure = std::make_shared<QString>(); // the first
    Request off;
    if (!outputCommands(m_profile, false, &off.commands, &off.refused))
        off.commands.clear();
    off.onlyIfOn = true;
    off.done = [failure](bool ok, const QString& error) {
        if (!ok)
            *failure = error;
    };
    enqueue(std::move(off));
    Request teardown;
    teardown.commands = endCommands(m_profile);
    teardown.done = [this, failure, done = std::move(done)](bool ok, const QString& error) {
        // A teardown that succeeds carries no wiring, so finish() would leave the old one
        // standing.
        m_wiring.reset();
        if (failure->isEmpty() && !ok)
            *failure = error;
        done(failure->isEmpty(), *failure);
    };
    enqueue(std::move(teardown));
}

void ScpiSource::cancel()
{
    m_queue.clear();
    m_wiring.reset();
    // While settling or connecting nothing has been asked, so no line is outstanding and the next
    // request may start at once.
    const bool owed =
        m_busy && m_io && m_timer.isActive()
        && (m_await == Await::Opc || m_await == Await::Reply || m_await == Await::Error || m_await == Await::Drain
            || m_await == Await::ErrorAfterSilence || m_await == Await::Answer);
    // Cleared here and not through finish(), which would call a completion.
    m_busy = false;
    if (owed) {
        m_await = Await::Owed; // the timer runs on: as long as the source had left to answer
        return;
    }
    m_timer.stop();
    m_await = Await::Nothing;
}

// The line a cancelled request was owed has come, or will not: the next request may start.
void ScpiSource::paid()
{
    m_timer.stop();
    m_await = Await::Nothing;
    next();
}

void ScpiSource::enqueue(Request r)
{
    m_queue.push_back(std::move(r));
    next();
}

void ScpiSource::next()
{
    // Returning here loses nothing: finish() and paid() call again when the way is free.
    if (m_busy || m_await == Await::Owed || m_queue.empty())
        return;
    m_busy = true;
    m_command = 0;
    m_errors.clear();
    m_silence.clear();
    m_answer.clear();
    // What came after the last request ended belongs to none.
    m_in.clear();
    if (m_io)
        m_io->readAll();
    Request& r = m_queue.front();
    // A request the profile cannot carry out still ends in its turn.
    if (!r.refused.isEmpty() && !(r.onlyIfOn && !m_outputOn)) {
        finish(false, r.refused);
        return;
    }
    // An "off" with no "on" outstanding becomes an empty request and ends well below, before the
    // port is looked at, so it succeeds even on a closed source.
    if (r.onlyIfOn && !m_outputOn)
        r.commands.clear();
    if (r.commands.isEmpty()) {
        finish(true, QString());
        return;
    }
    if (!m_io) {
        finish(false, QStringLiteral("标准源未打开"));
        return;
    }
    if (m_tcp && !m_connected) {
        // Not connected yet, or no longer: a source switched off and on again is found again.
        auto* socket = static_cast<QTcpSocket*>(m_io.data());
        // A socket still connecting is left to it; only an idle one is told to connect. Either way
        // the request waits a full timeout from now.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->connectToHost(m_address.host, m_address.port);
        m_await = Await::Connect;
        arm(m_profile.timeoutMs);
        return;
    }
    sendCommand();
}

const Command& ScpiSource::current() const { return m_queue.front().commands[m_command]; }

void ScpiSource::sendCommand()
{
    // Past the last command the request has succeeded. m_answer is empty unless an identity query
    // was among the commands.
    if (m_command >= m_queue.front().commands.size()) {
        finish(true, m_answer);
        return;
    }
    const Command& c = current();
    write(c.text);
    // Noted on sending, not on confirmation: an "on" that fails or goes unanswered may still have
    // taken effect, and end() must then send the "off".
    if (c.step == Step::OutputOn)
        m_outputOn = true;
    // A query needs no confirmation of its own, since its answer is checked in onLine().
    if (c.kind != Command::Kind::Setting) {
        m_await = Await::Answer;
        arm(timeoutOf(m_profile, c.step));
        return;
    }
    switch (m_profile.confirm.by) {
    case Confirmation::By::Opc:
        write(QStringLiteral("*OPC?"));
        m_await = Await::Opc;
        arm(timeoutOf(m_profile, c.step));
        break;
    case Confirmation::By::Reply:
        m_await = Await::Reply;
        arm(timeoutOf(m_profile, c.step));
        break;
    case Confirmation::By::Settle: confirmed(); break;
    }
}

// The setting is confirmed: it settles, if it is to.
void ScpiSource::confirmed()
{
    m_timer.stop();
    // With a time of 0 the command counts as settled at once, without a pass through the event
    // loop.
    if (const int ms = settleOf(m_profile, current().step); ms > 0) {
        m_await = Await::Settle;
        arm(ms);
        return;
    }
    settled();
}

// Then the error queue says whether it stands; a source that answers each command has said so.
void ScpiSource::settled()
{
    if (!m_profile.errorQuery.isEmpty() && m_profile.confirm.by != Confirmation::By::Reply)
        askError(Await::Error);
    else
        nextCommand();
}

void ScpiSource::nextCommand()
{
    ++m_command;
    sendCommand();
}

// The state passed in tells onLine() and onTimeout() why the queue was asked, as the query itself
// is the same each time. Each query gets a full timeout.
void ScpiSource::askError(Await what)
{
    write(m_profile.errorQuery);
    m_await = what;
    arm(m_profile.timeoutMs);
}

void ScpiSource::refuse()
{
    // The text is put together before finish() pops the request, because current() reads the front
    // of the queue.
    finish(false, QStringLiteral("标准源拒绝「%1」：%2").arg(current().text, m_errors.join(QStringLiteral("；"))));
}

void ScpiSource::onReadable()
{
    if (!m_io)
        return;
    m_in += m_io->readAll();
    // A slot of lineReceived or a completion may delete this object, and the loop must not touch
    // m_in after that.
    QPointer<ScpiSource> self(this);
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_in.size(); ++i) {
            // Either character ends a line, so "1\r\n" gives "1" and then an empty line, which is
            // skipped below. An unfinished line stays in m_in for the next call.
            if (m_in[i] == '\n' || m_in[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const QString line = QString::fromUtf8(m_in.left(end)).trimmed();
        // Taken out before the handlers run, since these may reach next(), which clears m_in.
        m_in.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        emit lineReceived(line);
        onLine(line);
        if (!self)
            return;
    }
}

void ScpiSource::onLine(const QString& line)
{
    const auto code = [&] { return errorCode(m_profile, line); };
    switch (m_await) {
    case Await::Opc:
        // Another line is passed over and the timer runs on, so a stray line does not confirm the
        // command.
        if (line == QLatin1String("1") || line == QLatin1String("+1"))
            confirmed();
        break;
    case Await::Reply:
        if (line.compare(m_profile.confirm.reply, Qt::CaseInsensitive) == 0) {
            confirmed();
        } else {
            // The unexpected answer is itself the first error text; the queue, where there is one,
            // adds to it.
            m_errors << line;
            if (m_profile.errorQuery.isEmpty())
                refuse();
            else
                askError(Await::Drain);
        }
        break;
    case Await::Error:
        // A line without an error code is ignored here and the wait goes on.
        if (const std::optional<int> c = code()) {
            if (*c == m_profile.noError) {
                nextCommand();
            } else {
                m_errors << line;
                askError(Await::Drain);
            }
        }
        break;
    case Await::Drain:
        if (const std::optional<int> c = code()) {
            if (*c != m_profile.noError)
                m_errors << line;
            // The limit ends the reading even if "no error" never comes. The line that showed the
            // refusal is already in m_errors, so nine more errors make the ten.
            if (*c == m_profile.noError || m_errors.size() >= kMostErrors)
                refuse();
            else
                askError(Await::Drain);
        }
        break;
    case Await::ErrorAfterSilence:
        // The request fails either way; a queued error is only added to the silence as its likely
        // cause.
        if (const std::optional<int> c = code())
            finish(false, *c == m_profile.noError ? m_silence : QStringLiteral("%1：%2").arg(m_silence, line));
        break;
    case Await::Answer: {
        m_timer.stop();
        QString why;
        if (!checkAnswer(m_profile, current(), line, &why)) {
            finish(false, why);
            break;
        }
        if (current().kind == Command::Kind::Identity)
            m_answer = line;
        nextCommand();
        break;
    }
    case Await::Owed: paid(); break;
    case Await::Nothing:
    case Await::Connect:
    case Await::Settle: break;
    }
}

void ScpiSource::onTimeout()
{
    switch (m_await) {
    case Await::Settle: settled(); break;
    case Await::Connect:
        finish(false, QStringLiteral("%1 ms 内连不上标准源 %2").arg(m_profile.timeoutMs).arg(describe(m_address)));
        break;
    case Await::Opc:
    case Await::Reply:
    case Await::Error:
    case Await::Answer:
        m_silence = QStringLiteral("标准源在 %1 ms 内没有回答「%2」").arg(m_armedMs).arg(current().text);
        // Half a line left from the unanswered command would otherwise run into the answer to the
        // error query.
        m_in.clear();
        if (m_profile.errorQuery.isEmpty())
            finish(false, m_silence);
        else
            askError(Await::ErrorAfterSilence);
        break;
    // The errors read so far are reported, though the end of the queue was not reached.
    case Await::Drain: refuse(); break;
    case Await::ErrorAfterSilence: finish(false, m_silence); break;
    case Await::Owed: paid(); break;
    case Await::Nothing: break;
    }
}

void ScpiSource::onConnected()
{
    m_connected = true;
    // With no request waiting only the flag is set, and the next request is sent without a wait.
    if (m_await == Await::Connect) {
        m_timer.stop();
        sendCommand();
    }
}

void ScpiSource::onDeviceError(const QString& reason)
{
    if (m_busy)
        finish(false, QStringLiteral("与标准源 %1 的连接出错：%2").arg(describe(m_address), reason));
    else if (m_await == Await::Owed)
        paid(); // nothing more comes from it
}

void ScpiSource::finish(bool ok, QString text)
{
    m_timer.stop();
    m_await = Await::Nothing;
    if (m_queue.empty()) {
        m_busy = false;
        return;
    }
    // The request is off the queue and m_busy is clear before its completion runs, so the
    // completion may ask for more. If that starts a request, the call of next() below finds m_busy
    // set and returns.
    Request r = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = false;
    if (!ok)
        m_wiring.reset(); // as the source now stands is not known
    else if (r.wiring)
        m_wiring = r.wiring;
    const bool off =
        std::any_of(r.commands.cbegin(), r.commands.cend(), [](const Command& c) { return c.step == Step::OutputOff; });
    // An "off" that failed leaves the flag set, so end() tries once more.
    if (ok && off)
        m_outputOn = false;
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

void ScpiSource::arm(int ms)
{
    // A negative limit counts as 0 and fires on the next pass of the event loop. The value is kept
    // for the message in onTimeout().
    m_armedMs = std::max(0, ms);
    m_timer.start(m_armedMs);
}

} // namespace rx::source
