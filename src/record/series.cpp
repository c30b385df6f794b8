/*
 * Thins readings into points for plotting and keeps them within a time span. TrendSeries::add
 * takes a complete view, extracts each reading's value and deviation, and adds them to two lists
 * of Series indexed like the readings. A Series collects its newest column in full and reduces it
 * to its extremes when a point for another column arrives, so points must come in time order. A
 * new column width replays the kept points through the same path.
 */
#include "record/series.h"

#include <algorithm>
#include <cmath>

#include "calrun/judging.h"
#include "testwin/textforms.h"

namespace rx::record {

Series::Series(double columnSeconds) : m_width(columnSeconds > 0 ? columnSeconds : 1) {}

// floor rather than a plain cast, so that -0.01 falls in column -1 and not in column 0.
qint64 Series::columnOf(double t) const { return qint64(std::floor(t / m_width)); }

void Series::add(double t, double v)
{
    const qint64 column = columnOf(t);
    if (column != m_newestColumn) {
        thinNewestColumn();
        m_newest = m_points.size();
        m_newestColumn = column;
    }
    m_points.push_back({t, v});
}

// The newest column is complete: its smallest and largest value stay, in their order.
void Series::thinNewestColumn()
{
    if (m_points.size() - m_newest <= 2)
        return;
    const auto begin = m_points.begin() + qsizetype(m_newest);
    const auto [low, high] = std::minmax_element(begin, m_points.end(),
                                                 [](const SeriesPoint& a, const SeriesPoint& b) { return a.v < b.v; });
    // Copied before the erase, which invalidates both iterators.
    SeriesPoint first = *low, second = *high;
    if (high < low)
        std::swap(first, second);
    m_points.erase(begin, m_points.end());
    m_points.push_back(first);
    // A flat column needs just one point: values 5, 5, 5 leave the first.
    if (second.v != first.v)
        m_points.push_back(second);
}

void Series::setColumnSeconds(double columnSeconds)
{
    if (columnSeconds <= 0 || columnSeconds == m_width)
        return;
    m_width = columnSeconds;
    // Replaying the kept points regroups them by the new width; points thinned away earlier don't
    // come back when columns get narrower.
    std::deque<SeriesPoint> kept;
    kept.swap(m_points);
    m_newest = 0;
    m_newestColumn = std::numeric_limits<qint64>::min();
    for (const SeriesPoint& p : kept)
        add(p.t, p.v);
}

void Series::dropBefore(double t)
{
    while (!m_points.empty() && m_points.front().t < t) {
        m_points.pop_front();
        // m_newest is an index, so a point removed in front shifts it; at 0 the newest column
        // itself is losing points.
        if (m_newest > 0)
            --m_newest;
    }
}

void Series::clear()
{
    m_points.clear();
    m_newest = 0;
    m_newestColumn = std::numeric_limits<qint64>::min();
}

const std::vector<int>& spanMinutes()
{
    static const std::vector<int> minutes{1, 5, 30, 60};
    return minutes;
}

bool shownValue(const TickView& view, const Reading& reading, double* value)
{
    const QString text = shownText(view, reading).trimmed();
    if (text.isEmpty() || nonFiniteText(text))
        return false;
    *value = numericValue(text);
    return std::isfinite(*value);
}

bool deviationOfBand(const TickView& view, const Reading& reading, double* percent)
{
    if (reading.box < 0 || reading.box >= kMaxBoxes)
        return false;
    const auto& judged = view.judged[std::size_t(reading.box)];
    double value = 0;
    if (!judged || !shownValue(view, reading, &value))
        return false;
    *percent = calrun::percentOfBand(value - judged->expected, judged->band);
    return std::isfinite(*percent);
}

// columnSeconds() is called while the lists are built, so m_span and m_columns must be declared
// before them; the lower bound of 1 keeps it from dividing by zero.
TrendSeries::TrendSeries(Readings readings, int spanSeconds, int columns)
    : m_readings(std::move(readings)), m_span(std::max(1, spanSeconds)), m_columns(std::max(1, columns)),
      m_values(m_readings.size(), Series(columnSeconds())), m_deviations(m_readings.size(), Series(columnSeconds()))
{
}

void TrendSeries::resize()
{
    const double width = columnSeconds();
    for (auto* all : {&m_values, &m_deviations})
        for (Series& s : *all) {
            s.setColumnSeconds(width);
            if (std::isfinite(m_latest))
                s.dropBefore(m_latest - m_span);
        }
}

void TrendSeries::setSpan(int spanSeconds)
{
    m_span = std::max(1, spanSeconds);
    resize();
}

void TrendSeries::setColumns(int columns)
{
    m_columns = std::max(1, columns);
    resize();
}

void TrendSeries::add(double t, const TickView& view)
{
    if (!view.complete)
        return;
    m_latest = t;
    for (std::size_t k = 0; k < m_readings.size(); ++k) {
        double v = 0;
        if (shownValue(view, m_readings[k], &v))
            m_values[k].add(t, v);
        if (deviationOfBand(view, m_readings[k], &v))
            m_deviations[k].add(t, v);
        // Old points go even when the view gave this reading no new one, so a reading without
        // figures empties as time passes.
        m_values[k].dropBefore(t - m_span);
        m_deviations[k].dropBefore(t - m_span);
    }
}

double TrendSeries::columnEnd() const
{
    const double width = columnSeconds();
    // With a span of 60 s over 60 columns and the last view at 2.0 s, the axis ends at 3 s.
    return (std::floor(m_latest / width) + 1) * width;
}

bool TrendSeries::judged() const
{
    return std::any_of(m_deviations.begin(), m_deviations.end(), [](const Series& s) { return !s.empty(); });
}

std::size_t TrendSeries::pointCount() const
{
    std::size_t n = 0;
    for (const auto* all : {&m_values, &m_deviations})
        for (const Series& s : *all)
            n += s.size();
    return n;
}

} // namespace rx::record
