/*
 * Carries bytes between an endpoint and the modules. Arriving bytes go through the framer; whole
 * frames reach dispatch(), which lets the addressed modules answer, and queueReply() sorts each
 * answer by start time for pump() to send. Two single-shot timers drive what arriving bytes do
 * not: the gap timer ends a partial frame, the send timer resumes pump(). Opening, closing, losing
 * the device and destruction all go through release(), so timers, queue, framer and endpoint are
 * reset together.
 */
#include "sim/virtualline.h"

#include <algorithm>
#include <functional>

#include "link/serialcontrol.h"
#include "sim/endpoint.h"
#include "sim/models.h"

namespace rx::sim {

namespace {

constexpr qint64 kNsPerMs = 1'000'000;
// Floor of the gap time. At 115200 baud with 10 bits, 3.5 characters last about 0.3 ms, which
// gapMs() would otherwise round up to 1 ms.
constexpr int kMinGapMs = 2;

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
    // The old endpoint goes first, so a failed open leaves the line closed.
    release();
    QString path;
    std::unique_ptr<Endpoint> endpoint = openVirtualEndpoint(this, &path, why);
    if (!endpoint)
        return false;
    m_path = path;
    attach(std::move(endpoint));
    // A failure to make the link does not fail the open: the line still works through m_path.
    if (!m_stableName.isEmpty()) {
        QString ignored;
        pointLink(m_stableName, m_path, &ignored);
    }
    return true;
}

bool VirtualLine::setStableName(const QString& path, QString* why)
{
    // The old link is taken away before the new name replaces it in m_stableName, the one place
    // that remembers it.
    if (!m_stableName.isEmpty() && m_stableName != path)
        pointLink(m_stableName, QString(), why);
    m_stableName = path;
    // While the line is closed the name is just stored; the next openPty() makes the link.
    if (path.isEmpty() || !m_endpoint)
        return true;
    return pointLink(path, m_path, why);
}

void VirtualLine::injectNoise(const QByteArray& bytes)
{
    // Bypasses the reply queue and pacing, so noise can land between the bytes of a reply being
    // sent.
    if (m_endpoint && !bytes.isEmpty())
        m_endpoint->send(bytes);
}

bool VirtualLine::openDevice(const QString& device, int baud, QString* why)
{
    release();
    std::unique_ptr<Endpoint> endpoint = openSerialEndpoint(this, device, baud, why);
    if (!endpoint)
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
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                // Released before the signal, so a slot finds the line closed and may open it
                // again.
                release();
                emit lost(reason);
            },
            Qt::QueuedConnection);
    };
    m_endpoint = std::move(endpoint);
}

void VirtualLine::release()
{
    m_gapTimer.stop();
    m_sendTimer.stop();
    m_waiting.clear();
    m_active.reset();
    // A fresh framer keeps half a frame from the old endpoint from joining the first bytes of the
    // next one.
    m_framer = Framer();
    if (m_endpoint && !m_stableName.isEmpty()) {
        QString ignored;
        pointLink(m_stableName, QString(), &ignored); // the name goes with the device
    }
    m_endpoint.reset();
}

void VirtualLine::close()
{
    // Closing a closed line emits nothing.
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
    // With duplicate addresses this finds the one added first, while dispatch() lets all of them
    // answer.
    for (const auto& m : m_modules)
        if (m->address() == address)
            return m.get();
    return nullptr;
}

int VirtualLine::baud() const
{
    // A speed given by setBaud() wins over the endpoint's; 9600 stands in while the line is
    // closed.
    if (m_baud > 0)
        return m_baud;
    return m_endpoint ? m_endpoint->baud() : 9600;
}

qint64 VirtualLine::characterNs() const
{
    const int bits = m_endpoint ? m_endpoint->bitsPerCharacter() : 10;
    // 10 bits at 9600 baud give 1,041,666 ns. The max() keeps a speed of 0 from dividing by zero.
    return qint64(bits) * 1'000'000'000LL / std::max(1, baud());
}

int VirtualLine::gapMs() const
{
    // 3.5 characters, rounded up to whole milliseconds: at 9600 baud 3,645,831 ns become 4 ms.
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
    // Each arrival restarts the timer, so the gap counts from the latest bytes.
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
    // Invalid frames are recorded and reported, but no module sees them.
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
    // One time for all the addressed modules, so a broadcast takes effect at the same instant
    // everywhere.
    const double seconds = double(monotonicNs()) / 1e9;
    for (Module* m : addressed) {
        const QByteArray reply = m->answer(frame.bytes, seconds);
        // A broadcast is run for its effect and its reply dropped, before faults are applied.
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
    // The character time is fixed here; a later change of speed or pacing does not touch a queued
    // reply.
    p.characterNs = m_pacing ? characterNs() : 0;
    // upper_bound keeps replies with equal start times in the order they were queued, while a late
    // one lets earlier start times pass it.
    const auto at = std::upper_bound(m_waiting.begin(), m_waiting.end(), p.startNs,
                                     [](qint64 t, const Pending& q) { return t < q.startNs; });
    m_waiting.insert(at, std::move(p));
    emit replyQueued(reply);
    pump();
}

void VirtualLine::scheduleAt(qint64 dueNs, qint64 nowNs)
{
    // Rounded up so the timer does not aim before the due time: 1.2 ms left gives 2 ms. The
    // minimum of 1 ms covers times already past.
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
            // Bytes whose character time has fully passed. At 1,041,666 ns each, 3.5 ms after the
            // start 3 bytes are due.
            const qint64 due = p.characterNs == 0 ? size : std::min(size, (now - p.startNs) / p.characterNs);
            // A receiving UART hands the bytes on in groups of m_chunk, the rest at the end.
            const qint64 ready = due == size ? size : p.sent + (due - p.sent) / m_chunk * m_chunk;
            if (ready > p.sent) {
                m_endpoint->send(p.bytes.mid(p.sent, ready - p.sent));
                p.sent = int(ready);
            }
            if (p.sent < size) {
                // Wakes when the last byte of the next group is due, or the last byte of the reply
                // if fewer remain.
                scheduleAt(p.startNs + std::min<qint64>(size, p.sent + m_chunk) * p.characterNs, now);
                return;
            }
            m_lineFreeNs = p.startNs + size * p.characterNs;
            emit replySent(p.bytes, monotonicNs());
            // Cleared after the signal, because p and the bytes passed to it live in m_active.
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
        // A reply that waited behind another starts when that one's last character ended, so two
        // replies do not overlap on the line.
        m_active->startNs = std::max(m_active->startNs, m_lineFreeNs);
    }
}

} // namespace rx::sim
