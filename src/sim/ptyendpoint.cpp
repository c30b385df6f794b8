// The pseudo-terminal side of the virtual line: the one piece of it that is particular to the
// system. Where there are no pseudo-terminals, a virtual line is served inside the process
// (memoryendpoint.cpp) or on a real port.
#include <QFile>
#include <QObject>

#include "sim/endpoint.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#if defined(Q_OS_MACOS)
#include <util.h>
#else
#include <pty.h>
#endif
#endif

namespace rx::sim {

#ifdef Q_OS_UNIX
namespace {

// termios speeds are codes that need not equal the number of bauds, so they are looked up. A code
// outside the table counts as 9600.
int speedOf(speed_t s)
{
    struct Entry {
        speed_t code;
        int baud;
    };
    static const Entry table[] = {
        {B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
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
    // Takes over both descriptors and closes them in the end. The notifiers are members and also
    // children of the owner, so the endpoint has to be destroyed before its owner.
    PtyEndpoint(int master, int slave, QObject* owner)
        : m_master(master), m_slave(slave), m_reader(master, QSocketNotifier::Read, owner),
          m_writer(master, QSocketNotifier::Write, owner)
    {
        // A writable descriptor would fire this notifier over and over, so it stays off until
        // flush() leaves bytes waiting.
        m_writer.setEnabled(false);
        QObject::connect(&m_reader, &QSocketNotifier::activated, owner, [this] { drain(); });
        QObject::connect(&m_writer, &QSocketNotifier::activated, owner, [this] { flush(); });
    }

    ~PtyEndpoint() override
    {
        // The notifiers stop before the descriptors close, so that they never watch a closed or
        // reused number.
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

    // Reads until the master has nothing more and hands it all over in one onBytes call; true if
    // anything came. The master has to be non-blocking, or the read after the last byte would
    // wait.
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
            // A real error, not just an empty queue. The reader goes off first, since a failed
            // descriptor could keep waking it.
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

    // Asked of the slave at each call, so a speed the bench sets later is seen.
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
        const int data = (t.c_cflag & CSIZE) == CS5   ? 5
                         : (t.c_cflag & CSIZE) == CS6 ? 6
                         : (t.c_cflag & CSIZE) == CS7 ? 7
                                                      : 8;
        // Start bit, data, parity and stop bits: 8N1 gives 1 + 8 + 0 + 1 = 10, 7E2 gives 1 + 7 + 1
        // + 2 = 11.
        return 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    }

private:
    // Writes what the master accepts and keeps the rest. If 200 of 300 bytes go, 100 stay in
    // m_out, and the write notifier calls back here once there is room.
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

} // namespace

std::unique_ptr<Endpoint> openPtyEndpoint(QObject* owner, QString* slavePath, QString* why)
{
    // Raw mode from the start: an echoing slave would send the replies back to the master as if
    // they were requests, and line editing would alter binary bytes.
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        *why = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    *slavePath = QString::fromLocal8Bit(name);
    return std::make_unique<PtyEndpoint>(master, slave, owner);
}

bool pointLink(const QString& link, const QString& target, QString* why)
{
    const QByteArray path = QFile::encodeName(link);
    // An empty target removes the link, and one already gone counts as removed.
    if (target.isEmpty()) {
        if (::unlink(path.constData()) == 0 || errno == ENOENT)
            return true;
        *why = QStringLiteral("%1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A new link beside the old one, renamed over it: whoever opens the name meanwhile finds
    // either the old target or the new one, never nothing.
    const QByteArray temporary = path + ".new";
    ::unlink(temporary.constData());
    // rename() runs only after symlink() succeeded. The message is made before the clean-up, as
    // unlink() may change errno.
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0
        || ::rename(temporary.constData(), path.constData()) != 0) {
        *why = QStringLiteral("%1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

#else

std::unique_ptr<Endpoint> openPtyEndpoint(QObject*, QString*, QString* why)
{
    *why = QStringLiteral("this system has no pseudo-terminals");
    return nullptr;
}

bool pointLink(const QString&, const QString&, QString* why)
{
    *why = QStringLiteral("this system has no symbolic links for devices");
    return false;
}

#endif

} // namespace rx::sim
