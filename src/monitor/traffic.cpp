/*
 * Turns exchange records into the lines of the monitor, and those lines into words. An exchange
 * gives startLines() as it goes out and replyLine() for its reply; both read the request through
 * asked(), and judgeReply() weighs the reply against it. The resulting Verdict feeds the error
 * mark, the verdict text and part of the filtering. For output, formatLine() builds a row from
 * cellText() plus the wall clock, under the titles of headerLine(). An address, function or
 * exception code that is missing is held as -1.
 */
#include "monitor/traffic.h"

#include <algorithm>
#include <limits>

#include "link/frames.h"
#include "platform/clock.h"
#include "platform/csv.h"

namespace rx::monitor {
namespace {

QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

// Address, function and exception of the bytes themselves, and their CRC.
Verdict look(const QByteArray& bytes)
{
    Verdict v;
    if (bytes.isEmpty())
        return v;
    v.judged = true;
    v.address = quint8(bytes[0]);
    if (bytes.size() >= 2)
        v.function = quint8(bytes[1]);
    // Fewer than three bytes cannot carry a CRC after anything.
    v.crc = crcMatches(bytes) ? Verdict::Crc::Good : Verdict::Crc::Bad;
    return v;
}

} // namespace

Verdict judgeReply(const QByteArray& frame, bool frameHasCrc, const QByteArray& reply, int threshold)
{
    // An unjudged Verdict keeps its defaults, for which bad() is false, so the exchange then rests
    // on its outcome alone.
    if (!frameHasCrc || frame.size() < 2)
        return {};
    Verdict v = look(reply);
    if (!v.judged)
        return v;
    // look() took the CRC over the whole reply, which trailing bytes normally spoil. With a
    // threshold of 8 and 10 bytes received, a CRC that holds over the first 8 makes the answer
    // Good with 2 extra; bad() still reports it because of the extra.
    if (threshold > 0 && reply.size() > threshold && crcMatches(reply.first(threshold))) {
        v.crc = Verdict::Crc::Good;
        v.extra = int(reply.size()) - threshold;
    }
    const int function = quint8(frame[1]);
    v.addressAsked = v.address == quint8(frame[0]);
    // An exception reply repeats the function with its top bit set: 0x83 answers 0x03. It counts
    // as the function asked, and its third byte is the exception code.
    v.functionAsked = v.function == function || v.function == (function | 0x80);
    if (v.function == (function | 0x80) && reply.size() >= 3)
        v.exception = quint8(reply[2]);
    return v;
}

Verdict judgeBytes(const QByteArray& bytes)
{
    Verdict v = look(bytes);
    // Without a request the top bit alone tells an exception. The sign is tested first because -1
    // has that bit set as well.
    if (v.function >= 0 && (v.function & 0x80) && bytes.size() >= 3)
        v.exception = quint8(bytes[2]);
    return v;
}

QString exceptionText(int code)
{
    switch (code) {
    case 0x01: return QStringLiteral("非法功能");
    case 0x02: return QStringLiteral("非法数据地址");
    case 0x03: return QStringLiteral("非法数据值");
    case 0x04: return QStringLiteral("从站设备故障");
    case 0x05: return QStringLiteral("确认");
    case 0x06: return QStringLiteral("从站设备忙");
    case 0x08: return QStringLiteral("存储奇偶性差错");
    case 0x0A: return QStringLiteral("不可用网关路径");
    case 0x0B: return QStringLiteral("网关目标设备响应失败");
    default: return QStringLiteral("未知异常码");
    }
}

QString verdictText(const Verdict& v, Direction d)
{
    if (!v.judged)
        return {};
    QStringList parts;
    parts << (v.crc == Verdict::Crc::Good ? QStringLiteral("CRC正确") : QStringLiteral("CRC错误"));
    if (v.exception >= 0)
        parts << QStringLiteral("异常响应 %1：%2").arg(hex2(v.exception), exceptionText(v.exception));
    // Emptied bytes are judged without a request, so addressAsked and functionAsked still hold
    // their default true here; going on would claim a match that was never tested.
    if (d == Direction::Emptied) {
        // Nothing asked for these: say whose they look like.
        parts << QStringLiteral("地址 %1").arg(hex2(v.address));
        if (v.function >= 0)
            parts << QStringLiteral("功能码 %1").arg(hex2(v.function));
        return parts.join(QStringLiteral("，"));
    }
    if (!v.addressAsked)
        parts << QStringLiteral("地址不符（%1）").arg(hex2(v.address));
    if (!v.functionAsked)
        parts << (v.function < 0 ? QStringLiteral("无功能码")
                                 : QStringLiteral("功能码不符（%1）").arg(hex2(v.function)));
    // An exception reply can match both as well, but has already been described above.
    if (v.addressAsked && v.functionAsked && v.exception < 0)
        parts << QStringLiteral("地址、功能码相符");
    if (v.extra > 0)
        parts << QStringLiteral("其后多 %1 字节").arg(v.extra);
    return parts.join(QStringLiteral("，"));
}

QString outcomeText(ReplyOutcome o)
{
    switch (o) {
    case ReplyOutcome::Complete: return QStringLiteral("完整");
    case ReplyOutcome::Short: return QStringLiteral("不足");
    case ReplyOutcome::Long: return QStringLiteral("过长");
    case ReplyOutcome::None: return QStringLiteral("无应答");
    case ReplyOutcome::Foreign: return QStringLiteral("外来");
    }
    return {};
}

QString directionText(Direction d)
{
    switch (d) {
    case Direction::Emptied: return QStringLiteral("清除");
    case Direction::Sent: return QStringLiteral("发送");
    case Direction::Received: return QStringLiteral("接收");
    }
    return {};
}

Asked asked(const QByteArray& frame, bool frameHasCrc)
{
    Asked a;
    if (frame.isEmpty())
        return a;
    if (!frameHasCrc) {
        // The text line: "&", the address in two hex digits, carriage return.
        bool ok = false;
        // "&1F" and a carriage return gives 31. Without the leading '&', or when the two
        // characters are no hex number, the address stays -1.
        const int addr = frame.mid(1, 2).toInt(&ok, 16);
        a.address = frame.startsWith('&') && ok ? addr : -1;
        a.write = true;
        return a;
    }
    a.address = quint8(frame[0]);
    if (frame.size() >= 2)
        a.function = quint8(frame[1]);
    a.write = a.function != 0x03;
    return a;
}

bool exchangeFailed(const ExchangeRecord& r, const Verdict& reply)
{
    if (r.frame.isEmpty())
        return !r.reply.isEmpty(); // a listen: whatever it hears came late for someone
    if (!r.frameHasCrc)
        return false; // the text line asks for no answer
    return r.outcome != ReplyOutcome::Complete || reply.bad();
}

TrafficLine emptiedLine(const QString& who, const QByteArray& bytes, qint64 lastByteNs)
{
    TrafficLine l;
    l.ns = lastByteNs;
    l.direction = Direction::Emptied;
    l.who = who;
    l.bytes = bytes;
    l.verdict = judgeBytes(bytes);
    l.address = l.verdict.address;
    // Strips the exception bit, so that 0x83 is listed under function 3. A missing function is
    // kept apart, as -1 & 0x7F would give 127.
    l.function = l.verdict.function >= 0 ? (l.verdict.function & 0x7F) : -1;
    l.error = true; // nobody took them: a late reply or noise
    return l;
}

// Returns none, one or two lines: a listen has no frame and so gives no Sent line, and without
// emptied bytes there is no Emptied one.
std::vector<TrafficLine> startLines(const ExchangeRecord& r)
{
    std::vector<TrafficLine> lines;
    const Asked a = asked(r.frame, r.frameHasCrc);
    if (!r.emptied.isEmpty()) {
        // The verdict keeps the bytes' own address, so bytes of module 5 emptied while module 7 is
        // asked pass an address filter for either.
        TrafficLine e = emptiedLine(r.who, r.emptied, r.emptiedNs);
        // Also found under the module the exchange asks.
        if (a.address >= 0)
            e.address = a.address;
        lines.push_back(std::move(e));
    }
    if (!r.frame.isEmpty()) {
        TrafficLine s;
        s.ns = r.sentNs;
        s.direction = Direction::Sent;
        s.who = r.who;
        s.bytes = r.frame;
        s.threshold = r.threshold;
        s.timeLimitMs = r.timeLimitMs;
        s.address = a.address;
        s.function = a.function;
        s.write = a.write;
        lines.push_back(std::move(s));
    }
    return lines;
}

TrafficLine replyLine(const ExchangeRecord& r)
{
    const Asked a = asked(r.frame, r.frameHasCrc);
    TrafficLine l;
    l.ns = r.lastReceivedNs ? r.lastReceivedNs : r.takenNs;
    l.direction = Direction::Received;
    l.who = r.who;
    l.bytes = r.reply;
    l.threshold = r.threshold;
    l.timeLimitMs = r.timeLimitMs;
    // A pseudo-terminal carries bytes at no speed: a reply may seem to end before the request
    // could have on a real line.
    if (!r.reply.isEmpty() && r.lastSentNs)
        l.replyNs = std::max<qint64>(0, r.lastReceivedNs - r.lastSentNs);
    l.outcome = r.outcome;
    l.verdict = judgeReply(r.frame, r.frameHasCrc, r.reply, r.threshold);
    l.address = a.address;
    l.function = a.function;
    l.write = a.write;
    l.error = exchangeFailed(r, l.verdict);
    return l;
}

// Both clocks are read once, together. Wall times are then counted from that pair by the monotonic
// clock, so a later change of the system time does not shift or reorder lines.
TimeBase::TimeBase() : m_originNs(monotonicNs()), m_wall(QDateTime::currentDateTime()) {}

bool Filter::passes(const TrafficLine& line) const
{
    if (errorsOnly && !line.error)
        return false;
    if (writesOnly && !line.write)
        return false;
    if (address >= 0 && line.address != address && line.verdict.address != address)
        return false;
    // The exception bit is masked off: a filter for 3 also lets a reply with 0x83 through.
    if (function >= 0 && line.function != function
        && !(line.verdict.function >= 0 && (line.verdict.function & 0x7F) == function))
        return false;
    return true;
}

// The order must follow Column, whose values index this list in the table header and place the
// extra title in headerLine().
QStringList columnTitles()
{
    return {QStringLiteral("时间(ms)"), QStringLiteral("方向"), QStringLiteral("来源"),  QStringLiteral("字节"),
            QStringLiteral("字节数"),   QStringLiteral("N"),    QStringLiteral("T(ms)"), QStringLiteral("应答(ms)"),
            QStringLiteral("结果"),     QStringLiteral("判定")};
}

QString cellText(const TrafficLine& line, int column, const TimeBase& time)
{
    const bool exchangeLine = line.direction != Direction::Emptied;
    switch (column) {
    case ColTime: return QString::number(time.ms(line.ns), 'f', 1);
    case ColDirection: return directionText(line.direction);
    case ColWho: return line.who;
    case ColBytes: return hexSpaced(line.bytes);
    case ColCount: return QString::number(line.bytes.size());
    case ColThreshold:
        // A listen waits for no number of bytes.
        return exchangeLine && line.threshold > 0 && line.threshold < std::numeric_limits<int>::max()
                   ? QString::number(line.threshold)
                   : QString();
    case ColLimit: return exchangeLine && line.timeLimitMs > 0 ? QString::number(line.timeLimitMs) : QString();
    case ColReply: return line.replyNs >= 0 ? QString::number(line.replyNs / 1e6, 'f', 1) : QString();
    case ColOutcome: return line.direction == Direction::Received ? outcomeText(line.outcome) : QString();
    case ColVerdict:
        // An empty reply is not called unchecked: it goes on to verdictText(), which gives nothing
        // for an unjudged verdict.
        if (line.direction == Direction::Received && !line.bytes.isEmpty() && !line.verdict.judged)
            return QStringLiteral("不校验");
        return line.direction == Direction::Sent ? QString() : verdictText(line.verdict, line.direction);
    default: return {};
    }
}

namespace {

// Takes the list by value because CSV quoting rewrites the fields in place. Quoting comes before
// joining, or the separating commas would be quoted too.
QString joined(QStringList fields, Format f)
{
    if (f == Format::Csv) {
        for (QString& field : fields)
            field = csvField(field);
        return fields.join(QLatin1Char(','));
    }
    return fields.join(QLatin1Char('\t'));
}

} // namespace

QString headerLine(Format f)
{
    QStringList titles = columnTitles();
    // Must mirror formatLine(), which adds the wall clock right after ColTime; otherwise the
    // titles from there on would stand over the wrong fields.
    titles.insert(ColTime + 1, QStringLiteral("时刻"));
    return joined(titles, f);
}

QString formatLine(const TrafficLine& line, const TimeBase& time, Format f)
{
    QStringList fields;
    for (int c = 0; c < kColumns; ++c) {
        fields << cellText(line, c, time);
        if (c == ColTime)
            fields << time.wall(line.ns).toString(Qt::ISODateWithMs);
    }
    return joined(fields, f);
}

} // namespace rx::monitor
