#pragma once
#include <QIODevice>
#include <QString>
#include <memory>

namespace rx {

struct MemoryChannel;

// A serial line inside the process, for systems without pseudo-terminals: the device end (a
// virtual line's modules, a virtual source) serves it under a name such as "virtual:1", and
// the bench opens that name as it would open a port. Each end is a sequential QIODevice of
// the thread that made it; bytes written at one end arrive at the other, whose readyRead
// comes in its own thread's event loop. The bench end's character format reaches the device
// end as a terminal's settings reach the master side of a pseudo-terminal.
//
// The device end stays while bench ends come and go, one at a time, as a port opened and
// closed; what the device sends while no bench end is there is lost. When the device end goes,
// the line is hung up: its bench end reports hungUp() and its name is free.
class MemoryPort : public QIODevice {
    Q_OBJECT
public:
    ~MemoryPort() override;

    // Whether a device name is of the form a memory line is served under.
    static bool isName(const QString& device);
    // Whether a device end serves this name now.
    static bool served(const QString& name);
    // The device end of a new line, open, and the line's name.
    static std::unique_ptr<MemoryPort> serve(QString* name);
    // The bench end of the named line, open; null with a reason where nothing serves the name
    // or another bench end has it.
    static std::unique_ptr<MemoryPort> attach(const QString& name, QString* why);

    // Set at the bench end, read at either: the speed and the bits per character (start, data,
    // parity and stop bits). 9600 and 10 until set.
    void setFormat(int baud, int bitsPerCharacter);
    int baud() const;
    int bitsPerCharacter() const;
    // Bench end: whether the device end has gone.
    bool isHungUp() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    void close() override;

signals:
    // Bench end: the device end has gone (queued to the bench end's thread).
    void hungUp();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    MemoryPort(std::shared_ptr<MemoryChannel> channel, int side);
    void arrived();
    void detach();

    std::shared_ptr<MemoryChannel> m_channel;
    int m_side; // 0: the device end, 1: the bench end
};

} // namespace rx
