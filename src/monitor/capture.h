#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>

#include "link/record.h"
#include "monitor/counters.h"
#include "monitor/traffic.h"

namespace rx {
class Line;
}

namespace rx::monitor {

class Journal;

// What the line carried, as lines of the monitor: a ring of the newest lines, the per-module
// counters and, when one is set, the journal, which is written as the lines come. Views see
// the lines in batches, each exchange whole once its reply is in, not a frame at a time.
class Capture : public QObject {
    Q_OBJECT
public:
    static constexpr int kLines = 100'000;
    static constexpr int kPublishMs = 1000;

    // Listens to the line from now on.
    explicit Capture(Line& line, QObject* parent = nullptr, int capacity = kLines);
    // Fed through the three calls below only.
    explicit Capture(QObject* parent = nullptr, int capacity = kLines);

    // The line's reports.
    void started(const ExchangeRecord& r);
    void ended(const ExchangeRecord& r);
    void emptied(const QString& who, const QByteArray& bytes, qint64 lastByteNs);

    const TimeBase& time() const { return m_time; }
    int capacity() const { return m_capacity; }
    std::size_t size() const { return m_lines.size(); }
    // The lines kept are numbered firstSeq() up to, not including, endSeq(); the views may
    // show those before publishedEnd().
    quint64 firstSeq() const { return m_firstSeq; }
    quint64 endSeq() const { return m_firstSeq + m_lines.size(); }
    quint64 publishedEnd() const { return m_published; }
    const TrafficLine& line(quint64 seq) const { return m_lines[std::size_t(seq - m_firstSeq)]; }
    // What the lines kept take: each line's own size and the bytes it holds (their whole
    // allocation). A poll's line takes about 150 bytes, a full ring of kLines about 15 MiB.
    std::size_t heldBytes() const { return m_heldBytes; }
    static std::size_t lineBytes(const TrafficLine& line);
    // Publishes what has settled at once, not at the next batch.
    void publish();
    // Empties the list; the counters stay.
    void clear();

    Counters& counters() { return m_counters; }
    const Counters& counters() const { return m_counters; }

    // The journal that gets every line as it is captured; not owned, may be null.
    void setJournal(Journal* journal) { m_journal = journal; }

signals:
    // Lines [from, to) may be shown.
    void published(quint64 from, quint64 to);
    // Lines before 'before' have left the ring; views let go of them at once.
    void dropped(quint64 before);
    void cleared();

private:
    void append(TrafficLine line);
    void settle();

    int m_capacity;
    TimeBase m_time;
    std::deque<TrafficLine> m_lines;
    quint64 m_firstSeq = 1;
    quint64 m_published = 1;
    quint64 m_settled = 1;  // lines before it belong to no exchange in progress
    quint64 m_openFrom = 0; // the first line of the exchange in progress; 0 for none
    Counters m_counters;
    Journal* m_journal = nullptr;
    QTimer m_publish;
    std::size_t m_heldBytes = 0;
};

} // namespace rx::monitor
