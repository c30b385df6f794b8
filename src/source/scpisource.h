#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>

#include "source/profile.h"
#include "source/setting.h"
#include "source/standardsource.h"

class QIODevice;

namespace rx::source {

// A standard source driven over SCPI on its own serial line or a TCP socket, by the commands
// of its profile.
//
// Each command is confirmed before the next goes out: by the source's answer to *OPC? or by
// the profile's settle time, then by SYST:ERR?, since a source takes a command it refuses
// without a word and only queues its error. An answer "0,..." lets the command stand; any
// other ends the request with the source's own error text, after the rest of its error queue
// has been read. A source that does not answer within the profile's time limit ends the
// request too, with what SYST:ERR? then says, if anything. Everything is driven by the event
// loop: nothing here waits.
class ScpiSource final : public QObject, public StandardSource {
    Q_OBJECT
public:
    explicit ScpiSource(const SourceProfile& profile, QObject* parent = nullptr);
    ~ScpiSource() override;

    // A serial source is opened at once (false with the system's reason); a TCP one connects
    // in the background, a failure to connect ends the request waiting for it, and the next
    // request connects again.
    bool open(const SourceAddress& address, QString* why);
    void close();
    const SourceProfile& profile() const { return m_profile; }

    void setPoint(const SourcePoint& point, const Ranges& ranges, Done done) override;
    void setOutput(bool on, Done done) override;
    void cancel() override;
    // The source's answer to *IDN?.
    void identify(std::function<void(bool ok, const QString& identityOrError)> done);

signals:
    // Every line as it goes out and as it comes in.
    void lineSent(const QString& line);
    void lineReceived(const QString& line);

private:
    enum class Await { Nothing, Connect, Settle, Opc, Error, Drain, ErrorAfterSilence, Answer };
    struct Request {
        QStringList commands;
        QString query;   // instead of commands: one query whose answer is the result
        QString refused; // why the profile cannot carry it out; nothing is sent
        std::function<void(bool ok, const QString& text)> done;
    };

    void enqueue(Request r);
    void next();
    void sendCommand();
    void askError(Await what);
    void onReadable();
    void onLine(const QString& line);
    void onTimeout();
    void onConnected();
    void onDeviceError(const QString& reason);
    void finish(bool ok, const QString& text);
    void write(const QString& line);
    void arm(int ms);

    SourceProfile m_profile;
    QPointer<QIODevice> m_io;
    bool m_tcp = false;
    bool m_connected = false;
    SourceAddress m_address;
    QByteArray m_in;
    QTimer m_timer;
    std::deque<Request> m_queue;
    bool m_busy = false;
    int m_command = 0; // index into the front request's commands
    Await m_await = Await::Nothing;
    QStringList m_errors; // the source's error texts for the command that failed
    QString m_silence;    // what went unanswered
};

} // namespace rx::source
