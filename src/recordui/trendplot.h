#pragma once
#include <QTimer>
#include <QWidget>
#include <limits>
#include <vector>

#include "record/series.h"

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPItemTracer;

namespace rx::record {

// The colour a reading is drawn in.
QColor readingColour(std::size_t reading);

// The trend's plot: each picked reading's values over the span and, below them while the
// automatic check judges, their deviations in % of the band with the band drawn at ±100 %.
//
// The time axis moves by whole pixel columns, and at most once a second: the thinned columns
// are drawn only when it moves, and in between a poll redraws only the points that came since,
// on a layer of their own.
class TrendPlot : public QWidget {
    Q_OBJECT
public:
    explicit TrendPlot(const Readings& readings, QWidget* parent = nullptr);
    ~TrendPlot() override;

    // Draws the series: what changed since the last time, or everything after reset(). New
    // points alone are drawn at most twice a second of readings, unless 'atOnce': the points
    // that come sooner wait for the next drawing, or half a second at the most. The series
    // must live until they are drawn or the plot is gone.
    void draw(const TrendSeries& series, const std::vector<bool>& picked, bool deviations, bool atOnce = false);
    // The series were thinned anew (another span or width): the next draw starts afresh.
    void reset();
    // The points that wait are drawn now.
    void flush();
    // How many pixel columns the time axis has.
    int columns() const;

    QCustomPlot* plot() const { return m_plot; }
    bool showsDeviations() const { return m_showDeviations; }
    // Drawings of the whole plot and of the newest column alone, since the plot was made.
    int fullDrawings() const { return m_fullDrawings; }
    int newestDrawings() const { return m_newestDrawings; }

    // What the cursor points at: the point of a drawn reading nearest to a position of the
    // plot, within a few pixels; the read-out shows its time and value.
    struct Nearest {
        bool found = false;
        std::size_t reading = 0;
        bool deviation = false;
        SeriesPoint point;
    };
    Nearest nearest(QPoint position) const;
    static QString readOut(const Readings& readings, const Nearest& nearest);

signals:
    // The read-out of the point under the cursor; empty when there is none.
    void cursorAt(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Graphs {
        QCPGraph* closed = nullptr; // the closed columns, as the last whole drawing found them
        QCPGraph* newest = nullptr; // what came since, joined to the last point of 'closed'
        double closedUntil = -std::numeric_limits<double>::infinity();
    };
    std::vector<Graphs> makeGraphs(QCPAxisRect* rect);
    void showDeviationRect(bool show);
    bool fillNewest(const TrendSeries& series, bool deviations);
    void appendClosed(const Series& s, Graphs& g, double left);
    void setValueRange(QCPAxisRect* rect, const std::vector<Graphs>& graphs, double least);
    void moveCursor(QPoint position);

    const Readings m_readings;
    QCustomPlot* m_plot;
    QCPAxisRect* m_valueRect;
    QCPAxisRect* m_deviationRect;
    QCPItemTracer* m_tracer;
    std::vector<Graphs> m_values;
    std::vector<Graphs> m_deviations;
    std::vector<bool> m_picked;
    bool m_showDeviations = false;
    bool m_fresh = true;
    double m_end = std::numeric_limits<double>::quiet_NaN();
    int m_fullDrawings = 0;
    int m_newestDrawings = 0;
    double m_drawnAt = -std::numeric_limits<double>::infinity(); // the latest reading drawn
    const TrendSeries* m_waitingSeries = nullptr;                // new points wait to be drawn from it
    QTimer m_waiting;                                            // at the latest until then
};

} // namespace rx::record
