#include "link/serialcontrol.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "link/frames.h"

namespace rx {

namespace {

#ifdef Q_OS_UNIX
// The system's reason in the bench's language: the technician reads Chinese throughout.
QString systemReason(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("设备不存在");
    case ENODEV:
    case ENXIO: return QStringLiteral("设备不存在或未连接");
    case EACCES:
    case EPERM: return QStringLiteral("没有访问该设备的权限");
    case EBUSY: return QStringLiteral("设备正忙");
    case ENOTTY: return QStringLiteral("该设备不是串口");
    case EIO: return QStringLiteral("设备读写出错");
    case EISDIR: return QStringLiteral("这是一个文件夹，不是串口");
    default: return QStringLiteral("系统错误 %1（%2）").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Whether the device is a terminal that the serial layer can set; with the reason if not.
bool isSerialDevice(const QString& device, QString* why)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = systemReason(errno);
        return false;
    }
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    if (!tty)
        *why = systemReason(ENOTTY);
    return tty;
}
#endif

// The serial layer's error in the bench's language.
QString serialErrorText(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("设备不存在");
    case QSerialPort::PermissionError: return QStringLiteral("没有访问该设备的权限");
    case QSerialPort::OpenError: return QStringLiteral("串口已经打开");
    case QSerialPort::NotOpenError: return QStringLiteral("串口没有打开");
    case QSerialPort::WriteError: return QStringLiteral("向串口写入出错");
    case QSerialPort::ReadError: return QStringLiteral("从串口读取出错");
    case QSerialPort::ResourceError: return QStringLiteral("设备已断开或不可用");
    case QSerialPort::UnsupportedOperationError: return QStringLiteral("该设备不支持这项串口操作");
    case QSerialPort::TimeoutError: return QStringLiteral("串口操作超时");
    default: return QStringLiteral("串口出错");
    }
}

// Whether a device exists, with the system's reason when it does not.
bool devicePresent(const QString& device, QString* why)
{
    if (MemoryPort::isName(device)) {
        if (MemoryPort::served(device))
            return true;
        *why = QStringLiteral("%1: 没有这条线路").arg(device);
        return false;
    }
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) {
        *why = QStringLiteral("%1：%2").arg(device, systemReason(errno));
        return false;
    }
    return true;
#else
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(device, Qt::CaseInsensitive) == 0
            || info.systemLocation().compare(device, Qt::CaseInsensitive) == 0)
            return true;
    *why = QStringLiteral("%1: 系统中没有这个串口").arg(device);
    return false;
#endif
}

QSerialPort::Parity toParity(QChar c)
{
    switch (c.toLower().unicode()) {
    case 'e': return QSerialPort::EvenParity;
    case 'o': return QSerialPort::OddParity;
    case 'm': return QSerialPort::MarkParity;
    case 's': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits toStopBits(const QString& s)
{
    if (s == QLatin1String("2"))
        return QSerialPort::TwoStop;
    if (s == QLatin1String("1.5"))
        return QSerialPort::OneAndHalfStop;
    return QSerialPort::OneStop;
}

QSerialPort::FlowControl toFlow(int handshaking)
{
    switch (handshaking) {
    case 1: return QSerialPort::SoftwareControl;
    case 2: return QSerialPort::HardwareControl;
    default: return QSerialPort::NoFlowControl;
    }
}

} // namespace

SerialControl::SerialControl(PortMap map, QObject* parent) : QObject(parent), m_map(std::move(map))
{
    connect(&m_serial, &QSerialPort::readyRead, this, &SerialControl::onReadyRead);
    connect(&m_serial, &QSerialPort::errorOccurred, this, &SerialControl::onError);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_holdTimer, &QTimer::timeout, this, &SerialControl::releaseReads);
}

SerialControl::~SerialControl() { m_serial.close(); }

bool SerialControl::setCommPort(int port, QString* why)
{
    if (port < 1) {
        *why = QStringLiteral("无效的端口号：%1").arg(port);
        return false;
    }
    if (port != m_port)
        m_lost = false; // the operator has chosen another port: the lost one is not reopened
    if (!devicePresent(m_map.device(port), why))
        return false;
    if (port != m_port && portOpen())
        close();
    m_port = port;
    return true;
}

