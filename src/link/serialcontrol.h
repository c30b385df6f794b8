#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <memory>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

class QSocketNotifier;

#include "link/portmap.h"
#include "link/settingstext.h"
#include "platform/clock.h"
#include "platform/memoryport.h"

namespace rx {

// The one serial control of the bench: port number, settings text, flow control, open state,
// the receive buffer and output. Every exchange of every window goes through it (via Line).
// Values the platform cannot set are refused with a text that names them. A device named as a
// line inside the process ("virtual:N", a virtual line where there are no pseudo-terminals) is
// opened as such, not as a serial port.
class SerialControl : public QObject {
    Q_OBJECT
public:
    explicit SerialControl(PortMap map, QObject* parent = nullptr);
    ~SerialControl() override;

    const PortMap& portMap() const { return m_map; }
    // The number of a device the system lists beside Com1..Com4, given it if it has none.
    int addPort(const QString& device) { return m_map.add(device); }

    int commPort() const { return m_port; }
    QString device() const { return m_map.device(m_port); }
    // Refuses a port whose device does not exist, with the system's reason.
    bool setCommPort(int port, QString* why);

    QString settings() const { return settingsText(m_settings); }
    const PortSettings& portSettings() const { return m_settings; }
    bool setSettings(const QString& text, QString* why);

    int handshaking() const { return m_handshaking; }
    bool setHandshaking(int value, QString* why);

    bool portOpen() const { return m_memory || m_serial.isOpen(); }
    // On failure: the system's reason, and whether it was a permission refusal. A port that
    // another program holds gives "串口正被其他程序使用" and is no permission refusal.
    bool open(QString* why, bool* permissionDenied = nullptr);
    // Closes the port for good: it is not reopened after a loss either.
    void close();

    // After the device went away: opens it again, quietly, once it is back (an adapter
    // plugged in again behind the same name). It tries at most once per reopen interval,
    // counted from the loss, and only while the port number is the one that was lost; a port
    // closed by close() or left for another number stays closed. Whether the port is open.
    bool reopenAfterLoss();
    static constexpr int kReopenIntervalMs = 1000;
    void setReopenIntervalMs(int ms) { m_reopenIntervalMs = ms; }

    // The receive buffer keeps at most this many bytes, the newest: far more than any reply,
    // so that noise on a line nobody reads costs no memory.
    static constexpr int kInputKept = 4096;
    int inBufferCount() const { return int(m_buffer.size()); }
    // The bytes waiting, without taking them.
    const QByteArray& received() const { return m_buffer; }
    void discardInput();
    void output(const QByteArray& bytes);
    QByteArray input();

    // The number of bytes an exchange waits for: on a terminal device the line discipline
    // then wakes the bench once they are all in (or more arrive), not once a byte. input()
    // takes every byte there is, and the bench is woken by each byte again.
    void expect(int bytes);

    // Not woken by received bytes for the next 'ns' nanoseconds: the bytes of a reply that
    // cannot be complete before then wait in the device and are taken in one go afterwards.
    // A terminal device otherwise wakes the bench at each byte as it comes, whatever the
    // count expect() set, only to find that count not reached. Ends early with input(),
    // discardInput() and close(). Without effect where the port gives no read notifier.
    void holdReads(qint64 ns);
    bool readsHeld() const { return m_holdTimer.isActive(); }

    // Monotonic time of the last byte received, in nanoseconds (0 before any).
    qint64 lastReceiveNs() const { return m_lastRxNs; }

signals:
    void bytesArrived();
    // The device went away (adapter pulled, other end closed); the port has been closed.
    void lost(const QString& device, const QString& reason);
    void closed();
    // Received bytes thrown away unread: the buffer emptied, or the port closed on them.
    void inputDiscarded(const QByteArray& bytes);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void lose(const QString& reason);
    // The open device: the serial port, or the line inside the process.
    QIODevice& io();
    bool openMemory(QString* why);
    void keepNewest();
    void releaseReads();
    void appendInput(const QByteArray& bytes);
    bool deviceHoldsBytes(); // bytes wait in the device, unread
    // The buffer's bytes in an allocation of their own, the buffer emptied.
    QByteArray takeBuffer();
    bool apply(const PortSettings& s, int handshaking, QString* why);
    static bool checkSupported(const PortSettings& s, QString* why);

    PortMap m_map;
    QSerialPort m_serial;
    std::unique_ptr<MemoryPort> m_memory;
    int m_port = 1;
    PortSettings m_settings;
    int m_handshaking = 0;
    QByteArray m_buffer;
    qint64 m_lastRxNs = 0;
    QPointer<QSocketNotifier> m_readNotifier; // the serial layer's, while the port is open
    QTimer m_holdTimer;
    int m_wakeAt = 0; // the terminal's wake-up count as last set; 0: not known
#ifdef Q_OS_UNIX
    termios m_terminal{}; // the terminal's settings as last set, when m_wakeAt is known
#endif
    bool m_draining = false; // input() pulls in the last bytes: no bytesArrived for them
    // Set by a loss until the port opens again or is closed for good.
    bool m_lost = false;
    qint64 m_lastReopenNs = 0;
    int m_reopenIntervalMs = kReopenIntervalMs;
};

} // namespace rx
