#include "link/line.h"

#include <QMetaMethod>
#include <algorithm>

namespace rx {
namespace {

// The line must have been quiet for 3.5 character times before a frame goes out; a line that
// keeps chattering holds a request back at most this long.
constexpr qint64 kMaxQuietWaitNs = 20'000'000;

} // namespace

Line::Line(SerialControl& port, QObject* parent) : QObject(parent), m_port(port)
{
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    m_limitTimer.setSingleShot(true);
    m_limitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, &Line::trySend);
    connect(&m_limitTimer, &QTimer::timeout, this, &Line::finishExchange);
    connect(&m_port, &SerialControl::bytesArrived, this, &Line::onBytes);
    // A port closed under an exchange (settings changed, device gone) ends it at once.
    connect(&m_port, &SerialControl::closed, this, [this] {
        // Queued, so the continuation does not run inside the port's own close().
        if (m_current.exchanging)
            QMetaObject::invokeMethod(this, &Line::finishExchange, Qt::QueuedConnection);
    });
    connect(&m_port, &SerialControl::lost, this, &Line::lineLost);
    connect(&m_port, &SerialControl::inputDiscarded, this, &Line::onDiscarded);
}

bool Line::post(QObject* owner, const void* source, Body body, const QString& purpose)
{
    if (source && queued(source))
        return false;
    Job job;
    job.owner = owner;
    job.hasOwner = owner != nullptr;
    job.source = source;
    job.body = std::move(body);
    job.purpose = purpose;
    m_queue.push_back(std::move(job));
    scheduleNext();
    return true;
}

bool Line::postNow(QObject* owner, const void* source, Body body, const QString& purpose)
{
    if (m_current.active || !m_queue.empty())
        return post(owner, source, std::move(body), purpose);
    start(Job{owner, owner != nullptr, source, std::move(body), purpose});
    return true;
}

bool Line::queued(const void* source) const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [&](const Job& j) { return j.source == source; });
}

void Line::drop(const void* source)
{
    std::erase_if(m_queue, [&](const Job& j) { return j.source == source; });
}

void Line::cancel(const QObject* owner)
{
    std::erase_if(m_queue, [&](const Job& j) { return j.hasOwner && j.owner == owner; });
    // The running job is no longer in the queue, so it is only marked: finishExchange then skips
    // its continuation and exchange() starts nothing more for it.
    if (m_current.active && m_current.hasOwner && m_current.owner == owner)
        m_current.cancelled = true;
}

void Line::scheduleNext()
{
    if (m_current.active || m_nextScheduled || m_queue.empty())
        return;
    // Never run a job from inside another one's call stack.
    m_nextScheduled = true;
    QMetaObject::invokeMethod(this, &Line::runNext, Qt::QueuedConnection);
}

void Line::runNext()
{
    m_nextScheduled = false;
    if (m_current.active)
        return;
    while (!m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        if (job.hasOwner && !job.owner)
            continue; // its window is gone
        start(std::move(job));
        return;
    }
}

void Line::start(Job job)
{
    m_current = Current{};
    m_current.active = true;
    m_current.owner = job.owner;
    m_current.hasOwner = job.hasOwner;
    m_current.purpose = job.purpose;
    job.body();
    afterStep();
}

void Line::afterStep()
{
    if (m_current.exchanging)
        return;
    std::vector<After> after = std::move(m_current.after);
    m_current = Current{};
    scheduleNext();
    for (After& a : after)
        if (a.context)
            QMetaObject::invokeMethod(a.context, std::move(a.then), Qt::QueuedConnection);
}

