#pragma once
#include <QtGlobal>
#include <deque>
#include <limits>
#include <vector>

#include "record/reading.h"
#include "testwin/view.h"

namespace rx::record {

// The trend's data: each reading's points over the span the plot shows, never more. The span
// is drawn over a number of pixel columns; a column that lies behind the newest point keeps
// only its smallest and largest value (in the order they came), which is all a column can
// show. So a series holds at most two points a column plus the points of the newest column,
// however long the bench polls and however fast. The full data is in the record.

struct SeriesPoint {
    double t = 0; // seconds of any clock the caller keeps
    double v = 0;

    bool operator==(const SeriesPoint&) const = default;
};

class Series {
public:
    // Columns of 'columnSeconds' each, counted from time 0. A change thins what is kept to the
    // new columns.
    explicit Series(double columnSeconds = 0.06);
    void setColumnSeconds(double columnSeconds);
    double columnSeconds() const { return m_width; }

    // A point at or after the last one.
    void add(double t, double v);
    // Drops every point before t.
    void dropBefore(double t);
    void clear();

    const std::deque<SeriesPoint>& points() const { return m_points; }
    // The points of the columns behind the newest, which are thinned and change no more: the
    // first closed() of points().
    std::size_t closed() const { return m_newest; }
    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }

private:
    qint64 columnOf(double t) const;
    void thinNewestColumn();

    double m_width;
    std::deque<SeriesPoint> m_points;
    std::size_t m_newest = 0; // the newest column's first point
    qint64 m_newestColumn = std::numeric_limits<qint64>::min();
};

// The spans the trend offers, in minutes.
const std::vector<int>& spanMinutes();

// Every reading of a window over the span: its value as the box shows it and, while the
// automatic check judges it, its deviation from the expected value in % of its band.
class TrendSeries {
public:
    static constexpr int kDefaultColumns = 1000;

    explicit TrendSeries(Readings readings, int spanSeconds = 60, int columns = kDefaultColumns);

    void setSpan(int spanSeconds);
    void setColumns(int columns);
    int spanSeconds() const { return m_span; }
    int columns() const { return m_columns; }

    // A view the window showed at t (seconds): only a complete view adds points, and only for
    // the readings it shows a figure for. Points older than the span go.
    void add(double t, const TickView& view);

    const Readings& readings() const { return m_readings; }
    const Series& values(std::size_t reading) const { return m_values[reading]; }
    const Series& deviations(std::size_t reading) const { return m_deviations[reading]; }
    // Some reading was judged within the span.
    bool judged() const;
    // The time of the last complete view; NaN before one.
    double latest() const { return m_latest; }
    // Points held by all series together.
    std::size_t pointCount() const;
    // The width of a column, and the end of the newest one: where the plot's time axis ends.
    double columnSeconds() const { return double(m_span) / m_columns; }
    double columnEnd() const;

private:
    void resize();

    Readings m_readings;
    int m_span;
    int m_columns;
    double m_latest = std::numeric_limits<double>::quiet_NaN();
    std::vector<Series> m_values;
    std::vector<Series> m_deviations;
};

// A reading's value as the view shows it (the leading number of its text), or nothing when
// the view shows no figure for it.
bool shownValue(const TickView& view, const Reading& reading, double* value);

// How far the view's reading lies from what its judgement expected, in % of the band; nothing
// when the check did not judge it or the band is zero.
bool deviationOfBand(const TickView& view, const Reading& reading, double* percent);

} // namespace rx::record
