#include <QTest>
#include <cmath>

#include "record/series.h"

using namespace rx;
using namespace rx::record;

// The trend's series: the values and times of the views shown, each column behind the newest
// thinned to its smallest and largest value, and no more held than the span's columns need.

Q_DECLARE_METATYPE(std::vector<SeriesPoint>)

namespace {

using Points = std::vector<SeriesPoint>;

Points pointsOf(const Series& s) { return Points(s.points().begin(), s.points().end()); }

const Readings kReadings{{"A相电压", 1, {}}, {"A相电流", 2, {}}, {"输入1", -1, "LabKGL1(0)"}};

TickView view(const QString& voltage, const QString& current, const QString& input = "1")
{
    TickView v;
    v.complete = true;
    v.text3[1] = voltage;
    v.text3[2] = current;
    v.labels.insert("LabKGL1(0)", input);
    return v;
}

} // namespace

class TestSeries : public QObject {
    Q_OBJECT
private slots:
    // The units the trend's value axis names, by the quantity a reading's name says.
    void unitsOfReadings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::newRow("voltage") << "B相电压"
                                 << "V";
        QTest::newRow("current") << "A相电流"
                                 << "A";
        QTest::newRow("active power") << "总有功功率"
                                      << "W";
        QTest::newRow("reactive power") << "总无功功率"
                                        << "var";
        QTest::newRow("power factor") << "功率因数"
                                      << "";
        QTest::newRow("active energy") << "有功电量"
                                       << "kWh";
        QTest::newRow("reactive energy") << "无功电量"
                                         << "kvarh";
        QTest::newRow("frequency") << "频率"
                                   << "Hz";
        QTest::newRow("switch input") << "输入1"
                                      << "";
    }
    void unitsOfReadings()
    {
        QFETCH(QString, name);
        QTEST(readingUnit(name), "unit");
    }
    void trendOpensOnAMeasuredQuantity()
    {
        QCOMPARE(firstMeasured({{"有功电量", 0, {}}, {"无功电量", 1, {}}, {"A相电压", 2, {}}}), std::size_t(2));
        QCOMPARE(firstMeasured({{"有功电量", 0, {}}, {"A相电流", 1, {}}}), std::size_t(1));
        QCOMPARE(firstMeasured({{"有功电量", 0, {}}}), std::size_t(0));
    }
    // Columns of one second: a column is thinned once a point falls into a later one.
    void thinning_data()
    {
        QTest::addColumn<Points>("fed");
        QTest::addColumn<Points>("kept");
        QTest::newRow("minimum first") << Points{{0.0, 5}, {0.2, 1}, {0.4, 9}, {0.6, 3}, {1.0, 4}}
                                       << Points{{0.2, 1}, {0.4, 9}, {1.0, 4}};
        QTest::newRow("maximum first") << Points{{0.1, 5}, {0.3, 9}, {0.5, 2}, {0.7, 1}, {2.5, 4}}
                                       << Points{{0.3, 9}, {0.7, 1}, {2.5, 4}};
        QTest::newRow("constant") << Points{{0.1, 7}, {0.2, 7}, {0.3, 7}, {1.1, 7}} << Points{{0.1, 7}, {1.1, 7}};
        QTest::newRow("two in a column stay")
            << Points{{0.1, 2}, {0.9, 1}, {1.5, 3}} << Points{{0.1, 2}, {0.9, 1}, {1.5, 3}};
        QTest::newRow("newest column raw") << Points{{0.5, 1}, {1.1, 5}, {1.2, 3}, {1.3, 4}, {1.4, 6}}
                                           << Points{{0.5, 1}, {1.1, 5}, {1.2, 3}, {1.3, 4}, {1.4, 6}};
        QTest::newRow("negative times") << Points{{-0.9, 1}, {-0.5, 3}, {-0.2, 2}, {0.0, 0}}
                                        << Points{{-0.9, 1}, {-0.5, 3}, {0.0, 0}};
    }
    void thinning()
    {
        QFETCH(Points, fed);
        QFETCH(Points, kept);
        Series s(1.0);
        for (const SeriesPoint& p : fed)
            s.add(p.t, p.v);
        QCOMPARE(pointsOf(s), kept);
    }

    // Coarser columns thin what is kept; finer ones keep it as it is.
    void columnsChanged()
    {
        Series s(1.0);
        for (int k = 0; k < 40; ++k)
            s.add(k / 8.0, k % 4 == 0 ? -k : k);
        QCOMPARE(s.size(), std::size_t(4 * 2 + 8));
        s.setColumnSeconds(2.0);
        s.add(6.0, 0);
        const Points coarse{{1.5, -12}, {1.875, 15}, {3.5, -28}, {3.875, 31}, {4.5, -36}, {4.875, 39}, {6.0, 0}};
        QCOMPARE(pointsOf(s), coarse);
        s.setColumnSeconds(0.5);
        QCOMPARE(pointsOf(s), coarse);
    }

    // The readings' figures as the views showed them, at the views' times; a view without a
    // reply and a box without a figure add nothing.
    void valuesAndTimes()
    {
        TrendSeries trend(kReadings, 60, 6000);
        trend.add(100.0, view("220.01", "2.5001"));
        trend.add(100.2, TickView{});
        trend.add(100.4, view("220.41超标", "", "0"));
        trend.add(100.6, view("-219.9", "inf"));
        QCOMPARE(pointsOf(trend.values(0)), (Points{{100.0, 220.01}, {100.4, 220.41}, {100.6, -219.9}}));
        QCOMPARE(pointsOf(trend.values(1)), (Points{{100.0, 2.5001}}));
        QCOMPARE(pointsOf(trend.values(2)), (Points{{100.0, 1}, {100.4, 0}, {100.6, 1}}));
        QCOMPARE(trend.latest(), 100.6);
        QVERIFY(!trend.judged());
    }

    // A judged reading's deviation from the value expected, in % of its band.
    void deviations()
    {
        TrendSeries trend(kReadings, 60);
        TickView v = view("220.176", "2.4960");
        Judgement voltage;
        voltage.expected = 220;
        voltage.band = 0.352;
        v.judged[1] = voltage;
        Judgement current;
        current.expected = 2.5;
        current.band = 0.004;
        v.judged[2] = current;
        trend.add(10, v);
        v.judged[2]->band = 0; // no band: no deviation to show
        trend.add(11, v);
        QVERIFY(trend.judged());
        QCOMPARE(trend.deviations(0).size(), std::size_t(2));
        QCOMPARE(trend.deviations(0).points()[0].t, 10.0);
        QVERIFY(std::abs(trend.deviations(0).points()[0].v - 50) < 1e-9);
        QCOMPARE(trend.deviations(1).size(), std::size_t(1));
        QVERIFY(std::abs(trend.deviations(1).points()[0].v + 100) < 1e-9);
        QVERIFY(trend.deviations(2).empty());
    }

    // Points older than the span go; a longer span keeps what is there, a shorter one drops
    // what lies before it.
    void span()
    {
        TrendSeries trend(kReadings, 60, 600);
        for (int k = 0; k <= 1200; ++k)
            trend.add(k * 0.1, view(QString::number(200 + k % 7), "1"));
        QVERIFY(trend.values(0).points().front().t >= 60.0);
        QCOMPARE(trend.values(0).points().back().t, 120.0);
        trend.setSpan(300);
        QVERIFY(trend.values(0).points().front().t >= 60.0);
        trend.add(120.1, view("201", "1"));
        QVERIFY(trend.values(0).points().front().t >= 60.0);
        trend.setSpan(10);
        QVERIFY(trend.values(0).points().front().t >= 110.1);
        QCOMPARE(trend.spanSeconds(), 10);
    }

    // An hour, then a second hour, of 10 polls a second over each span: the points held stay
    // within two a column (plus the newest column's) for every reading, and do not grow.
    void memoryBounded_data()
    {
        QTest::addColumn<int>("minutes");
        for (int m : spanMinutes())
            QTest::newRow(qPrintable(QString("%1 min").arg(m))) << m;
    }
    void memoryBounded()
    {
        QFETCH(int, minutes);
        const int columns = 800;
        TrendSeries trend(kReadings, minutes * 60, columns);
        const double perColumn = std::ceil(minutes * 60.0 / columns * 10) + 1;
        const std::size_t bound = kReadings.size() * std::size_t(2 * (columns + 1) + perColumn);
        std::size_t afterOneHour = 0;
        for (int k = 0; k < 2 * 36000; ++k) {
            trend.add(k * 0.1, view(QString::number(220 + std::sin(k * 0.37), 'f', 2),
                                    QString::number(5 + std::cos(k * 0.11), 'f', 4), k % 3 ? "1" : "0"));
            if (k == 36000)
                afterOneHour = trend.pointCount();
        }
        QVERIFY2(trend.pointCount() <= bound, qPrintable(QString("%1 > %2").arg(trend.pointCount()).arg(bound)));
        QVERIFY(trend.pointCount() <= afterOneHour + kReadings.size() * std::size_t(perColumn + 2));
        QVERIFY(trend.values(0).points().front().t >= 7199.9 - minutes * 60);
    }
};

QTEST_GUILESS_MAIN(TestSeries)
#include "tst_series.moc"
