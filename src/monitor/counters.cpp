/*
 * Tallies exchanges per module, estimates percentiles of the reply times from a logarithmic
 * histogram and renders both as table rows. Counters::add() counts the outcome first and passes a
 * time to ReplyTimes only after the CRC, address and function tests. The cells in counterRows()
 * must keep the order of counterTitles().
 */
#include "monitor/counters.h"

#include <algorithm>
#include <cmath>

#include "link/frames.h"

namespace rx::monitor {
namespace {

// Bins of 0.5 % in microseconds, exact below a few hundred microseconds.
const double kBinLog = std::log(1.005);

// 1 ms is 1000 µs: ln(1001) / ln(1.005) = 1385.2, so bin 1385. log1p puts a time of 0 in bin 0,
// where a plain logarithm has no value.
int binOf(qint64 ns) { return int(std::floor(std::log1p(double(ns) / 1000.0) / kBinLog)); }
qint64 middleOf(int bin) { return qint64(std::expm1((bin + 0.5) * kBinLog) * 1000.0); }

QString ms(qint64 ns) { return QString::number(ns / 1e6, 'f', 1); }

} // namespace

void ReplyTimes::add(qint64 ns)
{
    ns = std::max<qint64>(0, ns);
    // The first time sets both bounds; otherwise the initial 0 would stay the minimum.
    m_min = m_count ? std::min(m_min, ns) : ns;
    m_max = m_count ? std::max(m_max, ns) : ns;
    ++m_count;
    ++m_bins[binOf(ns)];
}

qint64 ReplyTimes::percentileNs(double p) const
{
    if (!m_count)
        return 0;
    // The rank of the value, counted from 1, as the nearest-rank method has it.
    const quint64 rank = std::clamp<quint64>(quint64(std::ceil(p * double(m_count))), 1, m_count);
    quint64 seen = 0;
    // The map runs in ascending bin order, so the sum reaches the rank in the bin that holds the
    // value. For 50 times and p = 0.99 the rank is ceil(49.5) = 50.
    for (const auto& [bin, n] : m_bins) {
        seen += n;
        // A bin's middle may lie outside the times seen; the clamp also makes a single time come
        // back exactly.
        if (seen >= rank)
            return std::clamp(middleOf(bin), m_min, m_max);
    }
    return m_max;
}

void Counters::add(const ExchangeRecord& r)
{
    if (r.frame.isEmpty() || !r.frameHasCrc)
        return;
    // Without the cast, addresses from 128 up could become negative keys where char is signed.
    ModuleCounters& m = m_modules[quint8(r.frame[0])];
    ++m.exchanges;
    switch (r.outcome) {
    case ReplyOutcome::Complete: ++m.complete; break;
    case ReplyOutcome::Short: ++m.shortReplies; break;
    case ReplyOutcome::Long: ++m.longReplies; break;
    case ReplyOutcome::None: ++m.none; break;
    case ReplyOutcome::Foreign: ++m.foreign; break;
    }
    const Verdict v = judgeReply(r.frame, r.frameHasCrc, r.reply, r.threshold);
    if (!v.judged)
        return;
    if (v.crc == Verdict::Crc::Bad)
        ++m.badCrc;
    if (v.crc != Verdict::Crc::Good || !v.addressAsked || !v.functionAsked)
        return;
    // The module's own answer, an exception too.
    if (v.exception >= 0)
        ++m.exceptions[v.exception];
    m.times.add(r.lastReceivedNs - r.lastSentNs);
}

QStringList counterTitles()
{
    return {QStringLiteral("地址"),     QStringLiteral("交换"),     QStringLiteral("完整"),
            QStringLiteral("不足"),     QStringLiteral("过长"),     QStringLiteral("无应答"),
            QStringLiteral("CRC错误"),  QStringLiteral("外来"),     QStringLiteral("异常（代码×次数）"),
            QStringLiteral("最短(ms)"), QStringLiteral("中位(ms)"), QStringLiteral("99%(ms)"),
            QStringLiteral("最长(ms)")};
}

std::vector<QStringList> counterRows(const Counters& c)
{
    std::vector<QStringList> rows;
    for (const auto& [address, m] : c.modules()) {
        QStringList exceptions;
        for (const auto& [code, n] : m.exceptions)
            exceptions
                << QStringLiteral("%1 %2×%3").arg(hexSpaced(QByteArray(1, char(code))), exceptionText(code)).arg(n);
        const ReplyTimes& t = m.times;
        // A module without a timed answer gets empty cells, not "0.0".
        const auto time = [&](qint64 ns) { return t.count() ? ms(ns) : QString(); };
        // Address 10 reads "10 (0AH)".
        rows.push_back({QStringLiteral("%1 (%2H)").arg(address).arg(address, 2, 16, QLatin1Char('0')).toUpper(),
                        QString::number(m.exchanges), QString::number(m.complete), QString::number(m.shortReplies),
                        QString::number(m.longReplies), QString::number(m.none), QString::number(m.badCrc),
                        QString::number(m.foreign), exceptions.join(QStringLiteral("；")), time(t.minNs()),
                        time(t.percentileNs(0.5)), time(t.percentileNs(0.99)), time(t.maxNs())});
    }
    return rows;
}

} // namespace rx::monitor
