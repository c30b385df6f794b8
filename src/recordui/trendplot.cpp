/*
 * Draws the trend with QCustomPlot, two graphs for each reading and axis rect: one for the thinned
 * columns, one for the points after them. draw() takes one of three ways: it puts new points off
 * on a timer, redraws only the buffered layer of newest points, or rebuilds ranges, labels and
 * graphs and replots everything. Each graph pair's closedUntil marks where the first graph ends
 * and the second takes over. Mouse events caught from the plot move a tracer to the nearest drawn
 * point and send out its text.
 */
#include "recordui/trendplot.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace rx::record {
namespace {

const char* const kNewestLayer = "newest";
constexpr double kNearestPixels = 20;
// The least time the axis moves by; draw() rounds it up to whole columns.
constexpr double kStepSeconds = 1;
// The newest points are drawn at most this often, in seconds of readings.
constexpr double kNewestSeconds = 0.5;

} // namespace

QColor readingColour(std::size_t reading)
{
    // Fifteen colours, then they repeat: reading 15 is drawn like reading 0.
    static const QColor palette[] = {QColor(31, 119, 180),  QColor(214, 39, 40),   QColor(44, 160, 44),
                                     QColor(148, 103, 189), QColor(255, 127, 14),  QColor(140, 86, 75),
                                     QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                                     QColor(23, 190, 207),  QColor(0, 0, 128),     QColor(128, 0, 0),
                                     QColor(0, 100, 0),     QColor(75, 0, 130),    QColor(184, 134, 11)};
    return palette[reading % std::size(palette)];
}

namespace {

QCPAxis* timeAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atBottom); }
QCPAxis* valueAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atLeft); }

// The value axis names the units of the readings drawn: "读数（V）", "读数（V、A）".
QString valueLabel(const Readings& readings, const std::vector<bool>& picked)
{
    QStringList units;
    // A reading without a unit of its own gets the one derived from its name. Each unit is named
    // once, in the order of the readings, and a missing pick counts as not picked.
    for (std::size_t k = 0; k < readings.size() && k < picked.size(); ++k)
        if (const QString u = readings[k].unit.isEmpty() ? readingUnit(readings[k].name) : readings[k].unit;
            picked[k] && !u.isEmpty() && !units.contains(u))
            units << u;
    return units.isEmpty() ? QStringLiteral("读数")
                           : QStringLiteral("读数（%1）").arg(units.join(QStringLiteral("、")));
}

} // namespace

