// rxtrendbench: what the trend plot costs, on the same data, drawn by the two plotting
// libraries Debian has for Qt 6, and drawn from the thinned series against the whole history.
//
//   libraries      eight readings of an hour at 10 polls a second, thinned to the plot's
//                  pixel columns (what the trend draws) and whole (36 000 points a reading):
//                  the CPU of one update (data replaced, plot drawn) with QCustomPlot and
//                  with Qt Charts, and the memory each holds for the whole hour
//   trend          --minutes (60) of 10 polls a second, one view at a time: the trend's series
//                  (points added, thinned, handed to the plot, drawn) against a plot that
//                  keeps every point and redraws its whole history, for each span the trend
//                  offers; the CPU per poll, as a share of one core at 10 polls a second, the
//                  ratio, the points held at the end. The trend draws every poll; of the whole
//                  history one poll in --sample (10) is drawn and its drawing counted that
//                  many times (each of its drawings is a whole one), so an hour takes a minute.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QTextStream>
#include <QValueAxis>
#include <cmath>
#include <memory>
#include <optional>
#include <qcustomplot.h>
#include <vector>

#include "benchsupport.h"
#include "platform/commandline.h"
#include "record/series.h"
#include "recordui/trendplot.h"
#include "testwin/textforms.h"

using namespace rx;
using namespace rx::record;
using namespace rxbenchtool;

namespace {

constexpr int kReadings = 8;
constexpr int kPollsPerSecond = 10;
constexpr int kWidth = 900;
constexpr int kHeight = 420;

using Points = std::vector<SeriesPoint>;

// The readings of a single-phase module, with noise, as a view shows them.
TickView viewAt(int poll)
{
    static const double centre[kReadings] = {12.5, 220, 2.5, 550, 12, 0.99, 50, 3.1};
    static const int decimals[kReadings] = {2, 2, 4, 1, 1, 4, 2, 2};
    TickView v;
    v.complete = true;
    for (int k = 0; k < kReadings; ++k) {
        const double noise = std::sin(poll * (0.37 + k * 0.11)) + 0.5 * std::sin(poll * 0.013 + k);
        const double drift = k == 0 || k == 7 ? poll * 1e-4 : 0;
        v.text3[std::size_t(k)] = QString::number(centre[k] * (1 + 2e-4 * noise) + drift, 'f', decimals[k]);
    }
    return v;
}

Readings readings()
{
    Readings r;
    for (int k = 0; k < kReadings; ++k)
        r.push_back({QStringLiteral("读数%1").arg(k), k, {}});
    return r;
}

// A plot under measurement: its data replaced or appended to, its time axis set, drawn now.
class Plot {
public:
    virtual ~Plot() = default;
    virtual void replace(int series, const Points& points) = 0;
    virtual void append(int series, double t, double v) = 0;
    virtual void setRanges(double from, double to, double low, double high) = 0;
    virtual void draw() = 0;
};

class CustomPlot final : public Plot {
public:
    CustomPlot()
    {
        m_plot.resize(kWidth, kHeight);
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
        m_plot.xAxis->setTicker(ticker);
        for (int k = 0; k < kReadings; ++k)
            m_plot.addGraph()->setPen(QPen(QColor::fromHsv(k * 45, 255, 200)));
        m_plot.show();
    }
    void replace(int series, const Points& points) override
    {
        QVector<QCPGraphData> data;
        data.reserve(qsizetype(points.size()));
        for (const SeriesPoint& p : points)
            data.append({p.t, p.v});
        m_plot.graph(series)->data()->set(data, true);
    }
    void append(int series, double t, double v) override { m_plot.graph(series)->addData(t, v); }
    void setRanges(double from, double to, double low, double high) override
    {
        m_plot.xAxis->setRange(from, to);
        m_plot.yAxis->setRange(low, high);
    }
    void draw() override { m_plot.replot(QCustomPlot::rpImmediateRefresh); }

private:
    QCustomPlot m_plot;
};

class ChartsPlot final : public Plot {
public:
    ChartsPlot()
    {
        auto* chart = new QChart;
        chart->legend()->hide();
        m_x = new QDateTimeAxis;
        m_x->setFormat(QStringLiteral("hh:mm:ss"));
        m_y = new QValueAxis;
        chart->addAxis(m_x, Qt::AlignBottom);
        chart->addAxis(m_y, Qt::AlignLeft);
        for (int k = 0; k < kReadings; ++k) {
            auto* s = new QLineSeries;
            s->setPen(QPen(QColor::fromHsv(k * 45, 255, 200)));
            chart->addSeries(s);
            s->attachAxis(m_x);
            s->attachAxis(m_y);
            m_series.push_back(s);
        }
        m_view.setChart(chart);
        m_view.resize(kWidth, kHeight);
        m_view.show();
    }
    void replace(int series, const Points& points) override
    {
        QList<QPointF> data;
        data.reserve(qsizetype(points.size()));
        for (const SeriesPoint& p : points)
            data.append({p.t * 1000, p.v});
        m_series[std::size_t(series)]->replace(data);
    }
    void append(int series, double t, double v) override { m_series[std::size_t(series)]->append(t * 1000, v); }
    void setRanges(double from, double to, double low, double high) override
    {
        m_x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from * 1000)),
                      QDateTime::fromMSecsSinceEpoch(qint64(to * 1000)));
        m_y->setRange(low, high);
    }
    void draw() override
    {
        QCoreApplication::processEvents();
        m_view.viewport()->repaint();
    }

