#include <QJsonDocument>
#include <QJsonObject>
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
    p.settling = {3, 0.25, 5000, 3};
    return p;
}

// The demo's standard: 0.05 % + 0.01 % for U and I, 0.1 % for P and Q, 0.01 Hz, 0.05°.
StandardUsed standardUsed()
{
    QString why;
    StandardUsed used;
    used.standard = *standardFromJson(
        QJsonDocument::fromJson(R"({"id": "STD-42", "model": "Source", "serial": "42", "due": "2025-01-31",
            "accuracy": [{"function": "U", "ofReading": 0.05, "ofRange": 0.01},
                         {"function": "I", "ofReading": 0.05, "ofRange": 0.01},
                         {"function": "P", "ofReading": 0.1}, {"function": "Q", "ofReading": 0.1},
                         {"function": "f", "absolute": 0.01}, {"function": "phase", "absolute": 0.05}]})")
            .object(),
        &why);
    used.identity = "Maker,Source,42,1.0";
    return used;
}

RunSetup setup()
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
    s.standard = standardUsed();
    return s;
}

bool measuring(Stage s) { return s == Stage::Settling || s == Stage::Sampling; }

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
        for (int k = 0; k < ticks && measuring(engine.stage()) && engine.run().points.size() < points; ++k) {
            clock.ms += 200;
            engine.onView(module.view(setter.current()));
        }
    }
};

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // The whole single-phase plan with a voltage gain error: every point is measured as found
    // first; then the rated point is set again and its voltage calibration offered with the
    // window's frame, sent once; then every point is measured again, as left, and passes.
    void asFoundAdjustmentAsLeft()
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
        QCOMPARE(rig.engine.pass(), RunEngine::Pass::Adjustment);
        QCOMPARE(finished.size(), 8); // the whole plan as found, before any adjustment
        QCOMPARE(rig.engine.pointIndex(), 0);
        QCOMPARE(rig.setter.asked.size(), std::size_t(9)); // the rated point set again
        QCOMPARE(rig.engine.offers().size(), std::size_t(1));
        const CalibrationOffer offer = rig.engine.offers()[0];
        QCOMPARE(offer.reading, QString("A相电压"));
        QCOMPARE(offer.code, QString("54"));
        // 220 / 218.9 x 0x400000 = 0x405254, sent as the window sends a rated-value calibration.
        QVERIFY(offer.send);
        QCOMPARE(offer.send->frame, longPrivateFrame(1, 0x54, 0x40, 0x52, 0x54));

        rig.engine.acceptCalibration();
        QCOMPARE(rig.calibrator.sent.size(), std::size_t(1));
        QCOMPARE(rig.engine.pass(), RunEngine::Pass::AsLeft);
        QVERIFY(rig.engine.measuringAsLeft());
        QCOMPARE(rig.engine.pointIndex(), 0);
        rig.poll();

        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QCOMPARE(rig.calibrator.sent.size(), std::size_t(1));
        const Run& run = rig.engine.run();
        QCOMPARE(int(run.points.size()), 8);
        QCOMPARE(finished.size(), 16);
        QCOMPARE(finished[8][0].toInt(), 0);
        QCOMPARE(ended.size(), 1);
        QVERIFY(run.finished);
        QCOMPARE(run.asFoundVerdict, Verdict::Fail);
        QCOMPARE(run.asLeftVerdict, Verdict::Pass);
        QCOMPARE(run.overall, Verdict::Pass);
        QCOMPARE(run.window, QString("Diagnost24"));
        QCOMPARE(run.planName, singlePhasePlan().name);
        QCOMPARE(parsePlan(run.planText, "run").plan, std::optional<Plan>(singlePhasePlan()));
        QCOMPARE(run.standard, standardUsed());

        // Every as-found measurement before the adjustment, every as-left one after it.
        const QDateTime adjusted = run.calibrations.at(0).at;
        for (const PointResult& p : run.points) {
            QVERIFY(p.asFound.at < adjusted);
            QVERIFY(p.asLeft && p.asLeft->at > adjusted);
            QCOMPARE(p.verdict, Verdict::Pass);
        }
        const PointResult& rated = run.points[0];
        QCOMPARE(rated.asFound.readings[0].name, QString("A相电压"));
        QCOMPARE(rated.asFound.readings[0].verdict, Verdict::Fail);
        QCOMPARE(rated.asFound.readings[0].shown, QString("218.9超标"));
        QCOMPARE(rated.asFound.readings[2].verdict, Verdict::Fail); // the active power with it
        QVERIFY(rated.asFound.settled);
        QCOMPARE(rated.asFound.polls, 5);
        QCOMPARE(rated.asLeft->readings[0].value, 220.0);
        QCOMPARE(run.points[2].asFound.readings[0].verdict, Verdict::Fail); // 50 % too, until adjusted
        QCOMPARE(run.calibrations.size(), std::size_t(1));
        QCOMPARE(run.calibrations[0].point, QString("U100-I100-PF1.0"));
        QCOMPARE(run.calibrations[0].frame, offer.send->frame);
        QCOMPARE(run.calibrations[0].count, 8);
        QCOMPARE(run.calibrations[0].command, QString("额定值校正 54（A相电压）"));
        // The record passed with each point is the one kept.
        QCOMPARE(finished[8][1].value<PointResult>(), rated);
    }

    // A module that passes as found is not adjusted: it leaves as it came.
    void aPassingModuleIsNotAdjusted()
    {
        Rig rig(shortPlan());
        QSignalSpy finished(&rig.engine, &RunEngine::pointFinished);
        rig.engine.start();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(rig.setter.asked.size(), std::size_t(2));
        QVERIFY(rig.calibrator.sent.empty());
        const Run& run = rig.engine.run();
        for (const PointResult& p : run.points)
            QCOMPARE(p.asLeft, std::optional<Measurement>(p.asFound));
        QCOMPARE(run.asFoundVerdict, Verdict::Pass);
        QCOMPARE(run.asLeftVerdict, Verdict::Pass);
    }

    // Declined, the module leaves as found, failing, and nothing is sent.
    void aDeclinedCalibrationLeavesTheModuleAsFound()
    {
        Rig rig(shortPlan());
        rig.module.gainU = 0.995;
        rig.engine.start();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Offering);
        rig.engine.declineCalibration();
        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QVERIFY(rig.calibrator.sent.empty());
        const Run& run = rig.engine.run();
        QCOMPARE(run.points[0].verdict, Verdict::Fail);
        QCOMPARE(run.points[0].asLeft, std::optional<Measurement>(run.points[0].asFound));
        // The half-voltage point fails too: its gain error is still there.
        QCOMPARE(run.points[1].verdict, Verdict::Fail);
        QCOMPARE(run.asLeftVerdict, Verdict::Fail);
        QCOMPARE(run.overall, Verdict::Fail);
        QVERIFY(run.finished);
    }

    // No calibration is offered away from the rated point.
    void noOfferAwayFromTheRatedPoint()
    {
        Plan plan = shortPlan();
        plan.points.erase(plan.points.begin());
        Rig rig(plan);
        rig.module.gainU = 0.995;
        rig.engine.start();
        rig.poll();
        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QCOMPARE(rig.engine.run().points[0].verdict, Verdict::Fail);
        QCOMPARE(rig.setter.asked.size(), std::size_t(1));
    }

    // Type A is of the samples taken once the readings settled, all of them: the polls that
    // settled are not measured.
    void theSamplesAfterSettling()
    {
        Rig rig(shortPlan());
        rig.engine.start();
        rig.poll(3); // three steady polls settle it
        QCOMPARE(rig.engine.stage(), Stage::Sampling);
        const double gains[] = {0.9998, 1.0002, 0.9998};
        for (double g : gains) {
            rig.module.gainU = g;
            rig.clock.ms += 200;
            rig.engine.onView(rig.module.view(rig.setter.current()));
        }
        const ReadingResult& u = rig.engine.run().points.at(0).asFound.readings.at(0);
        QCOMPARE(u.samples, (std::vector<double>{219.956, 220.044, 219.956}));
        const BudgetComponent* a = nullptr;
        for (const BudgetComponent& c : u.budget.components)
            if (c.name == "重复性（A 类）")
                a = &c;
        QVERIFY(a);
        QCOMPARE(a->dof, 2.0);
        QVERIFY(std::abs(a->standardUncertainty - 0.0508068 / std::sqrt(3.0)) < 1e-6); // s / √n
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
        rig.poll(1000, 1);
        QCOMPARE(rig.engine.stage(), Stage::Setting);
        QCOMPARE(rig.engine.instructionText(),
                 QString("将标准源设为 电压 50%、电流 50%、功率因数 0.707L（110 V、2.5 A）"));
        // Progress rose 0, 1, 2, 3 of 3 at the first point.
        QStringList counts;
        for (const auto& p : progress)
            counts << p[0].toString() + "/" + p[1].toString();
        QCOMPARE(counts.join(' '), QString("0/3 1/3 2/3 3/3 0/3 1/3 2/3 3/3")); // settling, then sampling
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
        QVERIFY(p.asFound.readings[0].uncertainty() > 0.1); // the repeatability shows
    }

    void cancelKeepsWhatWasTaken_data()
    {
        QTest::addColumn<int>("at");     // 0 settling the second point, 1 setting it, 2 offering, 3 calibrating
        QTest::addColumn<int>("points"); // points kept
        QTest::addColumn<int>("calibrations");
        QTest::newRow("while settling") << 0 << 1 << 0;
        QTest::newRow("while the source is set") << 1 << 1 << 0;
        QTest::newRow("while a calibration is offered") << 2 << 2 << 0;
        QTest::newRow("while a frame is on its way") << 3 << 2 << 1;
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
        if (at < 2)
            rig.poll(1000, 1);
        else
            rig.poll();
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
        if (at == 3) // adjusted, not measured again
            for (const PointResult& p : run.points)
                QCOMPARE(p.verdict, Verdict::NotMeasured);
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

    // An unfinished run goes on under its number from where it ended: the as-found pass at its
    // first point not measured, or the as-left pass at its first point not measured again.
    void resumeGoesOnWhereTheRunEnded_data()
    {
        QTest::addColumn<bool>("adjusted"); // cut off in the as-left pass, else in the as-found one
        QTest::newRow("in the as-found pass") << false;
        QTest::newRow("in the as-left pass") << true;
    }
    void resumeGoesOnWhereTheRunEnded()
    {
        QFETCH(bool, adjusted);
        Rig first(shortPlan());
        first.module.gainU = adjusted ? 0.995 : 1;
        first.engine.start();
        if (adjusted) {
            first.poll();
            first.engine.acceptCalibration();
        }
        first.poll(1000, 1);
        if (adjusted)
            first.poll(6); // the first point as left
        first.engine.cancel();
        const Run cut = first.engine.run();
        QCOMPARE(cut.points.size(), std::size_t(adjusted ? 2 : 1));
        QVERIFY(!cut.finished);

        Rig again(shortPlan());
        again.module.gainU = 1; // adjusted, or never out
        QSignalSpy finished(&again.engine, &RunEngine::pointFinished);
        again.engine.resume(cut);
        QCOMPARE(again.engine.pass(), adjusted ? RunEngine::Pass::AsLeft : RunEngine::Pass::AsFound);
        QCOMPARE(again.engine.pointIndex(), 1);
        again.poll();
        QCOMPARE(again.engine.stage(), Stage::Finished);
        QCOMPARE(finished.size(), 1);
        const Run& run = again.engine.run();
        QVERIFY(run.finished);
        QVERIFY(run.stopReason.isEmpty());
        QCOMPARE(run.certificateNumber, cut.certificateNumber);
        QCOMPARE(run.started, cut.started);
        QCOMPARE(run.points[0].asFound, cut.points[0].asFound); // what was taken stands
        QCOMPARE(run.calibrations, cut.calibrations);
        QCOMPARE(run.asLeftVerdict, Verdict::Pass);
        QCOMPARE(run.asFoundVerdict, adjusted ? Verdict::Fail : Verdict::Pass);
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
        for (int k = 0; k < 20 && measuring(rig.engine.stage()); ++k) {
            rig.clock.ms += 200;
            rig.engine.onView(singleChannelTick(tickInput(pollReply(registerData({9950})), "5", "", true)));
        }
        QCOMPARE(rig.engine.stage(), Stage::Offering);
        QCOMPARE(rig.engine.pass(), RunEngine::Pass::Adjustment);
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
        QCOMPARE(rig.engine.stage(), Stage::Finished);
        QCOMPARE(rig.engine.run().points[0].verdict, Verdict::Fail);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
