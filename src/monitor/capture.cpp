/*
 * Numbers the frames that a line reports, keeps the newest in a ring and hands them to views in
 * batches. An exchange opens in started() and ends in ended(), which settles all lines so far; a
 * timer then publishes up to the settled mark. The marks keep the order first, published, settled,
 * end, and both append() and clear() restore it when lines leave.
 */
#include "monitor/capture.h"

#include <algorithm>

#include "link/frames.h"
#include "link/line.h"
#include "monitor/journal.h"

namespace rx::monitor {

Capture::Capture(QObject* parent, int capacity) : QObject(parent), m_capacity(std::max(1, capacity))
{
    m_publish.setSingleShot(true);
    m_publish.setInterval(kPublishMs);
    connect(&m_publish, &QTimer::timeout, this, &Capture::publish);
}

Capture::Capture(Line& line, QObject* parent, int capacity) : Capture(parent, capacity)
{
    connect(&line, &Line::exchangeStarted, this, &Capture::started);
    connect(&line, &Line::exchangeEnded, this, &Capture::ended);
    connect(&line, &Line::inputEmptied, this, &Capture::emptied);
}

void Capture::append(TrafficLine line)
{
    // At the default capacity of 100000 a full ring gives up 1000 lines at once; a capacity below
    // 200 gives up one.
    if (int(m_lines.size()) >= m_capacity) {
        // The oldest hundredth goes at once, so that the views drop lines seldom and in blocks.
        const std::size_t n = std::max<std::size_t>(1, std::size_t(m_capacity) / 100);
        for (std::size_t k = 0; k < n; ++k)
            m_heldBytes -= lineBytes(m_lines[k]);
        m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(n));
        m_firstSeq += n;
        // Marks into the dropped block move up to the first line kept; an index taken from an
        // older number would wrap, being unsigned.
        m_published = std::max(m_published, m_firstSeq);
        m_settled = std::max(m_settled, m_firstSeq);
        if (m_openFrom)
            m_openFrom = std::max(m_openFrom, m_firstSeq);
        emit dropped(m_firstSeq);
    }
    line.seq = endSeq();
    // The line keeps its bytes in an allocation of their own, whatever buffer they came in.
    line.bytes = ownBytes(line.bytes);
    if (m_journal)
        m_journal->write(line, m_time);
    m_heldBytes += lineBytes(line);
    m_lines.push_back(std::move(line));
}

std::size_t Capture::lineBytes(const TrafficLine& line)
{
    return sizeof(TrafficLine) + (line.bytes.isEmpty() ? 0 : std::size_t(line.bytes.capacity()));
}

void Capture::settle()
{
    m_settled = endSeq();
    // A running timer is left alone: restarted by each exchange, it might not fire while polling
    // goes on.
    if (!m_publish.isActive())
        m_publish.start();
}

void Capture::started(const ExchangeRecord& r)
{
    m_openFrom = endSeq();
    for (TrafficLine& l : startLines(r))
        append(std::move(l));
}

void Capture::ended(const ExchangeRecord& r)
{
    TrafficLine reply = replyLine(r);
    // The exchange's frame is listed with its reply, and found with it among the errors.
    if (m_openFrom && reply.error)
        for (quint64 s = m_openFrom; s < endSeq(); ++s)
            m_lines[std::size_t(s - m_firstSeq)].error = true;
    m_openFrom = 0;
    append(std::move(reply));
    m_counters.add(r);
    settle();
}

void Capture::emptied(const QString& who, const QByteArray& bytes, qint64 lastByteNs)
{
    append(emptiedLine(who, bytes, lastByteNs));
    // Within an exchange the line stays unsettled until ended() settles it with the reply.
    if (!m_openFrom)
        settle();
}

void Capture::publish()
{
    m_publish.stop();
    if (m_settled <= m_published)
        return;
    const quint64 from = m_published;
    m_published = m_settled;
    emit published(from, m_published);
}

void Capture::clear()
{
    m_firstSeq = endSeq();
    m_lines.clear();
    m_heldBytes = 0;
    m_published = m_settled = m_firstSeq;
    // An exchange in progress stays open, so ended() looks for its frames only among lines still
    // kept.
    if (m_openFrom)
        m_openFrom = m_firstSeq;
    emit cleared();
}

} // namespace rx::monitor