bool SerialControl::checkSupported(const PortSettings& s, QString* why)
{
    if (s.dataBits < 5 || s.dataBits > 8) {
        *why = QStringLiteral("串口不支持 %1 位数据位").arg(s.dataBits);
        return false;
    }
#ifndef Q_OS_WIN
    if (s.stopBits == QLatin1String("1.5")) {
        *why = QStringLiteral("本系统的串口不支持 1.5 位停止位");
        return false;
    }
#endif
    return true;
}

bool SerialControl::apply(const PortSettings& s, int handshaking, QString* why)
{
    m_wakeAt = 0; // the serial layer sets the terminal anew
    struct Step {
        bool ok;
        QString what;
    };
    // QSerialPort only stores values while closed; on an open port each setter reaches the
    // device and may be refused.
    const Step steps[] = {
        {m_serial.setBaudRate(s.baud), QStringLiteral("波特率 %1").arg(s.baud)},
        {m_serial.setDataBits(QSerialPort::DataBits(s.dataBits)), QStringLiteral("数据位 %1").arg(s.dataBits)},
        {m_serial.setParity(toParity(s.parity)), QStringLiteral("奇偶校验 %1").arg(s.parity.toUpper())},
        {m_serial.setStopBits(toStopBits(s.stopBits)), QStringLiteral("停止位 %1").arg(s.stopBits)},
        {m_serial.setFlowControl(toFlow(handshaking)), QStringLiteral("流量控制 %1").arg(handshaking)},
    };
    for (const Step& step : steps) {
        if (!step.ok) {
            *why = QStringLiteral("串口不接受%1：%2").arg(step.what, serialErrorText(m_serial.error()));
            m_serial.clearError();
            return false;
        }
    }
    if (m_memory)
        m_memory->setFormat(s.baud, bitsPerCharacter(s));
    return true;
}

bool SerialControl::setSettings(const QString& text, QString* why)
{
    const std::optional<PortSettings> s = parseSettings(text);
    if (!s) {
        *why = QStringLiteral("无效的串口参数：%1").arg(text);
        return false;
    }
    if (!checkSupported(*s, why))
        return false;
    if (!apply(*s, m_handshaking, why)) {
        QString ignored;
        apply(m_settings, m_handshaking, &ignored);
        return false;
    }
    m_settings = *s;
    return true;
}

bool SerialControl::setHandshaking(int value, QString* why)
{
    if (value == 3) {
        *why = QStringLiteral("串口不支持同时使用 RTS/CTS 和 XON/XOFF 流量控制（Handshaking 3）");
        return false;
    }
    if (value < 0 || value > 3) {
        *why = QStringLiteral("无效的流量控制值：%1").arg(value);
        return false;
    }
    m_wakeAt = 0; // the serial layer sets the terminal anew
    if (!m_serial.setFlowControl(toFlow(value))) {
        *why = QStringLiteral("串口不接受流量控制 %1：%2").arg(value).arg(serialErrorText(m_serial.error()));
        m_serial.clearError();
        return false;
    }
    m_handshaking = value;
    return true;
}

