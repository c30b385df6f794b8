/*
 * Joins two QIODevice ends through a shared channel that holds one input buffer for each. A
 * registry maps names to channels: serving adds a line, attaching looks it up, and the device
 * end's going removes it. A write appends to the other end's input and queues a wake-up there,
 * which emits readyRead in that end's thread. The registry's mutex and a channel's mutex are never
 * held together, so they cannot deadlock against each other.
 */
#include "platform/memoryport.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace rx {

// What both ends share. Each end's pointer, its input and whether a wake-up is on its way to
// it are guarded by the mutex: an end clears its pointer under it before it is destroyed, so
// a wake-up is only ever posted to a living end (Qt drops the events of a deleted object).
struct MemoryChannel {
    QMutex mutex;
    QString name;
    MemoryPort* ends[2] = {nullptr, nullptr};
    QByteArray input[2];
    bool wakePosted[2] = {false, false};
    bool hungUp = false;
    std::atomic<int> baud{9600};
    std::atomic<int> bitsPerCharacter{10};
};

namespace {

const QString kPrefix = QStringLiteral("virtual:");

struct Registry {
    QMutex mutex;
    // Weak, so the registry keeps no channel alive; the ends own it.
    QHash<QString, std::weak_ptr<MemoryChannel>> lines;
    int last = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

// Takes no lock itself: attach() already holds the channel's mutex, which is not recursive, and
// serve() still holds the registry's, so nobody can have looked the channel up yet.
MemoryPort::MemoryPort(std::shared_ptr<MemoryChannel> channel, int side) : m_channel(std::move(channel)), m_side(side)
{
    m_channel->ends[side] = this;
    QIODevice::open(QIODevice::ReadWrite);
}

MemoryPort::~MemoryPort() { detach(); }

bool MemoryPort::isName(const QString& device) { return device.startsWith(kPrefix, Qt::CaseInsensitive); }

bool MemoryPort::served(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // An unknown name yields an empty weak pointer, which counts as expired.
    return !r.lines.value(name.toLower()).expired();
}

std::unique_ptr<MemoryPort> MemoryPort::serve(QString* name)
{
    auto channel = std::make_shared<MemoryChannel>();
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    channel->name = kPrefix + QString::number(++r.last);
    r.lines.insert(channel->name, channel);
    *name = channel->name;
    return std::unique_ptr<MemoryPort>(new MemoryPort(channel, 0));
}

std::unique_ptr<MemoryPort> MemoryPort::attach(const QString& name, QString* why)
{
    std::shared_ptr<MemoryChannel> channel;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        channel = r.lines.value(name.toLower()).lock();
    }
    if (!channel) {
        *why = QStringLiteral("%1: 没有这条线路").arg(name);
        return nullptr;
    }
    QMutexLocker lock(&channel->mutex);
    // The device end may go between the lookup and this lock, so the channel found is checked
    // again under its own mutex.
    if (channel->hungUp || !channel->ends[0]) {
        *why = QStringLiteral("%1: 没有这条线路").arg(name);
        return nullptr;
    }
    if (channel->ends[1]) {
        *why = QStringLiteral("串口正被其他程序使用");
        return nullptr;
    }
    channel->input[1].clear();
    return std::unique_ptr<MemoryPort>(new MemoryPort(channel, 1));
}

void MemoryPort::setFormat(int baud, int bitsPerCharacter)
{
    m_channel->baud = baud;
    m_channel->bitsPerCharacter = bitsPerCharacter;
}

int MemoryPort::baud() const { return m_channel->baud; }

int MemoryPort::bitsPerCharacter() const { return m_channel->bitsPerCharacter; }

bool MemoryPort::isHungUp() const
{
    QMutexLocker lock(&m_channel->mutex);
    return m_channel->hungUp;
}

qint64 MemoryPort::bytesAvailable() const
{
    QMutexLocker lock(&m_channel->mutex);
    // Adds what QIODevice has already taken out of the channel into its own read buffer.
    return m_channel->input[m_side].size() + QIODevice::bytesAvailable();
}

void MemoryPort::close()
{
    detach();
    QIODevice::close();
}

void MemoryPort::detach()
{
    if (!m_channel)
        return;
    MemoryChannel& c = *m_channel;
    MemoryPort* bench = nullptr;
    {
        QMutexLocker lock(&c.mutex);
        // Makes a second call harmless: close() detaches and the destructor does so again. It also
        // leaves alone a later bench end that has taken the place since.
        if (c.ends[m_side] != this)
            return;
        c.ends[m_side] = nullptr;
        c.input[m_side].clear();
        c.wakePosted[m_side] = false;
        if (m_side == 0) {
            c.hungUp = true;
            c.input[1].clear();
            bench = c.ends[1];
            // Posted with the mutex held, because the bench end must take it to clear its pointer
            // and so cannot be destroyed meanwhile.
            if (bench)
                QMetaObject::invokeMethod(bench, &MemoryPort::hungUp, Qt::QueuedConnection);
        }
    }
    if (m_side == 0) {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        r.lines.remove(c.name);
    }
}

qint64 MemoryPort::readData(char* data, qint64 maxSize)
{
    QMutexLocker lock(&m_channel->mutex);
    QByteArray& in = m_channel->input[m_side];
    // With nothing waiting this gives 0, which on a sequential device means no data yet, not an
    // error.
    const qint64 n = std::min<qint64>(maxSize, in.size());
    std::copy_n(in.constData(), n, data);
    in.remove(0, n);
    return n;
}

qint64 MemoryPort::writeData(const char* data, qint64 size)
{
    MemoryChannel& c = *m_channel;
    QMutexLocker lock(&c.mutex);
    if (c.ends[m_side] != this) {
        setErrorString(QStringLiteral("线路已关闭"));
        return -1;
    }
    const int other = 1 - m_side;
    MemoryPort* peer = c.ends[other];
    if (!peer)
        return size; // nobody listens: the bytes go nowhere, as on a line with no receiver
    c.input[other].append(data, size);
    // One wake-up serves all writes until it is delivered: three writes of 8 bytes before then
    // leave 24 bytes and one readyRead.
    if (!c.wakePosted[other]) {
        c.wakePosted[other] = true;
        QMetaObject::invokeMethod(peer, &MemoryPort::arrived, Qt::QueuedConnection);
    }
    return size;
}

void MemoryPort::arrived()
{
    {
        QMutexLocker lock(&m_channel->mutex);
        // Cleared before the signal, so that bytes written while the reader is at work post a new
        // wake-up.
        m_channel->wakePosted[m_side] = false;
        if (m_channel->input[m_side].isEmpty())
            return;
    }
    // Emitted after the lock is released, since a slot that reads comes back into readData(),
    // which takes the same mutex.
    emit readyRead();
}

} // namespace rx
