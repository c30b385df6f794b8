#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "calrun/engine.h"
#include "link/frames.h"
#include "modules/singlechannel.h"
#include "testwin/singlephase.h"
#include "tickview.h"

using namespace rx;
using namespace rx::calrun;
using namespace rxtest;

// The run engine against a scripted stream of views: a single-phase module made of its
// registers, decoded and judged by the window's own tick, a source set by a script and a
// calibrator that records the frames the run hands it.

namespace {

using Stage = RunEngine::Stage;

class FakeClock final : public RunClock {
public:
    qint64 ms = 0;
    QDateTime utc() const override { return QDateTime(QDate(2024, 5, 6), QTime(6, 0), Qt::UTC).addMSecs(ms); }
    qint64 msecs() const override { return ms; }
};

quint16 signMagnitude(double x) { return quint16((x < 0 ? 0x8000 : 0) | int(std::lround(std::abs(x) * 10000))); }

// A single-phase module fed by the source: its voltage channel reads gain x what it is given.
struct Module {
    double gainU = 1;
    bool silent = false;

    QByteArray reply(const SourcePoint& s) const
    {
        const double u = s.voltagePercent / 100 * gainU;
        const double i = s.currentPercent / 100;
        const double phi = s.phaseDeg * 3.14159265358979323846 / 180;
        const QByteArray data = registerData(
            {quint16(std::lround(u * 10000)), quint16(std::lround(i * 10000)), signMagnitude(u * i * std::cos(phi)),
             signMagnitude(u * i * std::sin(phi)), signMagnitude(std::cos(phi)), 50000},
            {0, 0});
        return pollReply(data);
    }
    TickView view(const SourcePoint& s) const
    {
        const QByteArray r = reply(s);
        return singlePhaseTick(tickInput(silent ? r.left(10) : r, "220", "5", true));
    }
};

class Setter final : public PointSetter {
public:
    std::vector<PlanPoint> asked;
    QStringList instructions;
    QString refuseAt;    // the id of a point the source refuses
    bool byHand = false; // done only on confirm()
    Done pending;
    int abandoned = 0;

    void set(const PlanPoint& p, const QString& instruction, Done done) override
    {
        asked.push_back(p);
        instructions << instruction;
        if (p.id == refuseAt)
            done({false, QStringLiteral("-222,\"Data out of range\"")});
        else if (byHand)
            pending = std::move(done);
        else
            done({});
    }
    void abandon() override
    {
        ++abandoned;
        pending = {};
    }
    void confirm()
    {
        Done d = std::move(pending);
        pending = {};
        d({});
    }
    SourcePoint current() const { return asked.empty() ? SourcePoint{} : asked.back().source; }
};

// Sends go out at once (or, held, when release() is called); the module is calibrated by them.
class FakeCalibrator final : public Calibrator {
public:
    Module* module = nullptr;
    std::vector<CalibrationSend> sent;
    bool hold = false;
    Done held;

    void send(const CalibrationSend& s, Done done) override
    {
        sent.push_back(s);
        module->gainU = 1;
        if (hold)
            held = std::move(done);
        else
            done({QByteArray::fromHex("01d31a54fabe0000"), "8", {}});
    }
    void release()
    {
        Done d = std::move(held);
        held = {};
        d({QByteArray::fromHex("01d31a54"), "4", {}});
    }
};

Plan singlePhasePlan() { return *builtInPlan(WindowId::Diagnost24).plan; }

// A short plan: the rated point, then half voltage and half current at 45 degrees.
Plan shortPlan()
{
    Plan p = singlePhasePlan();
    p.points = {p.points[0], p.points[2]};
    p.settling = {3, 0.25, 5000};
    return p;
}

RunSetup setup(QDate due = QDate(2025, 1, 31))
{
    RunSetup s;
    s.certificateNumber = "BENCH1-20240506-060000";
    s.benchName = "BENCH1";
    s.benchVersion = "3.0.2";
    s.technician = "王工";
    s.model = "W247";
    s.address = 1;
    s.baud = 9600;
    s.ranges = {220, 5};
    s.source = {"标准源 S/N 42", 0.05, 0.01, due, false};
    return s;
}

struct Rig {
    FakeClock clock;
    Module module;
    Setter setter;
    FakeCalibrator calibrator;
    RunEngine engine;

