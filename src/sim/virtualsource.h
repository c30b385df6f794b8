#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "sim/sourcemodel.h"

class QTcpServer;
class QTcpSocket;

namespace rx::sim {

class Endpoint;
class VirtualLine;

// A virtual standard source: SourceModel in one of its dialects on a pseudo-terminal of its own
// (opened like a serial port) and, if asked, on a TCP port of the loopback, driving the
// modules of a virtual line. Each line it takes is applied to the line's modules at once. It
// lives in the line's thread: make it there, or make it a child of the line before the line
// moves.
class VirtualSource : public QObject {
    Q_OBJECT
public:
    explicit VirtualSource(VirtualLine& line, QObject* parent = nullptr);
    ~VirtualSource() override;

    bool openPty(QString* why);
    QString slavePath() const { return m_path; }
    // Raw SCPI on 127.0.0.1 at 'port' (0: any free port), one client at a time.
    bool listen(quint16 port, QString* why);
    quint16 tcpPort() const;

    SourceModel& model() { return m_model; }
    // Speaks another dialect from now on, as that dialect's source starts.
    void setDialect(SourceDialect dialect) { m_model = SourceModel(dialect); }
    // A source that has hung: it reads every line and answers none, and does nothing.
    void setSilent(bool on) { m_silent = on; }
    // A slow source: each answer goes out this long after the line it answers (0: at once).
    void setAnswerDelay(int ms) { m_answerDelayMs = ms; }

signals:
    void lineReceived(const QString& line);

private:
    void take(QByteArray& buffer, const QByteArray& bytes, const std::function<void(const QByteArray&)>& reply);

    VirtualLine& m_line;
    SourceModel m_model;
    std::unique_ptr<Endpoint> m_endpoint;
    QString m_path;
    QByteArray m_ptyIn;
    QTcpServer* m_server = nullptr;
    bool m_silent = false;
    int m_answerDelayMs = 0;
};

} // namespace rx::sim
