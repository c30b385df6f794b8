/*
 * Builds the scan and configuration requests, checks their replies and works out how long a fast
 * scan waits for each address. A request's completion test is the same check that later reads its
 * reply, so the wait and the result cannot disagree. SecondPass records each fast probe with its
 * start time; stray bytes mark unanswered probes, and addresses() lists the marked ones. Each
 * started() must be followed by its own taken(), which writes to the newest probe.
 */
#include "discovery/discovery.h"

#include <algorithm>
#include <cmath>

#include "link/frames.h"

namespace rx {

bool validScanRange(int first, int last) { return first >= 0 && last <= 255 && first <= last; }

std::optional<QString> modelCodeFromScanReply(const QByteArray& reply, std::uint8_t address)
{
    const QByteArray answer = reply.right(11);
    if (!isReadReply(answer, address, 3))
        return std::nullopt;
    return QString::fromLatin1(answer.mid(5, 4));
}

Request scanRequest(std::uint8_t address, int timeLimitMs)
{
    Request r = makeRequest(ExchangeKind::ScanProbe, scanFrame(address), 0, timeLimitMs);
    r.complete = [address](const QByteArray& received) {
        return modelCodeFromScanReply(received, address).has_value();
    };
    return r;
}

Request configRequest(std::uint8_t presentAddress, std::uint8_t newAddress, std::uint8_t speedCode)
{
    Request r = makeRequest(ExchangeKind::AddressConfiguration, configFrame(presentAddress, newAddress, speedCode));
    // Stray bytes before the echo do not end the wait.
    r.complete = [presentAddress](const QByteArray& received) { return configConfirmed(received, presentAddress); };
    return r;
}

bool configConfirmed(const QByteArray& reply, std::uint8_t presentAddress)
{
    return isWriteReply(reply.right(8), presentAddress, 0x0020, 1);
}

QString scanLabelText(int port, const QString& speed)
{
    const QString nl = QStringLiteral("\n\r");
    const QString indent(8, QLatin1Char(' '));
    return nl + indent + QStringLiteral("串  口： ") + QString::number(port) + nl + nl + indent
           + QStringLiteral("波特率：") + speed;
}

QString timeLeftText(int addressesLeft, double secondsPerAddress)
{
    // Rounded up to whole seconds: 250 addresses at 0.5 s give 125, shown as 2 and 05. Negative
    // inputs count as 0.
    const int total = int(std::ceil(std::max(0, addressesLeft) * std::max(0.0, secondsPerAddress)));
    return QStringLiteral("剩余时间：约 %1分%2秒").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

int fastScanLimitMs(const PortSettings& settings, int marginMs)
{
    // 8 + 3.5 + 11 = 22.5 character times, counted in halves.
    const qint64 halfBits = 45LL * bitsPerCharacter(settings);
    const qint64 twiceBaud = 2LL * std::max(1, settings.baud);
    // Integer division rounded up: at 10 bits a character and 9600 baud, (450000 + 19199) / 19200
    // gives 24. The doubled baud matches the halved character times.
    const qint64 wireMs = (halfBits * 1000 + twiceBaud - 1) / twiceBaud;
    const qint64 limit = wireMs + std::clamp(marginMs, 0, kFastScanMarginMaxMs);
    return int(std::clamp<qint64>(limit, kFastScanFloorMs, exchangeKind(ExchangeKind::ScanProbe).timeLimitMs));
}

std::optional<int> fastScanMargin(const QString& text)
{
    const QString t = text.trimmed();
    // At most three ASCII digits reach toInt(), so it cannot overflow, and signs are refused.
    if (t.isEmpty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int ms = t.toInt();
    if (ms > kFastScanMarginMaxMs)
        return std::nullopt;
    return ms;
}

void SecondPass::started(int address, qint64 ms)
{
    if (m_probes.empty())
        m_lastTakeMs = ms;
    m_probes.push_back({address, ms});
}

void SecondPass::taken(const QByteArray& reply, bool answered, qint64 ms)
{
    // Stored before strayBytes() runs, since markSince() skips answered probes.
    if (!m_probes.empty())
        m_probes.back().answered = answered;
    // For an unanswered probe a single byte is enough; for an answered one only bytes beyond the
    // 11 of its answer are stray.
    if (reply.size() > (answered ? 11 : 0))
        strayBytes();
    // Moved on only after strayBytes() has used the previous take time as the earliest moment the
    // bytes could have come.
    m_lastTakeMs = ms;
}

void SecondPass::heard(const QByteArray& bytes, qint64 ms)
{
    if (!bytes.isEmpty())
        strayBytes();
    m_lastTakeMs = ms;
}

// Bytes that came since the last reply was taken.
void SecondPass::strayBytes() { markSince(m_lastTakeMs - kLateWindowMs); }

// An exchange of another window may have discarded or taken bytes that came after the last
// reply was taken, as the bytes of a probe do.
void SecondPass::otherExchange() { strayBytes(); }

void SecondPass::markSince(qint64 ms)
{
    // With the last take at 1000 ms, strayBytes() passes 400, so unanswered probes started at 400
    // or later are marked.
    for (Probe& p : m_probes)
        if (!p.answered && p.startMs >= ms)
            p.again = true;
}

qint64 SecondPass::listenUntilMs() const
{
    qint64 until = 0;
    // Probes already marked will be asked again anyway, so they do not prolong the listening.
    for (const Probe& p : m_probes)
        if (!p.answered && !p.again)
            until = std::max(until, p.startMs + kLateWindowMs);
    return until;
}

QList<int> SecondPass::addresses() const
{
    QList<int> l;
    for (const Probe& p : m_probes)
        if (p.again && !l.contains(p.address))
            l << p.address;
    std::sort(l.begin(), l.end());
    return l;
}

const QStringList& configSpeedEntries()
{
    // The order is part of the protocol: the position plus 3 is sent, so "保留" must stay at
    // position 5 to match kReservedSpeedCode.
    static const QStringList l{"1200", "2400", "4800", "9600", "19200", "保留", "57600"};
    return l;
}

int configSpeedIndex(int baud) { return configSpeedEntries().indexOf(QString::number(baud)); }

QString moduleName(const QString& model)
{
    return QStringLiteral("RX-M") + model.left(2) + QLatin1Char('-') + model.right(1);
}

} // namespace rx