bool SerialControl::open(QString* why, bool* permissionDenied)
{
    if (permissionDenied)
        *permissionDenied = false;
    if (portOpen())
        return true;
    if (MemoryPort::isName(device()))
        return openMemory(why);
    m_serial.setPortName(device());
    QString ignored;
    apply(m_settings, m_handshaking, &ignored); // stored until open()
    if (!m_serial.open(QIODevice::ReadWrite)) {
        *why = serialErrorText(m_serial.error());
        bool denied = m_serial.error() == QSerialPort::PermissionError;
#ifdef Q_OS_UNIX
        // A device that is no terminal (a file, /dev/null) is refused by the serial layer with
        // the system's words for a failed terminal call: say what it is instead.
        if (!denied && m_serial.error() != QSerialPort::DeviceNotFoundError)
            isSerialDevice(device(), why);
#endif
        if (denied) {
#ifdef Q_OS_UNIX
            // The serial layer reports a lock that another opener holds, and a device opened
            // exclusively, as a permission error too. Only the device's own access rights
            // tell a refusal from a port in use.
            const QByteArray path = QFile::encodeName(device());
            if (::access(path.constData(), R_OK | W_OK) != 0) {
                *why = systemReason(errno);
            } else {
                *why = QStringLiteral("串口正被其他程序使用");
                denied = false;
            }
#else
            // A port another program has open is refused with "access denied".
            *why = QStringLiteral("串口正被其他程序使用");
            denied = false;
#endif
        }
        if (permissionDenied)
            *permissionDenied = denied;
        m_serial.clearError();
        return false;
    }
    m_buffer.clear();
    m_wakeAt = 0;
    m_lost = false;
    m_readNotifier = nullptr;
#ifdef Q_OS_UNIX
    // The serial layer watches the device with a read notifier of its own, made at the opening.
    for (QSocketNotifier* n : m_serial.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (n->type() == QSocketNotifier::Read)
            m_readNotifier = n;
#endif
    return true;
}

bool SerialControl::openMemory(QString* why)
{
    m_memory = MemoryPort::attach(device(), why);
    if (!m_memory)
        return false;
    m_memory->setFormat(m_settings.baud, bitsPerCharacter(m_settings));
    connect(m_memory.get(), &QIODevice::readyRead, this, &SerialControl::onReadyRead);
    // Queued: the port is destroyed here, not from inside its own signal.
    connect(
        m_memory.get(), &MemoryPort::hungUp, this,
        [this] {
            if (m_memory && m_memory->isHungUp())
                lose(QStringLiteral("设备已断开"));
        },
        Qt::QueuedConnection);
    m_buffer.clear();
    m_wakeAt = 0;
    m_lost = false;
    return true;
}

QIODevice& SerialControl::io()
{
    if (m_memory)
        return *m_memory;
    return m_serial;
}

bool SerialControl::reopenAfterLoss()
{
    if (portOpen())
        return true;
    if (!m_lost)
        return false;
    const qint64 now = monotonicNs();
    if (now - m_lastReopenNs < qint64(m_reopenIntervalMs) * 1'000'000)
        return false;
    m_lastReopenNs = now;
    QString ignored;
    return open(&ignored);
}

void SerialControl::close()
{
    m_lost = false;
    if (!portOpen())
        return;
    m_holdTimer.stop();
    m_memory.reset();
    m_serial.close();
    m_readNotifier = nullptr;
    const QByteArray unread = takeBuffer();
    if (!unread.isEmpty())
        emit inputDiscarded(unread);
    emit closed();
}

void SerialControl::discardInput()
{
    releaseReads();
    if (portOpen())
        appendInput(io().readAll());
    const QByteArray unread = takeBuffer();
    if (!unread.isEmpty())
        emit inputDiscarded(unread);
}

void SerialControl::output(const QByteArray& bytes)
{
    if (!portOpen())
        return;
    qsizetype done = 0;
#ifdef Q_OS_UNIX
    // A frame of a few bytes goes straight into the device, which takes it whole: the serial
    // layer would queue it, watch the device until it can take bytes and then report them
    // written, which costs a turn of the event loop and two changes of its write notifier per
    // exchange. Whatever the device does not take at once (or an error, which the serial
    // layer then reports as its own) goes the serial layer's way.
    if (!m_memory && m_serial.bytesToWrite() == 0) {
        const int fd = int(m_serial.handle());
        ssize_t n;
        do
            n = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
        while (n < 0 && errno == EINTR);
        if (n > 0)
            done = n;
    }
#endif
    if (done == bytes.size())
        return;
    io().write(bytes.constData() + done, bytes.size() - done);
    // The serial layer would hand the rest to the device at the next turn of the event loop.
    if (!m_memory)
        m_serial.flush();
}

void SerialControl::expect(int bytes)
{
#ifdef Q_OS_UNIX
    if (!m_serial.isOpen())
        return;
    const int n = std::clamp(bytes - int(m_buffer.size()), 1, 255);
    if (n == m_wakeAt)
        return;
    const int fd = int(m_serial.handle());
    // The settings are read once after the serial layer has set them, not at every exchange.
    if (m_wakeAt == 0 && ::tcgetattr(fd, &m_terminal) != 0)
        return;
    m_terminal.c_cc[VMIN] = cc_t(n);
    m_terminal.c_cc[VTIME] = 0;
    m_wakeAt = ::tcsetattr(fd, TCSANOW, &m_terminal) == 0 ? n : 0;
#else
    Q_UNUSED(bytes);
#endif
}

void SerialControl::holdReads(qint64 ns)
{
    if (!m_readNotifier || !m_serial.isOpen() || ns <= 0)
        return;
    m_readNotifier->setEnabled(false);
    m_holdTimer.start(std::max(1, int(ns / 1'000'000)));
}

void SerialControl::releaseReads()
{
    m_holdTimer.stop();
    // Bytes that came meanwhile are reported at once: the device is ready to read.
    if (m_readNotifier && m_serial.isOpen())
        m_readNotifier->setEnabled(true);
}

QByteArray SerialControl::input()
{
    releaseReads();
    if (portOpen()) {
        // Bytes fewer than the wake-up count may still wait in the device.
        if (m_wakeAt > 1) {
            expect(1);
            if (deviceHoldsBytes()) {
                m_draining = true;
                m_serial.waitForReadyRead(0);
                m_draining = false;
            }
        }
        appendInput(io().readAll());
    }
    return takeBuffer();
}

bool SerialControl::deviceHoldsBytes()
{
#ifdef Q_OS_UNIX
    // Asking the device costs one call, where a wait for them costs a poll and a read.
    int waiting = 0;
    return ::ioctl(int(m_serial.handle()), FIONREAD, &waiting) != 0 || waiting > 0;
#else
    return true;
#endif
}

QByteArray SerialControl::takeBuffer()
{
    QByteArray taken = ownBytes(m_buffer);
    m_buffer.truncate(0); // keeps its allocation for the next reply
    return taken;
}

void SerialControl::appendInput(const QByteArray& bytes)
{
    // Appending copies the bytes, even into an empty buffer (+= would share the read's buffer).
    m_buffer.append(bytes.constData(), bytes.size());
    keepNewest();
}

void SerialControl::keepNewest()
{
    if (m_buffer.size() > kInputKept)
        m_buffer.remove(0, m_buffer.size() - kInputKept);
}

void SerialControl::onReadyRead()
{
    const QByteArray bytes = io().readAll();
    if (bytes.isEmpty())
        return;
    appendInput(bytes);
    m_lastRxNs = monotonicNs();
    if (!m_draining)
        emit bytesArrived();
}

void SerialControl::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError && error != QSerialPort::WriteError)
        return;
    QString reason = serialErrorText(error);
    bool gone = error == QSerialPort::ResourceError;
#ifdef Q_OS_UNIX
    // A read of 0 bytes is reported as an error with a stale errno; only a hang-up or an error
    // condition on the descriptor means the device is really gone, and that is the reason.
    if (m_serial.isOpen()) {
        pollfd p{static_cast<int>(m_serial.handle()), POLLIN, 0};
        gone = ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
        if (gone)
            reason = p.revents & POLLHUP   ? QStringLiteral("设备已断开")
                     : p.revents & POLLERR ? QStringLiteral("设备出错")
                                           : QStringLiteral("设备已不可用");
    }
#endif
    if (!gone) {
        m_serial.clearError();
        onReadyRead();
        return;
    }
    m_serial.clearError();
    lose(reason);
}

void SerialControl::lose(const QString& reason)
{
    const QString dev = device();
    close();
    // The first attempt to open it again comes no sooner than one interval after the loss,
    // so that a device still going away is not opened and lost a second time.
    m_lost = true;
    m_lastReopenNs = monotonicNs();
    emit lost(dev, reason);
}

} // namespace rx