private:
    QChartView m_view;
    QDateTimeAxis* m_x = nullptr;
    QValueAxis* m_y = nullptr;
    std::vector<QLineSeries*> m_series;
};

std::unique_ptr<Plot> makePlot(bool charts)
{
    if (charts)
        return std::make_unique<ChartsPlot>();
    return std::make_unique<CustomPlot>();
}

const double kStart = 1.7e9; // seconds since the epoch: a time of day on the axis

// An hour of every reading, whole and as the trend thins it over the plot's width.
struct HourOfData {
    std::vector<Points> whole{kReadings};
    std::vector<Points> thinned{kReadings};
};

HourOfData hourOfData()
{
    HourOfData d;
    TrendSeries trend(readings(), 3600, kWidth);
    for (int poll = 0; poll < 3600 * kPollsPerSecond; ++poll) {
        const double t = kStart + poll / double(kPollsPerSecond);
        const TickView v = viewAt(poll);
        trend.add(t, v);
        for (int k = 0; k < kReadings; ++k)
            d.whole[std::size_t(k)].push_back({t, numericValue(v.text3[std::size_t(k)])});
    }
    for (int k = 0; k < kReadings; ++k)
        d.thinned[std::size_t(k)].assign(trend.values(std::size_t(k)).points().begin(),
                                         trend.values(std::size_t(k)).points().end());
    return d;
}

std::size_t pointsIn(const std::vector<Points>& all)
{
    std::size_t n = 0;
    for (const Points& p : all)
        n += p.size();
    return n;
}

// CPU per update of a library on one data set: the data replaced in every series, the plot drawn.
double updateMs(Plot& plot, const std::vector<Points>& data, int updates)
{
    plot.setRanges(kStart, kStart + 3600, 0, 600);
    for (int k = 0; k < kReadings; ++k)
        plot.replace(k, data[std::size_t(k)]);
    plot.draw(); // the first drawing lays out the axes and fonts
    const double before = threadUsage().cpuSeconds;
    for (int u = 0; u < updates; ++u) {
        for (int k = 0; k < kReadings; ++k)
            plot.replace(k, data[std::size_t(k)]);
        plot.draw();
    }
    return (threadUsage().cpuSeconds - before) / updates * 1e3;
}

struct TrendRun {
    double msPerPoll = 0;
    std::size_t pointsHeld = 0;
    int fullDrawings = 0;
    int newestDrawings = 0;
};

// 'minutes' of polls into the trend's series and its plot over a span, every poll drawn.
TrendRun thinnedRun(int minutes, int spanMinutes)
{
    TrendPlot plot(readings());
    plot.resize(kWidth + 80, kHeight);
    plot.show();
    QCoreApplication::processEvents();
    TrendSeries trend(readings(), spanMinutes * 60, plot.columns());
    const std::vector<bool> picked(kReadings, true);
    double data = 0, drawing = 0;
    const int polls = minutes * 60 * kPollsPerSecond;
    for (int poll = 0; poll < polls; ++poll) {
        const double t = kStart + poll / double(kPollsPerSecond);
        const TickView v = viewAt(poll);
        const double a = threadUsage().cpuSeconds;
        trend.add(t, v);
        const double b = threadUsage().cpuSeconds;
        data += b - a;
        plot.draw(trend, picked, false);
        QCoreApplication::processEvents();
        drawing += threadUsage().cpuSeconds - b;
    }
    return {(data + drawing) / polls * 1e3, trend.pointCount(), plot.fullDrawings(), plot.newestDrawings()};
}

