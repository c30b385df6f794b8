#pragma once
#include <QStringList>
#include <map>
#include <vector>

#include "link/record.h"
#include "monitor/traffic.h"

namespace rx::monitor {

// Reply times of one module: exact minimum and maximum, and a histogram of bins 0.5 % wide
// for the median and the 99th percentile, so that the memory stays a few hundred bins
// however long the bench runs.
class ReplyTimes {
public:
    void add(qint64 ns);
    quint64 count() const { return m_count; }
    qint64 minNs() const { return m_min; }
    qint64 maxNs() const { return m_max; }
    // The time below which the fraction p of the replies lie, to within a bin; 0 when none.
    qint64 percentileNs(double p) const;
    std::size_t bins() const { return m_bins.size(); }

private:
    std::map<int, quint64> m_bins;
    quint64 m_count = 0;
    qint64 m_min = 0;
    qint64 m_max = 0;
};

// What the line did with one module's exchanges.
struct ModuleCounters {
    quint64 exchanges = 0;
    quint64 complete = 0;
    quint64 shortReplies = 0;
    quint64 longReplies = 0;
    quint64 none = 0;
    quint64 foreign = 0;
    quint64 badCrc = 0;
    std::map<int, quint64> exceptions; // by code
    ReplyTimes times;                  // of the module's own answers (CRC, address, function)
};

// The counters of every module asked, by address. Listens and the text line, which ask no
// module for an answer, are not counted.
class Counters {
public:
    void add(const ExchangeRecord& r);
    void reset() { m_modules.clear(); }
    const std::map<int, ModuleCounters>& modules() const { return m_modules; }

private:
    std::map<int, ModuleCounters> m_modules;
};

// The counters tab: its column titles and one row of texts per module.
QStringList counterTitles();
std::vector<QStringList> counterRows(const Counters& c);

} // namespace rx::monitor
