#include "sim/virtualline.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <functional>

#include "link/serialcontrol.h"
#include "sim/models.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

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

namespace {

constexpr qint64 kNsPerMs = 1'000'000;
constexpr int kMinGapMs = 2;

int speedOf(speed_t s)
{
    struct Entry {
        speed_t code;
        int baud;
    };
    static const Entry table[] = {
        {B300, 300},     {B600, 600},     {B1200, 1200},     {B2400, 2400},
        {B4800, 4800},   {B9600, 9600},   {B19200, 19200},   {B38400, 38400},
        {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    };
    for (const Entry& e : table)
        if (e.code == s)
            return e.baud;
    return 9600;
}

// The master side of a pseudo-terminal. The slave stays open here too, so that the master
// never sees a hang-up while the bench opens and closes its port; the termios the bench
// sets on the slave give the line's speed.
class PtyEndpoint final : public Endpoint {
public:
    PtyEndpoint(int master, int slave, QObject* owner)
        : m_master(master), m_slave(slave),
          m_reader(master, QSocketNotifier::Read, owner),
          m_writer(master, QSocketNotifier::Write, owner)
    {
        m_writer.setEnabled(false);
        QObject::connect(&m_reader, &QSocketNotifier::activated, owner, [this] { drain(); });
        QObject::connect(&m_writer, &QSocketNotifier::activated, owner, [this] { flush(); });
    }

    ~PtyEndpoint() override
    {
        m_reader.setEnabled(false);
        m_writer.setEnabled(false);
        ::close(m_master);
        ::close(m_slave);
    }

    void send(const QByteArray& bytes) override
    {
        m_out += bytes;
        flush();
    }

    bool drain() override
    {
        QByteArray got;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                m_reader.setEnabled(false);
                if (onLost)
                    onLost(QString::fromLocal8Bit(std::strerror(errno)));
            }
            break;
        }
        if (!got.isEmpty() && onBytes)
            onBytes(got);
        return !got.isEmpty();
    }

    int baud() const override
    {
        termios t{};
        return ::tcgetattr(m_slave, &t) == 0 ? speedOf(::cfgetospeed(&t)) : 9600;
    }

    int bitsPerCharacter() const override
    {
        termios t{};
        if (::tcgetattr(m_slave, &t) != 0)
            return 10;
        const int data = (t.c_cflag & CSIZE) == CS5 ? 5
            : (t.c_cflag & CSIZE) == CS6           ? 6
            : (t.c_cflag & CSIZE) == CS7           ? 7
                                                    : 8;
        return 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    }

private:
    void flush()
    {
        while (!m_out.isEmpty()) {
            const ssize_t n = ::write(m_master, m_out.constData(), size_t(m_out.size()));
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                m_out.clear(); // nobody can receive it
            break;
        }
        m_writer.setEnabled(!m_out.isEmpty());
    }

    int m_master;
    int m_slave;
    QSocketNotifier m_reader;
    QSocketNotifier m_writer;
    QByteArray m_out;
};