TrendPlot::TrendPlot(const Readings& readings, QWidget* parent)
    : QWidget(parent), m_readings(readings), m_plot(new QCustomPlot(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_plot->setObjectName(QStringLiteral("plot"));
    m_waiting.setSingleShot(true);
    // This runs on real time while draw() measures in reading time, so waiting points are drawn
    // even if no further poll comes.
    m_waiting.setInterval(int(kNewestSeconds * 1000));
    connect(&m_waiting, &QTimer::timeout, this, &TrendPlot::flush);

    // Two paint buffers: everything the whole drawings draw, and above it the newest points
    // and the cursor, which a poll or a move of the mouse draws again alone.
    m_plot->addLayer(QLatin1String(kNewestLayer), m_plot->layer(QStringLiteral("overlay")), QCustomPlot::limAbove);
    // Only a buffered layer can be replotted by itself; otherwise its replot() would redraw the
    // whole plot.
    m_plot->layer(QLatin1String(kNewestLayer))->setMode(QCPLayer::lmBuffered);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    m_valueRect = m_plot->axisRect();
    timeAxis(m_valueRect)->setTicker(ticker);
    timeAxis(m_valueRect)->setLabel(QStringLiteral("时间（时:分:秒）"));
    valueAxis(m_valueRect)->setLabel(QStringLiteral("读数"));
    // Made but not yet put in the layout: it shows only once showDeviationRect() adds it.
    m_deviationRect = new QCPAxisRect(m_plot);
    timeAxis(m_deviationRect)->setTicker(ticker);
    timeAxis(m_deviationRect)->setLabel(QStringLiteral("时间（时:分:秒）"));
    valueAxis(m_deviationRect)->setLabel(QStringLiteral("偏差（带宽的 %）"));
    // The shared margins keep the left and right edges of both rects in line, so a moment stands
    // at the same x in each.
    auto* margins = new QCPMarginGroup(m_plot);
    m_valueRect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_deviationRect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    // The band: ±100 % of it.
    for (double edge : {-100.0, 100.0}) {
        // A straight line has no ends, so two points at the same height draw the edge across
        // whatever time range is shown.
        auto* line = new QCPItemStraightLine(m_plot);
        line->setClipAxisRect(m_deviationRect);
        for (QCPItemPosition* p : {line->point1, line->point2})
            p->setAxes(timeAxis(m_deviationRect), valueAxis(m_deviationRect));
        line->point1->setCoords(0, edge);
        line->point2->setCoords(1, edge);
        line->setPen(QPen(Qt::red, 1, Qt::DashLine));
    }

    m_values = makeGraphs(m_valueRect);
    m_deviations = makeGraphs(m_deviationRect);
    m_plot->legend->setVisible(true);
    m_valueRect->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    m_plot->legend->setFont(font());

    m_tracer = new QCPItemTracer(m_plot);
    m_tracer->setLayer(QLatin1String(kNewestLayer));
    m_tracer->setStyle(QCPItemTracer::tsCircle);
    m_tracer->setSize(9);
    m_tracer->setVisible(false);

    m_plot->setMouseTracking(true);
    // The mouse events go to the plot, which covers this widget, so they are caught there.
    m_plot->installEventFilter(this);
}

// The deviations' axis rect belongs to the plot only while it is in its layout.
TrendPlot::~TrendPlot()
{
    // Taken out of the layout, the rect is no longer deleted along with it. This body runs before
    // the child plot is destroyed, so the layout can still take the rect back.
    if (!m_showDeviations)
        m_plot->plotLayout()->addElement(1, 0, m_deviationRect);
}

std::vector<TrendPlot::Graphs> TrendPlot::makeGraphs(QCPAxisRect* rect)
{
    std::vector<Graphs> graphs;
    for (std::size_t k = 0; k < m_readings.size(); ++k) {
        Graphs g;
        g.closed = m_plot->addGraph(timeAxis(rect), valueAxis(rect));
        g.newest = m_plot->addGraph(timeAxis(rect), valueAxis(rect));
        g.newest->setLayer(QLatin1String(kNewestLayer));
        // addGraph() enters a graph in the legend by itself. All start hidden and unlisted, and
        // draw() brings back those of the picked readings.
        for (QCPGraph* graph : {g.closed, g.newest}) {
            graph->setPen(QPen(readingColour(k)));
            graph->setName(m_readings[k].name);
            graph->setVisible(false);
            graph->removeFromLegend();
        }
        graphs.push_back(g);
    }
    return graphs;
}

// The floor of 100 keeps the column count usable while the widget is very narrow or not yet laid
// out.
int TrendPlot::columns() const { return std::max(100, m_valueRect->width()); }

// Only sets a mark: the old curves stay on the screen until the next draw() clears and refills
// them.
void TrendPlot::reset() { m_fresh = true; }

void TrendPlot::flush()
{
    // Draws with the picks and deviation setting of the last whole drawing, and does nothing when
    // no points wait. draw() clears the waiting pointer itself.
    if (const TrendSeries* series = m_waitingSeries)
        draw(*series, m_picked, m_showDeviations, true);
}

void TrendPlot::showDeviationRect(bool show)
{
    QCPLayoutGrid* layout = m_plot->plotLayout();
    if (show) {
        layout->addElement(1, 0, m_deviationRect);
    } else {
        // take() hands the rect out without deleting it, and simplify() removes the empty row so
        // that the values get its height.
        layout->take(m_deviationRect);
        layout->simplify();
    }
}

// The columns behind the newest that the plot has not yet drawn; those before the span go.
void TrendPlot::appendClosed(const Series& s, Graphs& g, double left)
{
    g.closed->data()->removeBefore(left);
    QVector<QCPGraphData> added;
    for (std::size_t i = 0; i < s.closed(); ++i) {
        const SeriesPoint& p = s.points()[i];
        // Closed points change no more, so those up to closedUntil need no second copy. With
        // closedUntil at 12.30, points at 12.24, 12.30 and 12.36 add only the last.
        if (p.t > g.closedUntil)
            added.append({p.t, p.v});
    }
    if (!added.isEmpty()) {
        g.closedUntil = added.back().key;
        // The points come in time order, and true tells the container that it need not sort them.
        g.closed->data()->add(added, true);
    }
}

// What came since the last whole drawing, joined to the last point drawn then. False when a
// point of a drawn reading lies beyond its value axis.
bool TrendPlot::fillNewest(const TrendSeries& series, bool deviations)
{
    bool within = true;
    for (std::size_t k = 0; k < m_readings.size(); ++k) {
        for (bool deviation : {false, true}) {
            const Series& s = deviation ? series.deviations(k) : series.values(k);
            Graphs& g = (deviation ? m_deviations : m_values)[k];
            const bool drawn = m_picked.size() > k && m_picked[k] && (!deviation || deviations);
            const auto& points = s.points();
            // Finds the first point after closedUntil, then steps back onto the point at that time
            // so the two graphs join. With closedUntil at 10 and points at 9, 10 and 11, the
            // newest graph gets 10 and 11. Before any column is drawn closedUntil is minus
            // infinity and it gets every point.
            auto from = std::upper_bound(points.begin(), points.end(), g.closedUntil,
                                         [](double t, const SeriesPoint& p) { return t < p.t; });
            if (from != points.begin() && std::prev(from)->t == g.closedUntil)
                --from;
            QVector<QCPGraphData> newest;
            const QCPRange range = g.newest->valueAxis()->range();
            for (auto it = from; it != points.end(); ++it) {
                newest.append({it->t, it->v});
                // The joining point was ranged with the closed graph already, and a hidden reading
                // must not force a whole drawing, so neither is tested.
                if (drawn && it->t > g.closedUntil && !range.contains(it->v))
                    within = false;
            }
            g.newest->data()->set(newest, true);
        }
    }
    return within;
}

void TrendPlot::setValueRange(QCPAxisRect* rect, const std::vector<Graphs>& graphs, double least)
{
    // 'least' is a half-width the range never falls below; 0 means the data alone decide. With 150
    // and small deviations the axis runs from -174 to 174 after padding, so the band's edges stay
    // in view.
    QCPRange range(-least, least);
    bool any = least > 0;
    for (const Graphs& g : graphs)
        for (QCPGraph* graph : {g.closed, g.newest}) {
            // Hidden graphs do not count, so draw() must set visibility and fill both graphs
            // before it calls this.
            if (!graph->visible())
                continue;
            bool found = false;
            const QCPRange r = graph->getValueRange(found);
            if (!found)
                continue;
            range = any ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
            any = true;
        }
    if (!any)
        range = QCPRange(0, 1);
    // Leaves 8 % free at each end: values from 4 to 6 give 3.84 to 6.16. A flat line has no size,
    // so it gets a thousandth of its value, at least 0.001: a steady 5 gives 4.995 to 5.005.
    double pad = range.size() * 0.08;
    if (pad == 0)
        pad = std::max(std::abs(range.center()) * 1e-3, 1e-3);
    valueAxis(rect)->setRange(range.lower - pad, range.upper + pad);
}

void TrendPlot::draw(const TrendSeries& series, const std::vector<bool>& picked, bool deviations, bool atOnce)
{
    // Without a judged reading there is nothing to draw below, whatever the caller asks.
    deviations = deviations && series.judged();
    // New points alone (whether or not the axis moves for them) wait for half a second of
    // readings after the last drawing; what the technician changes is drawn at once.
    const double latest = series.latest();
    // After a drawing at 100.0 a view at 100.3 waits and one at 100.5 is drawn. A time before the
    // last drawing, or NaN before the first complete view, fails the comparisons and is drawn at
    // once.
    if (!atOnce && !m_fresh && picked == m_picked && deviations == m_showDeviations && latest >= m_drawnAt
        && latest < m_drawnAt + kNewestSeconds) {
        m_waitingSeries = &series;
        // A running timer is not restarted, or steady polling would push the drawing back again
        // and again.
        if (!m_waiting.isActive())
            m_waiting.start();
        return;
    }
    m_waitingSeries = nullptr;
    m_waiting.stop();
    m_drawnAt = latest;
    // The axis moves a whole number of columns, and at most once a second.
    const double column = series.columnSeconds();
    // The smallest whole number of columns lasting a second or more. A span of 60 s over 1000
    // columns has columns of 0.06 s, so 17 of them make a step of 1.02 s. The small subtraction
    // keeps a rounding error in the quotient from adding a column.
    const double step = column * std::ceil(kStepSeconds / column - 1e-9);
    // The end is the next multiple of the step after the newest reading: 100 s with steps of 1.02
    // s gives 100.98 s.
    const double end = (std::floor(latest / step) + 1) * step;
    // Written as a negated equality so that NaN, which equals nothing, counts as moved.
    const bool moved = !(end == m_end);
    // fillNewest() comes last because it relies on m_picked being current. When it finds a point
    // off the axis it returns false, and the whole drawing below sets new ranges.
    if (!m_fresh && !moved && picked == m_picked && deviations == m_showDeviations && fillNewest(series, deviations)) {
        m_plot->layer(QLatin1String(kNewestLayer))->replot();
        ++m_newestDrawings;
        return;
    }
    // The old and new settings are compared here and in the next test, so both must come before
    // the members are overwritten.
    if (deviations != m_showDeviations)
        showDeviationRect(deviations);
    if (picked != m_picked || m_fresh)
        valueAxis(m_valueRect)->setLabel(valueLabel(m_readings, picked));
    m_picked = picked;
    m_showDeviations = deviations;
    m_end = end;
    const double left = end - series.spanSeconds();
    for (std::size_t k = 0; k < m_readings.size(); ++k) {
        const bool shown = m_picked.size() > k && m_picked[k];
        for (bool deviation : {false, true}) {
            Graphs& g = (deviation ? m_deviations : m_values)[k];
            // After a reset the points may be thinned differently, so the copies go and
            // closedUntil returns to its start, which lets appendClosed() copy them all again.
            if (m_fresh) {
                g.closed->data()->clear();
                g.closedUntil = -std::numeric_limits<double>::infinity();
            }
            appendClosed(deviation ? series.deviations(k) : series.values(k), g, left);
            const bool visible = shown && (!deviation || deviations);
            g.closed->setVisible(visible);
            g.newest->setVisible(visible);
        }
        // Only the closed graph of the values is listed, so a picked reading has one legend entry
        // for its four graphs. Adding one that is already listed changes nothing.
        if (shown)
            m_values[k].closed->addToLegend();
        else
            m_values[k].closed->removeFromLegend();
    }
    // Must follow appendClosed(), which moves closedUntil. The result can be ignored since the
    // value ranges are set anew below.
    fillNewest(series, deviations);
    // Before the first complete view the end is NaN, and the axes keep the range they have.
    if (std::isfinite(end))
        for (QCPAxisRect* rect : {m_valueRect, m_deviationRect})
            timeAxis(rect)->setRange(left, end);
    setValueRange(m_valueRect, m_values, 0);
    setValueRange(m_deviationRect, m_deviations, 150);
    m_fresh = false;
    m_plot->replot();
    ++m_fullDrawings;
}

TrendPlot::Nearest TrendPlot::nearest(QPoint position) const
{
    Nearest best;
    // Starting at the reach makes it the limit: a point must be strictly nearer than 20 pixels. On
    // a tie the first one found stays, values before deviations.
    double bestDistance = kNearestPixels;
    for (bool deviation : {false, true}) {
        QCPAxisRect* rect = deviation ? m_deviationRect : m_valueRect;
        // The newest point may stand on the rect's edge.
        const int edge = int(kNearestPixels / 2);
        if ((deviation && !m_showDeviations) || !rect->rect().marginsAdded({edge, edge, edge, edge}).contains(position))
            continue;
        const std::vector<Graphs>& graphs = deviation ? m_deviations : m_values;
        // Every point within reach: a pixel column may hold several.
        const double from = timeAxis(rect)->pixelToCoord(position.x() - kNearestPixels);
        const double to = timeAxis(rect)->pixelToCoord(position.x() + kNearestPixels);
        for (std::size_t k = 0; k < graphs.size(); ++k)
            for (QCPGraph* graph : {graphs[k].closed, graphs[k].newest}) {
                if (!graph->visible())
                    continue;
                // The data are sorted by time, so only the points within reach to the left and
                // right are measured. The false leaves out the neighbours just outside.
                const auto end = graph->data()->findEnd(to, false);
                for (auto it = graph->data()->findBegin(from, false); it != end; ++it) {
                    const double dx = timeAxis(rect)->coordToPixel(it->key) - position.x();
                    const double dy = valueAxis(rect)->coordToPixel(it->value) - position.y();
                    const double distance = std::hypot(dx, dy);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = {true, k, deviation, {it->key, it->value}};
                    }
                }
            }
    }
    return best;
}

