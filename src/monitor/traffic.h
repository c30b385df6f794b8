#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "link/record.h"

namespace rx::monitor {

// The lines of the traffic monitor and what a technician reads off them: plain values and
// functions, no widgets.

enum class Direction : quint8 {
    Emptied, // thrown out of the receive buffer unread
    Sent,
    Received,
};

// What a reply, or bytes emptied from the buffer, look like against the frame that asked.
struct Verdict {
    enum class Crc : quint8 { NotChecked, Good, Bad };
    Crc crc = Crc::NotChecked;
    bool judged = false;       // there were bytes and a frame with a CRC to judge them by
    bool addressAsked = true;  // the reply's address byte is the one asked
    bool functionAsked = true; // its function is the one asked (or that function's exception)
    int address = -1;          // the bytes' own address and function bytes; -1 where missing
    int function = -1;
    int exception = -1; // the exception code of an exception reply; -1 for none
    int extra = 0;      // bytes after a whole answer's CRC

    bool bad() const { return crc == Crc::Bad || !addressAsked || !functionAsked || exception >= 0 || extra > 0; }
    bool operator==(const Verdict&) const = default;
};

// A reply judged against its request. A frame without a CRC (the text line) asks for no
// particular answer: its reply is not judged. A reply longer than the threshold whose first
// threshold bytes carry their CRC is that answer with bytes after it.
Verdict judgeReply(const QByteArray& frame, bool frameHasCrc, const QByteArray& reply, int threshold = 0);
// Bytes with no request to compare them with (emptied from the buffer).
Verdict judgeBytes(const QByteArray& bytes);

// The Modbus exception code in words ("非法数据地址").
QString exceptionText(int code);
QString verdictText(const Verdict& v, Direction d);
QString outcomeText(ReplyOutcome o);
QString directionText(Direction d);

// One line of the monitor.
struct TrafficLine {
    quint64 seq = 0; // capture order, from 1
    qint64 ns = 0;   // sent: handed to the port; received: its last byte (the
                     // time it was taken when none came); emptied: their last byte
    Direction direction = Direction::Sent;
    QString who;
    QByteArray bytes;
    int threshold = 0; // the exchange's N and T; 0 for bytes emptied outside one
    int timeLimitMs = 0;
    qint64 replyNs = -1;                       // received: from the request's last byte sent to the reply's
                                               // last byte received; -1 where there is none
    ReplyOutcome outcome = ReplyOutcome::None; // received only
    Verdict verdict;                           // received and emptied
    int address = -1;                          // what the exchange asked; -1 when it asked nothing
    int function = -1;                         // -1 also for the text line
    bool write = false;                        // the exchange is no read: a write, a command, the text line
    bool error = false;                        // something went wrong in the exchange; set on all its lines
};

// The address and function an exchange's frame asks, and whether it is a write.
struct Asked {
    int address = -1;
    int function = -1;
    bool write = false;
};
Asked asked(const QByteArray& frame, bool frameHasCrc);

// The lines of an exchange as it goes out (emptied bytes, if any, then the frame) and the one
// of its reply. An exchange is in error when its reply is anything but complete and genuine,
// or bytes had to be emptied before it.
std::vector<TrafficLine> startLines(const ExchangeRecord& r);
TrafficLine replyLine(const ExchangeRecord& r);
TrafficLine emptiedLine(const QString& who, const QByteArray& bytes, qint64 lastByteNs);
bool exchangeFailed(const ExchangeRecord& r, const Verdict& reply);

// Milliseconds since the capture began and the wall clock of a monotonic time.
class TimeBase {
public:
    TimeBase(); // now
    TimeBase(qint64 originNs, QDateTime wallAtOrigin) : m_originNs(originNs), m_wall(std::move(wallAtOrigin)) {}
    double ms(qint64 ns) const { return double(ns - m_originNs) / 1e6; }
    QDateTime wall(qint64 ns) const { return m_wall.addMSecs((ns - m_originNs) / 1'000'000); }
    qint64 ns(double ms) const { return m_originNs + qint64(ms * 1e6); }

private:
    qint64 m_originNs;
    QDateTime m_wall;
};

// What the technician filters by: the address and function asked (or the line's own address
// and function bytes), errors only, writes only. A filter hides lines; it never drops any.
struct Filter {
    int address = -1;  // -1: any
    int function = -1; // -1: any
    bool errorsOnly = false;
    bool writesOnly = false;

    bool passes(const TrafficLine& line) const;
    bool any() const { return address >= 0 || function >= 0 || errorsOnly || writesOnly; }
    bool operator==(const Filter&) const = default;
};

// The columns of the list, of the text and CSV forms and of the journal.
enum Column {
    ColTime,
    ColDirection,
    ColWho,
    ColBytes,
    ColCount,
    ColThreshold,
    ColLimit,
    ColReply,
    ColOutcome,
    ColVerdict,
    kColumns
};
QStringList columnTitles();
// A line's cell as the list shows it.
QString cellText(const TrafficLine& line, int column, const TimeBase& time);

// Text form: tab-separated, the wall clock after the time. CSV: comma-separated, quoted where
// needed, the same columns.
enum class Format { Text, Csv };
QString headerLine(Format f);
QString formatLine(const TrafficLine& line, const TimeBase& time, Format f);

} // namespace rx::monitor