void Line::afterJob(QObject* context, std::function<void()> then)
{
    if (m_current.active)
        m_current.after.push_back({context, std::move(then)});
    else
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

void Line::exchange(const Request& req, OnReply onReply)
{
    Q_ASSERT(m_current.active && !m_current.exchanging);
    // A cancelled job gets no reply at all here: onReply is dropped and the job ends at the next
    // afterStep.
    if (!m_current.active || m_current.exchanging || m_current.cancelled)
        return;
    m_current.exchanging = true;
    m_current.request = req;
    m_current.onReply = std::move(onReply);
    if (isBroadcastCommand(req.frame)) {
        // Every module would carry it out: the exchange ends unsent, the buffer untouched.
        m_current.refused = true;
        emit broadcastRefused(req.frame);
        QMetaObject::invokeMethod(this, &Line::finishExchange, Qt::QueuedConnection);
        return;
    }
    if (!m_port.portOpen() && !m_port.reopenAfterLoss()) {
        // Nothing can be sent: the exchange ends at once with an empty reply.
        QMetaObject::invokeMethod(this, &Line::finishExchange, Qt::QueuedConnection);
        return;
    }
    m_current.quietStartNs = monotonicNs();
    trySend();
}

qint64 Line::quietGapNs() const
{
    const PortSettings& s = m_port.portSettings();
    // 3.5 characters in nanoseconds: at 9600 baud and 10 bits a character, 10 * 3,500,000,000 /
    // 9600 gives 3,645,833 ns, about 3.6 ms.
    return qint64(bitsPerCharacter(s)) * 3'500'000'000LL / std::max(1, s.baud);
}

qint64 Line::wireNs(qsizetype bytes) const
{
    const PortSettings& s = m_port.portSettings();
    return qint64(bitsPerCharacter(s)) * bytes * 1'000'000'000LL / std::max(1, s.baud);
}

bool Line::watched() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&Line::exchangeStarted))
           || isSignalConnected(QMetaMethod::fromSignal(&Line::exchangeEnded));
}

QString Line::who(bool inExchange) const
{
    if (inExchange && !m_current.request.purpose.isEmpty())
        return m_current.request.purpose;
    if (!m_current.purpose.isEmpty())
        return m_current.purpose;
    const QObject* owner = jobOwner();
    if (!owner)
        return {};
    // A window's caption; windowTitle is a property of every widget.
    const QString caption = owner->property("windowTitle").toString();
    return caption.isEmpty() ? owner->objectName() : caption;
}

void Line::onDiscarded(const QByteArray& bytes)
{
    if (m_current.emptying) {
        m_current.record.emptied += bytes;
        m_current.record.emptiedNs = m_port.lastReceiveNs();
        return;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&Line::inputEmptied)))
        emit inputEmptied(who(false), bytes, m_port.lastReceiveNs());
}