QString TrendPlot::readOut(const Readings& readings, const Nearest& n)
{
    if (!n.found || n.reading >= readings.size())
        return {};
    // Point times are taken as seconds since the epoch and rounded to the millisecond.
    const QString time =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(n.point.t * 1000))).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString& name = readings[n.reading].name;
    if (n.deviation)
        return QStringLiteral("%1  %2 偏差 %3 %").arg(time, name, QString::asprintf("%+.1f", n.point.v));
    // Up to ten significant digits without trailing zeros, so 5.0 reads 5.
    return QStringLiteral("%1  %2 %3").arg(time, name, QString::number(n.point.v, 'g', 10));
}

void TrendPlot::moveCursor(QPoint position)
{
    const Nearest n = nearest(position);
    const bool was = m_tracer->visible();
    if (n.found) {
        QCPAxisRect* rect = n.deviation ? m_deviationRect : m_valueRect;
        m_tracer->setClipAxisRect(rect);
        m_tracer->position->setAxes(timeAxis(rect), valueAxis(rect));
        m_tracer->position->setCoords(n.point.t, n.point.v);
        m_tracer->setPen(QPen(readingColour(n.reading), 2));
    }
    m_tracer->setVisible(n.found);
    // The layer is drawn again also when the tracer has just been hidden, or its circle would stay
    // on the screen.
    if (n.found || was)
        m_plot->layer(QLatin1String(kNewestLayer))->replot();
    // Sent even when empty, so that a listener can clear the old text.
    emit cursorAt(readOut(m_readings, n));
}

bool TrendPlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_plot) {
        if (event->type() == QEvent::MouseMove)
            moveCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            moveCursor(QPoint(-1, -1));
    }
    // The event is passed on rather than consumed, so the plot still handles its own mouse input.
    return QWidget::eventFilter(watched, event);
}

} // namespace rx::record