    explicit Rig(Plan plan, RunSetup s = setup()) : engine(std::move(plan), std::move(s), setter, &calibrator, clock)
    {
        calibrator.module = &module;
    }

    // Polls every 200 ms while the run waits for readings, at most 'ticks' times and until it
    // has 'points' points.
    void poll(int ticks = 1000, std::size_t points = 1000)
    {
        for (int k = 0; k < ticks && engine.stage() == Stage::Settling && engine.run().points.size() < points; ++k) {
            clock.ms += 200;
            engine.onView(module.view(setter.current()));
        }
    }
};

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // The whole single-phase plan with a voltage gain error: the rated point fails, the
    // voltage calibration is offered with the window's frame, sent once, and the point
    // measured again passes; every later point passes.
    void aFullRunCalibratesTheFailingChannel()
    {
        Rig rig(singlePhasePlan());
        rig.module.gainU = 0.995; // 218.9 V at 220 V
        QSignalSpy finished(&rig.engine, &RunEngine::pointFinished);
        QSignalSpy started(&rig.engine, &RunEngine::started);
        QSignalSpy ended(&rig.engine, &RunEngine::ended);

        rig.engine.start();
        QCOMPARE(started.size(), 1);
        QCOMPARE(rig.engine.stage(), Stage::Settling);
        QCOMPARE(rig.setter.instructions.value(0),
                 QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Offering);
        QCOMPARE(rig.engine.offers().size(), std::size_t(1));
        const CalibrationOffer offer = rig.engine.offers()[0];
        QCOMPARE(offer.reading, QString("A相电压"));
        QCOMPARE(offer.code, QString("54"));
        // 220 / 218.9 x 0x400000 = 0x405254, sent as the window sends a rated-value calibration.
        QVERIFY(offer.send);
        QCOMPARE(offer.send->frame, longPrivateFrame(1, 0x54, 0x40, 0x52, 0x54));

        rig.engine.acceptCalibration();
        QCOMPARE(rig.calibrator.sent.size(), std::size_t(1));
        QCOMPARE(rig.engine.stage(), Stage::Settling);
        QVERIFY(rig.engine.measuringAsLeft());
        rig.poll();
        while (rig.engine.stage() == Stage::Settling)
            rig.poll();

        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QCOMPARE(rig.calibrator.sent.size(), std::size_t(1));
        const Run& run = rig.engine.run();
        QCOMPARE(int(run.points.size()), 8);
        QCOMPARE(finished.size(), 8);
        QCOMPARE(finished[0][0].toInt(), 0);
        QCOMPARE(finished[7][0].toInt(), 7);
        QCOMPARE(ended.size(), 1);
        QVERIFY(run.finished);
        QCOMPARE(run.overall, Verdict::Pass);
        QCOMPARE(run.window, QString("Diagnost24"));
        QCOMPARE(run.planName, singlePhasePlan().name);
        QCOMPARE(run.started, rig.clock.utc().addMSecs(-rig.clock.ms));

        const PointResult& rated = run.points[0];
        QCOMPARE(rated.asFound.readings[0].name, QString("A相电压"));
        QCOMPARE(rated.asFound.readings[0].verdict, Verdict::Fail);
        QCOMPARE(rated.asFound.readings[0].shown, QString("218.9超标"));
        QCOMPARE(rated.asFound.readings[2].verdict, Verdict::Fail); // the active power with it
        QVERIFY(rated.asFound.settled);
        QCOMPARE(rated.asFound.polls, 5);
        QVERIFY(rated.asLeft);
        QCOMPARE(rated.asLeft->readings[0].verdict, Verdict::Pass);
        QCOMPARE(rated.asLeft->readings[0].value, 220.0);
        QCOMPARE(rated.verdict, Verdict::Pass);
        for (std::size_t k = 1; k < run.points.size(); ++k) {
            QVERIFY(!run.points[k].asLeft);
            QCOMPARE(run.points[k].verdict, Verdict::Pass);
        }
        QCOMPARE(run.calibrations.size(), std::size_t(1));
        QCOMPARE(run.calibrations[0].point, QString("U100-I100-PF1.0"));
        QCOMPARE(run.calibrations[0].frame, offer.send->frame);
        QCOMPARE(run.calibrations[0].count, 8);
        QCOMPARE(run.calibrations[0].command, QString("额定值校正 54（A相电压）"));
        // The record passed with each point is the one kept.
        QCOMPARE(finished[0][1].value<PointResult>(), rated);
    }