void Line::trySend()
{
    if (!m_current.exchanging || m_current.sentNs)
        return;
    if (!m_port.portOpen()) {
        finishExchange();
        return;
    }
    const qint64 now = monotonicNs();
    const qint64 quietUntil = m_port.lastReceiveNs() + quietGapNs();
    const qint64 giveUpAt = m_current.quietStartNs + kMaxQuietWaitNs;
    if (now < quietUntil && now < giveUpAt) {
        const qint64 waitNs = std::min(quietUntil, giveUpAt) - now;
        m_quietTimer.start(std::max<int>(1, int((waitNs + 999'999) / 1'000'000)));
        return;
    }
    const Request& req = m_current.request;
    m_current.watched = watched();
    m_current.record = ExchangeRecord{};
    if (req.emptyFirst) {
        m_current.emptying = true;
        m_port.discardInput();
        m_current.emptying = false;
    }
    if (req.crc)
        CrcBytes = *req.crc;
    m_port.expect(req.threshold);
    m_current.sentNs = monotonicNs();
    if (!req.frame.isEmpty()) { // an empty frame only listens
        m_port.output(req.frame);
        emit frameSent(req.frame);
    }
    // No reply of 'threshold' bytes can be in before the frame and all but the last of them
    // have crossed the wire: until then the bytes are left to gather in the device. (A
    // threshold of 1 asks to see every byte as it comes; one past the longest frame of the
    // line listens for whatever comes until the time limit.)
    constexpr int kLongestFrame = 256;
    if (req.threshold > 1 && req.threshold <= kLongestFrame && m_port.inBufferCount() < req.threshold)
        m_port.holdReads(wireNs(req.frame.size() + req.threshold - 1));
    m_limitTimer.start(std::max(0, req.timeLimitMs));
    if (m_current.watched) {
        ExchangeRecord& r = m_current.record;
        r.who = who(true);
        r.frame = req.frame;
        r.frameHasCrc = req.crc.has_value();
        r.sentNs = m_current.sentNs;
        r.lastSentNs = r.sentNs + wireNs(req.frame.size());
        r.threshold = req.threshold;
        r.timeLimitMs = req.timeLimitMs;
        emit exchangeStarted(r);
    }
    onBytes();
}

void Line::onBytes()
{
    if (!m_current.exchanging || !m_current.sentNs || m_port.inBufferCount() < m_current.request.threshold)
        return;
    const auto& complete = m_current.request.complete;
    if (!complete || complete(m_port.received()))
        finishExchange();
    else
        m_port.expect(1); // not the answer yet: look at every byte that follows
}

// Common end of an exchange, whether enough bytes came, the time limit passed, the port closed or
// the frame was refused. A call that finds no exchange open does nothing.
void Line::finishExchange()
{
    if (!m_current.exchanging)
        return;
    m_limitTimer.stop();
    m_quietTimer.stop();
    // Takes whatever has come, so after the time limit the reply may be shorter than the
    // threshold.
    const QByteArray reply = m_current.refused ? QByteArray() : m_port.input();
    const qint64 sentNs = m_current.sentNs;
    const qint64 takenNs = monotonicNs();
    // Cleared before the continuation runs, since exchange() refuses to start while it is set.
    m_current.exchanging = false;
    m_current.refused = false;
    m_current.sentNs = 0;
    emit replyTaken(reply, sentNs, takenNs);
    if (m_current.watched && sentNs) { // an exchange on a closed port put nothing on the line
        ExchangeRecord& r = m_current.record;
        r.reply = reply;
        r.lastReceivedNs = reply.isEmpty() ? 0 : m_port.lastReceiveNs();
        r.takenNs = takenNs;
        r.outcome = judge(m_current.request, reply);
        emit exchangeEnded(r);
    }
    m_current.watched = false;
    // Moved out because the continuation may start an exchange that overwrites m_current.onReply
    // while it is still running.
    OnReply next = std::move(m_current.onReply);
    if (!m_current.cancelled && (!m_current.hasOwner || m_current.owner))
        next(reply);
    afterStep();
}

LineTimer::LineTimer(Line& line, QObject* owner, std::function<void()> tick, QObject* parent)
    : QObject(parent), m_line(line), m_owner(owner), m_tick(std::move(tick))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LineTimer::due);
}

void LineTimer::due()
{
    if (m_line.queued(this)) {
        m_owed = true;
        return;
    }
    m_line.postNow(m_owner, this, [this] {
        if (m_owed) {
            m_owed = false;
            due();
        }
        if (m_enabled)
            m_tick();
    });
}

// A waiting job captures this timer and must not outlive it.
LineTimer::~LineTimer() { m_line.drop(this); }

void LineTimer::setInterval(int ms)
{
    m_interval = std::max(0, ms);
    update();
}

void LineTimer::setEnabled(bool on)
{
    if (on && m_enabled && m_timer.isActive())
        return; // enabling a running timer does not restart its count
    m_enabled = on;
    update();
}

void LineTimer::update()
{
    if (m_enabled && m_interval > 0) {
        m_timer.start(m_interval); // a changed interval restarts the count
    } else {
        m_timer.stop();
        // Waiting and owed ticks go too, so enabling the timer again starts with a full interval.
        m_line.drop(this);
        m_owed = false;
    }
}

} // namespace rx
