/*
 * Builds the byte frames the bench sends, wraps them as requests and checks what comes back. The
 * builders lay out the body and let withCrc close it; makeRequest then adds the threshold, time
 * limit and buffer rule from the kind table, plus the CRC read back out of the finished frame. The
 * checks run the other way: judge sorts a reply by length and by the request's own test, which for
 * polls is isReadReply. Apart from that constant table the functions share no state, so call order
 * does not matter.
 */
#include "link/frames.h"

#include <array>

namespace rx {
namespace {

char b(int v) { return static_cast<char>(v & 0xFF); }

// Rows are found by kind, not by position. A 0 means the caller must pass the value to
// makeRequest: a ShortCommand built without them keeps a threshold and time limit of 0.
constexpr std::array<ExchangeKindInfo, 7> kKinds{{
    {ExchangeKind::ScanProbe, "X1", 11, 500, true, CrcPlace::End},
    {ExchangeKind::AddressConfiguration, "X2", 8, 500, true, CrcPlace::End},
    {ExchangeKind::Poll, "X3", 0, 300, true, CrcPlace::End}, // N = 5 + 2C per window
    {ExchangeKind::TextLine, "X4", 4, 200, true, CrcPlace::None},
    {ExchangeKind::EnergyClear, "X5", 8, 500, true, CrcPlace::End},
    {ExchangeKind::ShortCommand, "X6", 0, 0, true, CrcPlace::End}, // N and T per window
    {ExchangeKind::LongCommand, "X7", 8, 500, true, CrcPlace::AfterHead},
}};

} // namespace

QByteArray withCrc(const QByteArray& body)
{
    // CRC16 returns the high byte first, so the pair is appended in reverse to put the low byte
    // first on the wire.
    const CrcPair crc = CRC16(body);
    QByteArray frame = body;
    frame.append(b(crc[1]));
    frame.append(b(crc[0]));
    return frame;
}

QByteArray ownBytes(const QByteArray& b)
{
    if (b.isEmpty())
        return QByteArray();
    // Bytes that fill their allocation already (a reply the serial control took) are shared,
    // not copied again.
    if (b.capacity() == b.size())
        return b;
    // This constructor makes a deep copy of exactly size() bytes, so the large read buffer can be
    // released.
    return QByteArray(b.constData(), b.size());
}

QByteArray readRegistersFrame(std::uint8_t addr, std::uint16_t reg, std::uint16_t count)
{
    // Registers and counts go high byte first: address 1, register 0x0010, count 8 gives 01 03 00
    // 10 00 08 before the CRC.
    const char body[] = {b(addr), 0x03, b(reg >> 8), b(reg), b(count >> 8), b(count)};
    return withCrc(QByteArray(body, sizeof body));
}

QByteArray writeRegisterFrame(std::uint8_t addr, std::uint16_t reg, std::uint8_t hi, std::uint8_t lo)
{
    // The fixed 00 01 02 means one register and two data bytes, so this builder cannot write a
    // longer block.
    const char body[] = {b(addr), 0x10, b(reg >> 8), b(reg), 0x00, 0x01, 0x02, b(hi), b(lo)};
    return withCrc(QByteArray(body, sizeof body));
}

bool crcMatches(const QByteArray& frame)
{
    // Two CRC bytes need at least one byte before them; this also keeps the indexes below in
    // range.
    if (frame.size() < 3)
        return false;
    const CrcPair crc = CRC16(frame.first(frame.size() - 2));
    return quint8(frame[frame.size() - 2]) == crc[1] && quint8(frame[frame.size() - 1]) == crc[0];
}

Request pollRequest(std::uint8_t addr, int registers, std::uint16_t reg)
{
    // Five bytes surround the data: address, function, byte count and two of CRC. Eight registers
    // therefore wait for 5 + 16 = 21 bytes.
    Request poll = makeRequest(ExchangeKind::Poll, pollFrame(addr, std::uint16_t(registers), reg), 5 + 2 * registers);
    poll.complete = [addr, registers](const QByteArray& received) { return isReadReply(received, addr, registers); };
    return poll;
}

bool isReadReply(const QByteArray& reply, std::uint8_t addr, int registers)
{
    const int length = 5 + 2 * registers;
    // The length test must come before the indexing below.
    if (registers < 0 || reply.size() < length)
        return false;
    // The byte count is one byte but is compared with the full product, so a count above 127
    // registers never matches (128 would need 256).
    return quint8(reply[0]) == addr && quint8(reply[1]) == 0x03 && quint8(reply[2]) == 2 * registers
           && crcMatches(reply.left(length));
}

bool isWriteReply(const QByteArray& reply, std::uint8_t addr, std::uint16_t reg, std::uint16_t count)
{
    const char head[] = {b(addr), 0x10, b(reg >> 8), b(reg), b(count >> 8), b(count)};
    return reply.size() == 8 && reply.startsWith(QByteArray(head, sizeof head)) && crcMatches(reply);
}

QByteArray scanFrame(std::uint8_t addr) { return readRegistersFrame(addr, 0x0020, 3); }

QByteArray configFrame(std::uint8_t presentAddr, std::uint8_t newAddr, std::uint8_t speedCode)
{
    return writeRegisterFrame(presentAddr, 0x0020, newAddr, speedCode);
}

QByteArray pollFrame(std::uint8_t addr, std::uint16_t count, std::uint16_t reg)
{
    return readRegistersFrame(addr, reg, count);
}

QByteArray energyClearFrame(std::uint8_t addr) { return writeRegisterFrame(addr, 0x00A7, 0, 0); }

QByteArray shortPrivateFrame(std::uint8_t addr, std::uint8_t subCommand)
{
    const char body[] = {b(addr), b(0xD3), 0x0A, b(subCommand)};
    return withCrc(QByteArray(body, sizeof body));
}

QByteArray longPrivateFrame(std::uint8_t addr, std::uint8_t subCommand, std::uint8_t d1, std::uint8_t d2,
                            std::uint8_t d3)
{
    // The CRC covers these four bytes and lands at offsets 4 and 5, where CrcPlace::AfterHead
    // looks for it; the data bytes follow, making nine in all.
    const char body[] = {b(addr), b(0xD3), 0x1A, b(subCommand)};
    QByteArray frame = withCrc(QByteArray(body, sizeof body));
    frame.append(b(d1));
    frame.append(b(d2));
    frame.append(b(d3));
    return frame;
}

QByteArray textFrame(std::uint8_t addr)
{
    // Padding keeps the line at four bytes for small addresses: 10 becomes "&0A" and a carriage
    // return.
    return QByteArray("&") + QByteArray::number(addr, 16).toUpper().rightJustified(2, '0') + '\r';
}

bool isBroadcastCommand(const QByteArray& frame)
{
    // The text line starts with "&", not a zero byte, so the address test below would miss it.
    if (frame == textFrame(0))
        return true;
    // A lone zero byte counts as a command too; the size test keeps frame[1] from being read when
    // it is absent.
    return !frame.isEmpty() && frame[0] == 0 && (frame.size() < 2 || quint8(frame[1]) != 0x03);
}

const ExchangeKindInfo& exchangeKind(ExchangeKind kind)
{
    for (const ExchangeKindInfo& info : kKinds)
        if (info.kind == kind)
            return info;
    return kKinds[0]; // every kind has its row
}

Request makeRequest(ExchangeKind kind, QByteArray frame, int threshold, int timeLimitMs)
{
    const ExchangeKindInfo& info = exchangeKind(kind);
    Request r;
    r.frame = std::move(frame);
    r.threshold = threshold > 0 ? threshold : info.threshold;
    r.timeLimitMs = timeLimitMs > 0 ? timeLimitMs : info.timeLimitMs;
    r.emptyFirst = info.emptiesFirst;
    // The offset of the CRC's low byte: 6 in an eight-byte frame with the CRC at its end, 4 in a
    // long private one. It is negative for the text line and for an empty frame, which then carry
    // no CRC.
    const int at = info.crc == CrcPlace::End ? int(r.frame.size()) - 2 : info.crc == CrcPlace::AfterHead ? 4 : -1;
    if (at >= 0 && at + 1 < r.frame.size())
        r.crc = CrcPair{quint8(r.frame[at + 1]), quint8(r.frame[at])};
    return r;
}

ReplyOutcome judge(const Request& req, const QByteArray& reply)
{
    if (reply.isEmpty())
        return ReplyOutcome::None;
    if (req.frame.isEmpty())
        return ReplyOutcome::Foreign; // nobody was asked: whatever came belongs to someone else
    // Length is tested before the request's own check, so a truncated answer is reported as Short
    // rather than Foreign.
    if (reply.size() < req.threshold)
        return ReplyOutcome::Short;
    if (req.complete && !req.complete(reply))
        return ReplyOutcome::Foreign;
    return reply.size() > req.threshold ? ReplyOutcome::Long : ReplyOutcome::Complete;
}

QString hexDump(const QByteArray& reply, int maxBytes, DumpStyle style)
{
    QString out;
    const int n = std::min<int>(maxBytes, reply.size());
    for (int i = 0; i < n; ++i) {
        // Going through an unsigned byte keeps values from 0x80 up from turning into negative
        // numbers.
        const auto v = static_cast<std::uint8_t>(reply[i]);
        QString t = QString::number(v, 16).toUpper();
        switch (style) {
        // Plain and Spaced do not pad: bytes 01 0A give "1A" and " 1 A", while TwoDigit gives
        // "010A".
        case DumpStyle::Plain: out += t; break;
        case DumpStyle::Spaced: out += QLatin1Char(' ') + t; break;
        case DumpStyle::TwoDigit: out += t.rightJustified(2, QLatin1Char('0')); break;
        }
    }
    return out;
}

QString returnedBytesText(const QString& shown, int count, CountMode mode)
{
    if (mode == CountMode::Set)
        return QString::number(count);
    // The label holds a number the bench wrote; anything else counts as 0.
    return QString::number(shown.trimmed().toLongLong() + count);
}

QString hexSpaced(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

} // namespace rx