// The same polls into a plot that keeps every point and redraws its whole history.
TrendRun wholeHistoryRun(int minutes, int sample)
{
    CustomPlot plot;
    double data = 0, drawing = 0;
    double low = 1e300, high = -1e300;
    const int polls = minutes * 60 * kPollsPerSecond;
    for (int poll = 0; poll < polls; ++poll) {
        const double t = kStart + poll / double(kPollsPerSecond);
        const TickView v = viewAt(poll);
        const double a = threadUsage().cpuSeconds;
        for (int k = 0; k < kReadings; ++k) {
            const double value = numericValue(v.text3[std::size_t(k)]);
            low = std::min(low, value);
            high = std::max(high, value);
            plot.append(k, t, value);
        }
        const double b = threadUsage().cpuSeconds;
        data += b - a;
        if (poll % sample)
            continue;
        plot.setRanges(kStart, t, low, high);
        plot.draw();
        QCoreApplication::processEvents();
        drawing += threadUsage().cpuSeconds - b;
    }
    return {(data + drawing * sample) / polls * 1e3, std::size_t(polls) * kReadings, polls / sample, 0};
}

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

} // namespace

int main(int argc, char** argv)
{
    offscreenUnlessSet();
    QApplication app(argc, argv);
    int minutes = 60;
    int sample = 10;
    int updates = 40;
    rx::CommandLine commandLine(
        QStringLiteral("What the trend plot costs: QCustomPlot against Qt Charts on the same data, and the trend's "
                       "thinned series against a plot that redraws its whole history."));
    commandLine.number({QStringLiteral("minutes")}, QStringLiteral("M"),
                       QStringLiteral("Minutes of 10 polls a second for the trend's run (60)."), 1, &minutes);
    commandLine.number({QStringLiteral("sample")}, QStringLiteral("N"),
                       QStringLiteral("Draw one poll in N and count its drawing N times (10)."), 1, &sample);
    commandLine.number({QStringLiteral("updates")}, QStringLiteral("N"),
                       QStringLiteral("Updates timed per library and data set (40)."), 1, &updates);
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;

    QTextStream out(stdout);
    const HourOfData hour = hourOfData();
    out << "an hour of " << kReadings << " readings at " << kPollsPerSecond << " polls/s: " << pointsIn(hour.whole)
        << " points whole, " << pointsIn(hour.thinned) << " thinned to " << kWidth << " columns\n";
    for (bool charts : {false, true}) {
        const char* name = charts ? "Qt Charts  " : "QCustomPlot";
        double thinned = 0, whole = 0, mib = 0;
        {
            std::unique_ptr<Plot> plot = makePlot(charts);
            thinned = updateMs(*plot, hour.thinned, updates);
            const double before = residentMiB();
            whole = updateMs(*plot, hour.whole, std::max(1, updates / 4));
            mib = residentMiB() - before;
        }
        out << name << ": update (data replaced, drawn) " << fixed(thinned, 3) << " ms thinned, " << fixed(whole, 3)
            << " ms whole; the whole hour held: +" << fixed(mib, 1) << " MiB resident\n";
        out.flush();
    }

    const TrendRun naive = wholeHistoryRun(minutes, sample);
    out << minutes << " min at " << kPollsPerSecond << " polls/s, " << kReadings << " readings, QCustomPlot, " << kWidth
        << " px:\n"
        << "  whole history redrawn (one poll in " << sample << " drawn): " << fixed(naive.msPerPoll, 3)
        << " ms per poll, " << fixed(naive.msPerPoll * kPollsPerSecond / 10, 2) << " % of a core, " << naive.pointsHeld
        << " points held\n";
    out.flush();
    for (int span : spanMinutes()) {
        const TrendRun ours = thinnedRun(minutes, span);
        out << "  trend, " << QString::number(span).rightJustified(2) << " min span:   " << fixed(ours.msPerPoll, 3)
            << " ms per poll, " << fixed(ours.msPerPoll * kPollsPerSecond / 10, 2) << " % of a core, "
            << ours.pointsHeld << " points held, " << ours.fullDrawings << " whole drawings and " << ours.newestDrawings
            << " of the newest column; whole history / trend: " << fixed(naive.msPerPoll / ours.msPerPoll, 1)
            << " x the CPU\n";
        out.flush();
    }
    return 0;
}
