#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/framer.h"
#include "sim/module.h"

namespace rx::sim {

class Endpoint;

// A line of virtual modules: it owns the master side of a pseudo-terminal (the bench opens
// the slave path like a serial port) or serves a real serial port, frames what arrives as a
// Modbus RTU slave does and lets the modules at the addressed station answer. Frames with a
// bad CRC are ignored; address 0 is a broadcast that is executed and never answered.
//
// The line lives in one thread: create it, open it and add its modules, then, if wanted,
// move it to another thread; from then on call it only through that thread's event loop
// (QMetaObject::invokeMethod). slavePath() may be read from any thread once open.
//
// Close the bench's port before the line where possible: the line's close() hangs up the
// bench's side (which then sees the device go away).
class VirtualLine : public QObject {
    Q_OBJECT
public:
    explicit VirtualLine(QObject* parent = nullptr);
    ~VirtualLine() override;

    // A new pseudo-terminal; the bench opens slavePath().
    bool openPty(QString* why);
    // A real serial port at the given speed, 8 data bits, no parity, one stop bit.
    bool openDevice(const QString& device, int baud, QString* why);
    bool isOpen() const { return m_endpoint != nullptr; }
    QString slavePath() const { return m_path; }
    // Ends the line at once, as an adapter pulled out; replies not yet sent are lost.
    void close();
    // A stable name for the line, as /dev/serial/by-id gives an adapter: a symbolic link at
    // 'path' to the pseudo-terminal that stands for the line now. It goes with the line
    // (close(), a loss) and comes back with each openPty(), so a bench that opens the name
    // finds the line again after it has gone and returned. Empty: no such name.
    bool setStableName(const QString& path, QString* why);

    // A burst of noise: the bytes go to the bench at once, landing wherever its receiver is,
    // in the middle of a reply going out too. The modules do not hear them.
    void injectNoise(const QByteArray& bytes);

    // A module with the behaviour its model code has (plain registers for unknown models).
    Module& addModule(std::uint8_t address, const QByteArray& model);
    Module& addModule(std::unique_ptr<Module> module);
    // The first module that now answers at this address.
    Module* module(std::uint8_t address) const;
    const std::vector<std::unique_ptr<Module>>& modules() const { return m_modules; }

    // Pacing sends reply bytes one character time apart, as a real line does; without it a
    // reply goes out at once. Off by default.
    void setPacing(bool on) { m_pacing = on; }
    bool pacing() const { return m_pacing; }
    // The speed for pacing and the inter-frame gap. 0 (the default) follows the line: the
    // speed the bench set on the pseudo-terminal, or the real port's speed.
    void setBaud(int baud) { m_baud = baud; }
    // With pacing, bytes reach the line in groups of this many, as a UART's receive FIFO hands
    // them on (1, the default, sends each byte in its own character time).
    void setPacingChunk(int bytes) { m_chunk = std::max(1, bytes); }
    int baud() const;
    qint64 characterNs() const;

    // Every request frame that arrived whole (CRC right, or the text line), in order.
    const QList<QByteArray>& requests() const { return m_requests; }
    // Bytes that were dropped: frames with a bad CRC and partial frames ended by a gap.
    const QList<QByteArray>& garbled() const { return m_garbled; }
    void clearRecords();

signals:
    void requestReceived(const QByteArray& frame);
    void garbledReceived(const QByteArray& bytes);
    // A reply as it goes on the wire (after faults), when it is queued for sending.
    void replyQueued(const QByteArray& reply);
    // The last byte of a reply has been written to the line (monotonic nanoseconds).
    void replySent(const QByteArray& reply, qint64 lastByteNs);
    // The real port went away.
    void lost(const QString& reason);
    void closed();

private:
    struct Pending {
        QByteArray bytes;
        qint64 startNs = 0;
        qint64 characterNs = 0; // 0: all at once
        int sent = 0;
    };

    void attach(std::unique_ptr<Endpoint> endpoint);
    void release();
    void onBytes(const QByteArray& bytes);
    void onGap();
    void dispatch(const Framer::Frame& frame);
    void queueReply(const QByteArray& reply, int lateMs);
    void pump();
    void scheduleAt(qint64 dueNs, qint64 nowNs);
    int gapMs() const;

    std::unique_ptr<Endpoint> m_endpoint;
    QString m_path;
    QString m_stableName;
    Framer m_framer;
    QTimer m_gapTimer{this};
    QTimer m_sendTimer{this};
    std::vector<std::unique_ptr<Module>> m_modules;
    bool m_pacing = false;
    int m_chunk = 1;
    int m_baud = 0;
    std::vector<Pending> m_waiting; // by start time
    std::optional<Pending> m_active;
    qint64 m_lineFreeNs = 0;
    QList<QByteArray> m_requests;
    QList<QByteArray> m_garbled;
};

} // namespace rx::sim
