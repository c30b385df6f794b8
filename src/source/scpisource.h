#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <optional>

#include "source/profile.h"
#include "source/setting.h"
#include "source/standardsource.h"

class QIODevice;

namespace rx::source {

// A standard source driven over its own serial line or a TCP socket, by the commands of its
// profile.
//
// Each command is confirmed before the next goes out, as the profile says: by the source's
// answer to *OPC?, by a settle time, or by the line the source answers each command with;
// then (but for a source that answers each command) by the profile's error query, since a
// source takes a command it refuses without a word and only queues its error. An error code
// other than "no error", or an answer other than the accepting one, ends the request with the
// source's own error texts, after the rest of its error queue has been read. A source that
// does not answer within the step's time limit ends the request too, with what the error
// query then says, if anything. A query's answer is checked: a readback against what was
// set, the output's state against what was asked, the identity against the profile's
// pattern. Everything is driven by the event loop: nothing here waits.
class ScpiSource final : public QObject, public StandardSource {
    Q_OBJECT
public:
    explicit ScpiSource(const SourceProfile& profile, QObject* parent = nullptr);
    ~ScpiSource() override;

    // A serial source is opened at once with the profile's framing (false with the system's
    // reason); a TCP one connects in the background, a failure to connect ends the request
    // waiting for it, and the next request connects again.
    bool open(const SourceAddress& address, QString* why);
    void close();
    const SourceProfile& profile() const { return m_profile; }
    const SourceAddress& address() const { return m_address; }

    // The init sequence, then the identity query: done with the source's identity, or with
    // why the session could not begin (an identity other than the profile's among them).
    void begin(Begun done) override;
    // The wiring goes out with the first point of a session and again only when it changes.
    void setPoint(const SourcePoint& point, const Ranges& ranges, Done done) override;
    void setOutput(bool on, Done done) override;
    // The output off where an "on" has gone out since it was last switched off, then the
    // teardown sequence, which is sent even when the output would not switch off; done with
    // the first failure.
    void end(Done done) override;
    // Drops what is queued and the request under way. Where the source still owes that request
    // a line, the next request waits for it (no longer than the request had left) and drops it,
    // so that no answer is ever taken for a later question.
    void cancel() override;
    // The identity query alone, its answer checked as begin() checks it.
    void identify(Begun done);
    // An "on" has gone out and no "off" has stood since.
    bool outputMayBeOn() const { return m_outputOn; }

signals:
    // Every line as it goes out and as it comes in.
    void lineSent(const QString& line);
    void lineReceived(const QString& line);

private:
    // Owed: a request was cancelled while the source still owed it a line, which is waited for
    // and dropped before the next request starts.
    enum class Await { Nothing, Connect, Settle, Opc, Reply, Error, Drain, ErrorAfterSilence, Answer, Owed };
    struct Request {
        QList<Command> commands;
        QString refused;       // why the profile cannot carry it out; nothing is sent
        bool onlyIfOn = false; // left out when the output is not on by then
        std::optional<Wiring> wiring;
        std::function<void(bool ok, const QString& text)> done;
    };

    void enqueue(Request r);
    void next();
    const Command& current() const;
    void sendCommand();
    void confirmed();
    void settled();
    void nextCommand();
    void askError(Await what);
    void refuse();
    void onReadable();
    void onLine(const QString& line);
    void onTimeout();
    void onConnected();
    void onDeviceError(const QString& reason);
    void finish(bool ok, QString text);
    void paid();
    void write(const QString& line);
    void arm(int ms);

    SourceProfile m_profile;
    QPointer<QIODevice> m_io;
    bool m_tcp = false;
    bool m_connected = false;
    SourceAddress m_address;
    QByteArray m_in;
    QTimer m_timer;
    int m_armedMs = 0;
    std::deque<Request> m_queue;
    bool m_busy = false;
    int m_command = 0; // index into the front request's commands
    Await m_await = Await::Nothing;
    QStringList m_errors; // the source's error texts for the command that failed
    QString m_silence;    // what went unanswered
    QString m_answer;     // the identity the front request has found
    bool m_outputOn = false;
    std::optional<Wiring> m_wiring; // as the source was last set in this session
};

} // namespace rx::source
