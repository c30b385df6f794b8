/*
 * Feeds invented polls with invented times to Settling and checks when it calls them steady, so no
 * test waits on a real clock. A poll lists readings as box, value and permitted spread. Polls
 * enter through feed() in time order, at() gives the verdict for a moment without a new poll, and
 * state(), consecutive() and polls() show what came of them. The run of agreeing polls and the
 * list of kept polls differ, so the tests look at both.
 */
#include <QTest>

#include "calrun/settling.h"

using namespace rx::calrun;

namespace {

// One reading in box 1, and a second in box 2 that stays put.
Poll poll(double v, double spread = 0.05) { return {{1, v, spread}, {2, 5.0, 0.01}}; }

} // namespace

// QTest keeps table cells by meta type, which this gives the enum. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Settling::State)

class TestSettling : public QObject {
    Q_OBJECT
private slots:
    // Polls every 200 ms; N = 4, spread 0.05, time limit 2 s.
    void sequences_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("counts"); // consecutive() after each poll
        QTest::addColumn<Settling::State>("state");
        QTest::addColumn<QList<double>>("taken");
        QTest::newRow("steady from the start") << QList<double>{10, 10.01, 10.02, 10.0} << "1 2 3 4"
                                               << Settling::State::Settled << QList<double>{10, 10.01, 10.02, 10.0};
        QTest::newRow("drift that levels off") << QList<double>{9, 9.5, 9.9, 10, 10.02, 10.03, 10.01} << "1 1 1 1 2 3 4"
                                               << Settling::State::Settled << QList<double>{10, 10.02, 10.03, 10.01};
        // 10.06 is within 0.05 of 10.03 but 0.06 away from 10, so the oldest poll leaves the run
        // and the count stays at 2. polls() still holds the last four, agreeing or not.
        QTest::newRow("spread measured over the whole run, not poll to poll")
            << QList<double>{10, 10.03, 10.06, 10.09, 10.12} << "1 2 2 2 2" << Settling::State::Waiting
            << QList<double>{10.03, 10.06, 10.09, 10.12};
        // In doubles 10.05 - 10 comes out a hair above 0.05, so a bare comparison with the limit
        // would fail this row.
        QTest::newRow("a spread of exactly the limit counts")
            << QList<double>{10, 10.05, 10, 10.05} << "1 2 3 4" << Settling::State::Settled
            << QList<double>{10, 10.05, 10, 10.05};
        QTest::newRow("one spike starts the count again")
            << QList<double>{10, 10, 10, 10.2, 10.2, 10.2, 10.2} << "1 2 3 1 2 3 4" << Settling::State::Settled
            << QList<double>{10.2, 10.2, 10.2, 10.2};
        // Noise that never settles: at the time limit the last four polls are taken as they are.
        QTest::newRow("noise until the time limit")
            << QList<double>{10, 10.1, 10, 10.1, 10, 10.1, 10, 10.1, 10, 10.1, 10} << "1 1 1 1 1 1 1 1 1 1"
            << Settling::State::TimedOut << QList<double>{10, 10.1, 10, 10.1};
    }
    void sequences()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, counts);
        QFETCH(Settling::State, state);
        QFETCH(QList<double>, taken);
        Settling s({4, 0.25, 2000}, 1000);
        QStringList seen;
        qint64 now = 1000;
        for (double v : values) {
            now += 200;
            s.feed(poll(v), now);
            seen << QString::number(s.consecutive());
            // In the noise row the tenth poll comes at 3000, exactly 2000 ms after the start, and
            // that feed() ends the wait by itself; the eleventh value is not fed.
            if (s.state() != Settling::State::Waiting)
                break;
        }
        QCOMPARE(seen.join(' '), counts);
        QCOMPARE(s.state(), state);
        QList<double> kept;
        for (const Poll& p : s.polls())
            kept << p[0].value;
        QCOMPARE(kept, taken);
    }

    void readingsThatNeverArrive()
    {
        // The limit is reached at 500 + 3000 = 3500 even though no poll ever came.
        Settling s({5, 0.25, 3000}, 500);
        QCOMPARE(s.at(3499), Settling::State::Waiting);
        QCOMPARE(s.elapsedMs(3499), qint64(2999));
        QCOMPARE(s.at(3500), Settling::State::TimedOut);
        QVERIFY(s.polls().empty());
        QCOMPARE(s.consecutive(), 0);
    }

    // Every reading must stay within its own spread.
    void eachReadingHasItsOwnSpread()
    {
        Settling s({3, 0.25, 10000}, 0);
        s.feed({{1, 10, 0.05}, {2, 5.0, 0.01}}, 100);
        s.feed({{1, 10, 0.05}, {2, 5.02, 0.01}}, 200);
        // Box 1 is steady, but box 2 moved by 0.02 against its limit of 0.01. The next two polls
        // keep it within 0.005, which makes three.
        QCOMPARE(s.consecutive(), 1);
        s.feed({{1, 10, 0.05}, {2, 5.02, 0.01}}, 300);
        s.feed({{1, 10, 0.05}, {2, 5.025, 0.01}}, 400);
        QCOMPARE(s.state(), Settling::State::Settled);
    }

    // A reading that comes or goes (the frequency judged once a voltage is applied) starts the
    // count again; the kept polls all read the same boxes.
    void otherReadingsStartAgain()
    {
        Settling s({3, 0.25, 10000}, 0);
        s.feed({{1, 10, 0.05}}, 100);
        s.feed({{1, 10, 0.05}}, 200);
        s.feed(poll(10), 300);
        QCOMPARE(s.consecutive(), 1);
        // Unlike a spike, a change of boxes also empties the kept list: N = 3 would have left room
        // for the two earlier polls.
        QCOMPARE(s.polls().size(), std::size_t(1));
        s.feed(poll(10), 400);
        s.feed(poll(10), 500);
        QCOMPARE(s.state(), Settling::State::Settled);
    }

    void settledStaysSettled()
    {
        Settling s({2, 0.25, 1000}, 0);
        s.feed(poll(1), 100);
        s.feed(poll(1), 200);
        QCOMPARE(s.state(), Settling::State::Settled);
        // The verdict is final: the 7 is not kept, and a time far past the 1000 ms limit does not
        // turn it into a time-out.
        s.feed(poll(7), 300);
        QCOMPARE(s.at(5000), Settling::State::Settled);
        QCOMPARE(s.polls().back()[0].value, 1.0);
    }
};

QTEST_GUILESS_MAIN(TestSettling)
#include "tst_settling.moc"