class SerialEndpoint final : public Endpoint {
public:
    explicit SerialEndpoint(QObject* owner) : m_port(owner)
    {
        QObject::connect(&m_port, &QSerialPort::readyRead, owner, [this] { drain(); });
        QObject::connect(&m_port, &QSerialPort::errorOccurred, owner,
                         [this](QSerialPort::SerialPortError e) {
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
    int bitsPerCharacter() const override { return 10; }

private:
    QSerialPort m_port;
};

} // namespace

VirtualLine::VirtualLine(QObject* parent) : QObject(parent)
{
    m_gapTimer.setSingleShot(true);
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gapTimer, &QTimer::timeout, this, &VirtualLine::onGap);
    connect(&m_sendTimer, &QTimer::timeout, this, &VirtualLine::pump);
}

VirtualLine::~VirtualLine() { release(); }

bool VirtualLine::openPty(QString* why)
{
    release();
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        *why = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_path = QString::fromLocal8Bit(name);
    attach(std::make_unique<PtyEndpoint>(master, slave, this));
    return true;
}

bool VirtualLine::openDevice(const QString& device, int baud, QString* why)
{
    release();
    auto endpoint = std::make_unique<SerialEndpoint>(this);
    if (!endpoint->open(device, baud, why))
        return false;
    m_path = device;
    attach(std::move(endpoint));
    return true;
}

void VirtualLine::attach(std::unique_ptr<Endpoint> endpoint)
{
    endpoint->onBytes = [this](const QByteArray& bytes) { onBytes(bytes); };
    endpoint->onLost = [this](const QString& reason) {
        // Not from inside the endpoint's own handler: it is destroyed here.
        QMetaObject::invokeMethod(this, [this, reason] {
            release();
            emit lost(reason);
        }, Qt::QueuedConnection);
    };
    m_endpoint = std::move(endpoint);
}

void VirtualLine::release()
{
    m_gapTimer.stop();
    m_sendTimer.stop();
    m_waiting.clear();
    m_active.reset();
    m_framer = Framer();
    m_endpoint.reset();
}

void VirtualLine::close()
{
    if (!m_endpoint)
        return;
    release();
    emit closed();
}

Module& VirtualLine::addModule(std::uint8_t address, const QByteArray& model)
{
    return addModule(std::make_unique<Module>(address, model, makeBehaviour(model)));
}

Module& VirtualLine::addModule(std::unique_ptr<Module> module)
{
    m_modules.push_back(std::move(module));
    return *m_modules.back();
}

Module* VirtualLine::module(std::uint8_t address) const
{
    for (const auto& m : m_modules)
        if (m->address() == address)
            return m.get();
    return nullptr;
}

int VirtualLine::baud() const
{
    if (m_baud > 0)
        return m_baud;
    return m_endpoint ? m_endpoint->baud() : 9600;
}

qint64 VirtualLine::characterNs() const
{
    const int bits = m_endpoint ? m_endpoint->bitsPerCharacter() : 10;
    return qint64(bits) * 1'000'000'000LL / std::max(1, baud());
}

int VirtualLine::gapMs() const
{
    const qint64 ns = characterNs() * 7 / 2;
    return std::max<int>(kMinGapMs, int((ns + kNsPerMs - 1) / kNsPerMs));
}

void VirtualLine::clearRecords()
{
    m_requests.clear();
    m_garbled.clear();
}

void VirtualLine::onBytes(const QByteArray& bytes)
{
    for (const Framer::Frame& frame : m_framer.feed(bytes))
        dispatch(frame);
    if (m_framer.waitingForGap())
        m_gapTimer.start(gapMs());
    else
        m_gapTimer.stop();
}

void VirtualLine::onGap()
{
    // Bytes that came in while this thread was busy do not make a gap.
    if (m_endpoint && m_endpoint->drain())
        return;
    for (const Framer::Frame& frame : m_framer.gap())
        dispatch(frame);
}

void VirtualLine::dispatch(const Framer::Frame& frame)
{
    if (!frame.valid) {
        m_garbled.append(frame.bytes);
        emit garbledReceived(frame.bytes);
        return;
    }
    m_requests.append(frame.bytes);
    emit requestReceived(frame.bytes);
    if (frame.text)
        return; // the text line is taken without a reply
    const std::uint8_t address = quint8(frame.bytes[0]);
    // Who is addressed is decided before anyone executes: a module that moves to another
    // address with this request must not make a second one answer it.
    std::vector<Module*> addressed;
    for (const auto& m : m_modules)
        if (address == 0 || m->address() == address)
            addressed.push_back(m.get());
    const double seconds = double(monotonicNs()) / 1e9;
    for (Module* m : addressed) {
        const QByteArray reply = m->answer(frame.bytes, seconds);
        if (address == 0)
            continue;
        const QByteArray wire = m->faults.apply(reply);
        if (!wire.isEmpty())
            queueReply(wire, m->faults.lateMs);
    }
}

void VirtualLine::queueReply(const QByteArray& reply, int lateMs)
{
    if (!m_endpoint)
        return;
    Pending p;
    p.bytes = reply;
    p.startNs = monotonicNs() + qint64(std::max(0, lateMs)) * kNsPerMs;
    p.characterNs = m_pacing ? characterNs() : 0;
    const auto at = std::upper_bound(m_waiting.begin(), m_waiting.end(), p.startNs,
                                     [](qint64 t, const Pending& q) { return t < q.startNs; });
    m_waiting.insert(at, std::move(p));
    emit replyQueued(reply);
    pump();
}

void VirtualLine::scheduleAt(qint64 dueNs, qint64 nowNs)
{
    m_sendTimer.start(int(std::max<qint64>(1, (dueNs - nowNs + kNsPerMs - 1) / kNsPerMs)));
}

// Sends what is due: one reply at a time, each from its start time, paced or whole.
void VirtualLine::pump()
{
    m_sendTimer.stop();
    if (!m_endpoint)
        return;
    const qint64 now = monotonicNs();
    for (;;) {
        if (m_active) {
            Pending& p = *m_active;
            const qint64 size = p.bytes.size();
            const qint64 due = p.characterNs == 0
                ? size
                : std::min(size, (now - p.startNs) / p.characterNs);
            if (due > p.sent) {
                m_endpoint->send(p.bytes.mid(p.sent, due - p.sent));
                p.sent = int(due);
            }
            if (p.sent < size) {
                scheduleAt(p.startNs + (p.sent + 1) * p.characterNs, now);
                return;
            }
            m_lineFreeNs = p.startNs + size * p.characterNs;
            emit replySent(p.bytes, monotonicNs());
            m_active.reset();
            continue;
        }
        if (m_waiting.empty())
            return;
        if (m_waiting.front().startNs > now) {
            scheduleAt(m_waiting.front().startNs, now);
            return;
        }
        m_active = std::move(m_waiting.front());
        m_waiting.erase(m_waiting.begin());
        m_active->startNs = std::max(m_active->startNs, m_lineFreeNs);
    }
}

} // namespace rx::sim