    // Declined, the point keeps its failing readings as found and nothing is sent.
    void aDeclinedCalibrationLeavesThePointFailing()
    {
        Rig rig(shortPlan());
        rig.module.gainU = 0.995;
        rig.engine.start();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Offering);
        rig.engine.declineCalibration();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QVERIFY(rig.calibrator.sent.empty());
        QCOMPARE(rig.engine.run().points[0].verdict, Verdict::Fail);
        QVERIFY(!rig.engine.run().points[0].asLeft);
        // The half-voltage point fails too: its gain error is still there.
        QCOMPARE(rig.engine.run().points[1].verdict, Verdict::Fail);
        QCOMPARE(rig.engine.run().overall, Verdict::Fail);
        QVERIFY(rig.engine.run().finished);
    }

    // No calibration is offered away from the rated point, nor by a window without one.
    void noOfferAwayFromTheRatedPoint()
    {
        Plan plan = shortPlan();
        std::swap(plan.points[0], plan.points[1]);
        Rig rig(plan);
        rig.module.gainU = 0.995;
        rig.engine.start();
        rig.poll(1000, 1);
        QCOMPARE(rig.engine.run().points.size(), std::size_t(1));
        QCOMPARE(rig.engine.run().points[0].verdict, Verdict::Fail);
        QCOMPARE(rig.engine.stage(), Stage::Settling); // on to the rated point
    }

    // By hand: nothing is read until "已设定"; views meanwhile are not taken.
    void byHandWaitsForTheTechnician()
    {
        Rig rig(shortPlan());
        rig.setter.byHand = true;
        QSignalSpy progress(&rig.engine, &RunEngine::settlingProgress);
        rig.engine.start();
        QCOMPARE(rig.engine.stage(), Stage::Setting);
        for (int k = 0; k < 10; ++k)
            rig.engine.onView(rig.module.view({}));
        QCOMPARE(progress.size(), 0);
        rig.setter.confirm();
        QCOMPARE(rig.engine.stage(), Stage::Settling);
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Setting);
        QCOMPARE(rig.engine.instructionText(),
                 QString("将标准源设为 电压 50%、电流 50%、功率因数 0.707L（110 V、2.5 A）"));
        // Progress rose 0, 1, 2, 3 of 3 at the first point.
        QStringList counts;
        for (const auto& p : progress)
            counts << p[0].toString() + "/" + p[1].toString();
        QCOMPARE(counts.join(' '), QString("0/3 1/3 2/3 3/3"));
    }

    // A silent module: the point gives up at its time limit with no readings, and a skipped
    // point is not measured either; the run goes on and is not a pass.
    void timeLimitAndSkip()
    {
        Rig rig(shortPlan());
        rig.module.silent = true;
        rig.engine.start();
        rig.poll(24);
        QCOMPARE(rig.engine.stage(), Stage::Settling); // 4.8 s of 5
        rig.poll(1);
        QCOMPARE(rig.engine.pointIndex(), 1);
        const PointResult& first = rig.engine.run().points[0];
        QCOMPARE(first.verdict, Verdict::NotMeasured);
        QVERIFY(!first.asFound.settled);
        QCOMPARE(first.asFound.polls, 0);

        // No views at all: the time limit still ends the wait.
        rig.clock.ms += 5000;
        rig.engine.checkTime();
        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QCOMPARE(rig.engine.run().overall, Verdict::NotMeasured);

        Rig skipped(shortPlan());
        skipped.engine.start();
        skipped.engine.skip();
        QCOMPARE(skipped.engine.run().points[0].verdict, Verdict::NotMeasured);
        skipped.poll();
        QCOMPARE(skipped.engine.stage(), Stage::Finished);
        QCOMPARE(skipped.engine.run().points[1].verdict, Verdict::Pass);
        QCOMPARE(skipped.engine.run().overall, Verdict::NotMeasured);
        QVERIFY(skipped.engine.run().finished);
    }

    // Readings that never settle are taken at the time limit from the last polls, marked so.
    void noisyReadingsAreTakenUnsettled()
    {
        Rig rig(shortPlan());
        rig.engine.start();
        for (int k = 0; rig.engine.stage() == Stage::Settling && k < 100; ++k) {
            rig.clock.ms += 200;
            rig.module.gainU = k % 2 ? 1.0 : 0.9995; // 0.11 V steps against a 0.088 V spread
            rig.engine.onView(rig.module.view(rig.setter.current()));
        }
        const PointResult& p = rig.engine.run().points.at(0);
        QVERIFY(!p.asFound.settled);
        QCOMPARE(p.asFound.polls, 3);
        QVERIFY(p.asFound.readings[0].uncertainty > 0.06); // the repeatability shows
    }

    void cancelKeepsWhatWasTaken_data()
    {
        QTest::addColumn<int>("at");     // 0 settling the second point, 1 setting it, 2 offering, 3 calibrating
        QTest::addColumn<int>("points"); // points kept
        QTest::addColumn<int>("calibrations");
        QTest::newRow("while settling") << 0 << 1 << 0;
        QTest::newRow("while the source is set") << 1 << 1 << 0;
        QTest::newRow("while a calibration is offered") << 2 << 1 << 0;
        QTest::newRow("while a frame is on its way") << 3 << 1 << 1;
    }
    void cancelKeepsWhatWasTaken()
    {
        QFETCH(int, at);
        QFETCH(int, points);
        QFETCH(int, calibrations);
        Rig rig(shortPlan());
        QSignalSpy ended(&rig.engine, &RunEngine::ended);
        rig.setter.byHand = at == 1;
        rig.calibrator.hold = at == 3;
        if (at >= 2)
            rig.module.gainU = 0.995;
        rig.engine.start();
        if (at == 1)
            rig.setter.confirm();
        rig.poll(1000, 1);
        if (at == 0)
            rig.poll(1);
        else if (at == 3)
            rig.engine.acceptCalibration();
        rig.engine.cancel();
        if (at == 3) {
            QCOMPARE(rig.engine.stage(), Stage::Calibrating); // the frame's reply is awaited
            rig.calibrator.release();
        }
        QCOMPARE(rig.engine.stage(), Stage::Cancelled);
        QCOMPARE(ended.size(), 1);
        const Run& run = rig.engine.run();
        QVERIFY(!run.finished);
        QCOMPARE(run.stopReason, QString("技术员取消"));
        QCOMPARE(int(run.points.size()), points);
        QCOMPARE(int(run.calibrations.size()), calibrations);
        QVERIFY(run.ended.isValid());
        QVERIFY(run.overall != Verdict::Pass);
        if (at == 1)
            QCOMPARE(rig.setter.abandoned, 1);
        if (at == 3)
            QCOMPARE(run.points[0].verdict, Verdict::NotMeasured); // calibrated, not measured again
        // Nothing moves after the end.
        rig.engine.onView(rig.module.view(rig.setter.current()));
        rig.engine.skip();
        QCOMPARE(int(rig.engine.run().points.size()), points);
    }

    // A source that refuses a point stops the run with its own error text.
    void aRefusingSourceStopsTheRun()
    {
        Rig rig(shortPlan());
        rig.setter.refuseAt = shortPlan().points[1].id;
        rig.engine.start();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Stopped);
        QCOMPARE(rig.engine.run().stopReason, QString("标准源：-222,\"Data out of range\""));
        QCOMPARE(rig.engine.run().points.size(), std::size_t(1));
        QVERIFY(!rig.engine.run().finished);
    }

    // An overdue standard: nothing happens before the technician confirms; the record says so.
    void anOverdueStandardNeedsAConfirmation_data()
    {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("question");
        QTest::newRow("due today") << QDate(2024, 5, 6) << false << "";
        QTest::newRow("overdue") << QDate(2024, 5, 5) << true
                                 << "标准源的校准已于 2024-05-05 到期。仍要开始校准吗？证书上将注明已过期。";
        QTest::newRow("no due date") << QDate() << true << "标准源未填写校准有效期。仍要开始校准吗？证书上将注明。";
    }
    void anOverdueStandardNeedsAConfirmation()
    {
        QFETCH(QDate, due);
        QFETCH(bool, asks);
        QFETCH(QString, question);
        Rig rig(shortPlan(), setup(due));
        QCOMPARE(rig.engine.overdue().value_or(QString()), question);
        rig.engine.start();
        QCOMPARE(rig.engine.stage(), asks ? Stage::ConfirmOverdue : Stage::Settling);
        QCOMPARE(rig.engine.run().source.overdue, asks);
        if (!asks)
            return;
        QVERIFY(rig.setter.asked.empty());
        rig.engine.confirmOverdue();
        QCOMPARE(rig.engine.stage(), Stage::Settling);
        QCOMPARE(rig.setter.asked.size(), std::size_t(1));
    }

    // The single-channel window names its current channel "57".
    void aCurrentChannelIsCalibratedByItsCode()
    {
        Plan plan = *builtInPlan(WindowId::DiagnostML24).plan;
        plan.points.resize(1);
        RunSetup s = setup();
        s.ranges = {0, 5};
        Rig rig(plan, s);
        rig.engine.start();
        for (int k = 0; k < 10 && rig.engine.stage() == Stage::Settling; ++k) {
            rig.clock.ms += 200;
            rig.engine.onView(singleChannelTick(tickInput(pollReply(registerData({9950})), "5", "", true)));
        }
        QCOMPARE(rig.engine.stage(), Stage::Offering);
        QCOMPARE(rig.engine.offers()[0].code, QString("57"));
        QCOMPARE(rig.engine.offers()[0].reading, QString("电流"));
        QCOMPARE(rig.engine.offers()[0].send->frame.mid(0, 4), QByteArray::fromHex("01d31a57"));
    }

    // A reading so far off that the window's calibration would ask about the signal is not
    // calibrated: the offer has no frame and says why.
    void anImplausibleReadingGetsNoFrame()
    {
        Rig rig(shortPlan());
        rig.module.gainU = 0.85;
        rig.engine.start();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Offering);
        const CalibrationOffer& o = rig.engine.offers()[0];
        QVERIFY(!o.send);
        QCOMPARE(o.refusal, QString("请确认输入信号是否正确？信号值偏低！"));
        rig.engine.acceptCalibration();
        QVERIFY(rig.calibrator.sent.empty());
        QCOMPARE(rig.engine.run().points[0].verdict, Verdict::Fail);
        QVERIFY(!rig.engine.run().points[0].asLeft);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
