#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "link/crc.h"
#include "link/frames.h"
#include "link/record.h"
#include "link/serialcontrol.h"

namespace rx {

// The one serial line, one exchange at a time.
//
// Work reaches the line as jobs: a whole tick handler or a whole command handler, which may
// chain exchanges. Jobs run first come first served, each when its turn comes; a job's
// exchange hands its reply to a continuation that belongs to the same job, so nothing else
// reaches the line in between. Nothing here waits by looping: the quiet gap before sending,
// the reply threshold and the time limit are all driven by the event loop.
class Line : public QObject {
    Q_OBJECT
public:
    using Body = std::function<void()>;
    using OnReply = std::function<void(const QByteArray& reply)>;

    explicit Line(SerialControl& port, QObject* parent = nullptr);

    SerialControl& port() { return m_port; }

    // Queues a job. 'owner' groups the jobs of one window for cancel(); 'source' (may be null)
    // lets at most one job of that source wait in the queue: a second post while one waits is
    // refused. 'purpose' names who started the job's traffic where its requests do not (the
    // owner's caption when both are empty). Returns whether the job was queued.
    bool post(QObject* owner, const void* source, Body body, const QString& purpose = {});
    // The same from the event loop itself, outside every job (a timer's timeout): on an idle
    // line with nothing waiting the job runs at once, which spares a turn of the loop.
    bool postNow(QObject* owner, const void* source, Body body, const QString& purpose = {});
    // Removes the job of 'source' that waits in the queue.
    void drop(const void* source);
    // Removes every waiting job of 'owner'; a job of 'owner' in progress finishes its
    // exchange on the line, but its continuation is not called.
    void cancel(const QObject* owner);
    bool queued(const void* source) const;

    // From inside a job: one exchange (an empty frame sends nothing and only listens). The reply (all bytes waiting when at least
    // req.threshold have arrived, or when req.timeLimitMs have passed since the send) goes
    // to onReply, which may start the job's next exchange. On a closed port the exchange
    // ends at once with an empty reply, unless the port was lost and opens again now
    // (SerialControl::reopenAfterLoss), so that polling resumes when the device is back.
    // A command to the broadcast address (isBroadcastCommand) is never sent: the exchange
    // ends at once with an empty reply and broadcastRefused tells of it.
    void exchange(const Request& req, OnReply onReply);

    // Runs 'then' from the event loop once the job in progress has ended (at once when the
    // line is idle), unless 'context' (not null) is gone by then. What must not hold the
    // line, such as a message box the operator may leave open, goes here.
    void afterJob(QObject* context, std::function<void()> then);

    bool idle() const { return !m_current.active; }
    // The owner of the job in progress; null when there is none, it has none or it is gone.
    QObject* jobOwner() const { return m_current.active ? m_current.owner.data() : nullptr; }
    int queueLength() const { return int(m_queue.size()); }

    // The CRC of the last frame sent that carries one, as its request gives it.
    CrcPair CrcBytes{};

signals:
    void frameSent(const QByteArray& frame);
    void replyTaken(const QByteArray& reply, qint64 sentNs, qint64 takenNs);
    void lineLost(const QString& device, const QString& reason);
    void broadcastRefused(const QByteArray& frame);

    // For a traffic monitor; nothing is put together while nobody listens. An exchange is
    // reported when its frame has gone out (the reply fields still empty), and again, whole,
    // when its reply has been taken. Bytes thrown out of the receive buffer other than just
    // before a send (the Test command, a port closed) are reported on their own.
    void exchangeStarted(const rx::ExchangeRecord& record);
    void exchangeEnded(const rx::ExchangeRecord& record);
    void inputEmptied(const QString& who, const QByteArray& bytes, qint64 lastByteNs);

private:
    struct Job {
        QPointer<QObject> owner;
        bool hasOwner = false;
        const void* source = nullptr;
        Body body;
        QString purpose;
    };
    struct After {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    struct Current {
        bool active = false;
        bool cancelled = false;
        QPointer<QObject> owner;
        bool hasOwner = false;
        bool exchanging = false;
        bool refused = false; // a broadcast command: nothing sent, nothing taken
        QString purpose;
        Request request;
        OnReply onReply;
        qint64 quietStartNs = 0;
        qint64 sentNs = 0;
        std::vector<After> after;
        bool emptying = false; // the buffer is being emptied before the send
        bool watched = false;  // the exchange is reported
        ExchangeRecord record;
    };

    void scheduleNext();
    void runNext();
    void start(Job job);
    void afterStep();
    void trySend();
    void onBytes();
    void finishExchange();
    qint64 quietGapNs() const;
    qint64 wireNs(qsizetype bytes) const;
    void onDiscarded(const QByteArray& bytes);
    bool watched() const;
    QString who(bool inExchange) const;

    SerialControl& m_port;
    std::deque<Job> m_queue;
    Current m_current;
    QTimer m_quietTimer;
    QTimer m_limitTimer;
    bool m_nextScheduled = false;
};

// A window timer whose ticks run as jobs on the line: a tick that falls due while the line
// is busy waits for its turn, at most one waits per timer, and stopping the timer drops it.
// A tick that falls due while the timer's last one still waits is owed: it joins the queue,
// behind the others waiting, as soon as that one starts. So on a line that cannot carry every
// timer's ticks each timer has its turn once a round, none waiting more than one round of
// the others. Interval 0 means no ticks (the timer stays enabled).
class LineTimer : public QObject {
    Q_OBJECT
public:
    LineTimer(Line& line, QObject* owner, std::function<void()> tick, QObject* parent = nullptr);
    ~LineTimer() override;

    void setInterval(int ms);
    int interval() const { return m_interval; }
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

private:
    void due();
    void update();

    Line& m_line;
    QObject* m_owner;
    std::function<void()> m_tick;
    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
    bool m_owed = false;
};

} // namespace rx
