#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "calrun/judging.h"
#include "calrun/plan.h"
#include "calrun/run.h"
#include "calrun/settling.h"
#include "testwin/calibration.h"
#include "testwin/view.h"

namespace rx::calrun {

// The guided run: walks a plan over the views of the window it is bound to, in three passes.
// As found: every point of the plan, the source set, the readings settled, then sampled and
// judged. Adjustment, only where a reading did not pass: at each such point that is a rated
// point of a failing channel, the source set again, the readings settled, and the window's
// rated-value calibration offered and, once accepted, sent. As left, only where a calibration
// was sent: every point again. A module not adjusted leaves as it was found: its as-left
// measurements are its as-found ones. Every point is reported as it is measured. The engine
// never touches the line: the source is set through a PointSetter, calibration frames come
// from the window's calibration core and go out through a Calibrator, the window's own
// command path.

// Sets the standard source to a point.
class PointSetter {
public:
    struct Outcome {
        bool ok = true;
        QString error; // the source's own text when it refused or did not answer
    };
    using Done = std::function<void(const Outcome&)>;

    virtual ~PointSetter() = default;
    // Sets the source; calls done once, when the point stands or cannot be set. It may call
    // done before it returns.
    virtual void set(const PlanPoint& point, const QString& instruction, Done done) = 0;
    // The run no longer waits for the set in progress (cancelled): done is not to be called.
    virtual void abandon() {}
};

// By hand: the technician sets the source from the instruction and says "已设定".
class ManualSetter final : public PointSetter {
public:
    void set(const PlanPoint& point, const QString& instruction, Done done) override;
    void abandon() override;

    bool waiting() const { return bool(m_done); }
    const QString& instruction() const { return m_instruction; }
    // "已设定": the source stands at the point.
    void confirm();

private:
    Done m_done;
    QString m_instruction;
};

// Sends a rated-value calibration frame through the bound window's own command path (its
// command box, the exchange of its Comfzjz row, its reply display).
class Calibrator {
public:
    struct Reply {
        QByteArray bytes; // what came back
        QString count;    // Labfhzj as the window shows it afterwards
        QString error;    // the frame did not go out (the line's reason)
    };
    using Done = std::function<void(const Reply&)>;

    virtual ~Calibrator() = default;
    virtual void send(const CalibrationSend& send, Done done) = 0;
};

// Wall time for the record and a steady clock for the time limits.
class RunClock {
public:
    virtual ~RunClock() = default;
    virtual QDateTime utc() const = 0;
    virtual qint64 msecs() const = 0;
};

class SystemRunClock final : public RunClock {
public:
    QDateTime utc() const override;
    qint64 msecs() const override;
};

// What the run is of: the record's heading.
struct RunSetup {
    QString certificateNumber;
    QString benchName;
    QString benchVersion;
    QString technician;
    QString model;
    QString serial;
    QString asset;
    QString customer;
    Laboratory lab;
    Environment environment;
    int address = 0;
    int baud = 0;
    Ranges ranges; // as typed into the window
    StandardUsed standard;
    QString kind = QStringLiteral("guided");
};

// A rated-value calibration the run offers for a reading that failed at its rated point.
struct CalibrationOffer {
    int box = 0;
    QString reading;                     // "A相电压"
    QString code;                        // the window's command-box code ("54")
    std::optional<CalibrationSend> send; // the frame as the window would send it
    QString refusal;                     // no frame: what the window's calibration says instead

    bool operator==(const CalibrationOffer&) const = default;
};

class RunEngine : public QObject {
    Q_OBJECT
public:
    enum class Stage {
        Idle,
        Setting,     // the setter is at work
        Settling,    // waiting for the readings to settle
        Sampling,    // taking the samples the point is measured by
        Offering,    // calibrations offered: acceptCalibration() or declineCalibration()
        Calibrating, // frames on their way
        Finished,
        Cancelled,
        Stopped, // the source could not be set
    };
    Q_ENUM(Stage)
    enum class Pass { AsFound, Adjustment, AsLeft };
    Q_ENUM(Pass)

    RunEngine(Plan plan, RunSetup setup, PointSetter& setter, Calibrator* calibrator, const RunClock& clock,
              QObject* parent = nullptr);
    ~RunEngine() override;

    // Starts the run. Whether the standard may serve it is the caller's to judge first
    // (calrun/admission.h).
    void start();
    // Takes up an unfinished run of this plan where it ended: the as-found pass at its first
    // point not measured, else the adjustment where it is still owed, else the as-left pass at
    // its first point not measured again. The record keeps its number and heading.
    void resume(const Run& unfinished);

    // Every tick of the bound window; only complete views feed the readings.
    void onView(const TickView& view);
    // Time passing: gives up a point at its time limit also while no view comes.
    void checkTime();

    // The point as it stands is not measured: recorded as such, on to the next.
    void skip();
    void acceptCalibration();
    void declineCalibration();
    // Ends the run where it stands: the points finished stay, the record is not finished.
    void cancel();

    Stage stage() const { return m_stage; }
    const Plan& plan() const { return m_plan; }
    const Run& run() const { return m_run; }
    int pointIndex() const { return m_index; } // the point at work
    const QString& instructionText() const { return m_instruction; }
    Pass pass() const { return m_pass; }
    bool measuringAsLeft() const { return m_pass == Pass::AsLeft; }
    const std::vector<CalibrationOffer>& offers() const { return m_offers; }
    // The point at work as it stands: its readings as found once they are measured.
    const PointResult& pointAtWork() const { return m_point; }
    // The readings of the last complete poll at this point, judged as the window judged them.
    const std::vector<PollReading>& lastReadings() const { return m_lastReadings; }

signals:
    void stageChanged(rx::calrun::RunEngine::Stage stage);
    // The run begins (or, after resume(), goes on).
    void started(const rx::calrun::Run& run);
    // Settling: polls in a row within their spread; sampling: samples taken.
    void settlingProgress(int consecutive, int needed, qint64 elapsedMs, qint64 limitMs);
    void pointFinished(int index, const rx::calrun::PointResult& point);
    void calibrationSent(const rx::calrun::CalibrationSent& sent);
    void ended(const rx::calrun::Run& run);

private:
    void setStage(Stage stage);
    void fillHeader();
    void beginPoint();
    void pointSet(unsigned generation, const PointSetter::Outcome& outcome);
    void calibrationReplied(unsigned generation, const Calibrator::Reply& reply);
    void beginSettling();
    void settled(bool inTime);
    void beginSampling();
    void measured(const Measurement& m);
    void asFoundDone();
    // Whether the adjustment has something to do at a point.
    bool owesAdjustment(int index) const;
    void nextAdjustment();
    void beginAsLeft(int from);
    void offerOrNext();
    void sendNext();
    bool calibrated(const QString& pointId) const;
    void emitProgress(qint64 now);
    void end(Stage stage, const QString& reason);

    Plan m_plan;
    RunSetup m_setup;
    PointSetter& m_setter;
    Calibrator* m_calibrator;
    const RunClock& m_clock;
    Run m_run;
    Stage m_stage = Stage::Idle;
    Pass m_pass = Pass::AsFound;
    int m_index = 0;                                      // the plan's point at work
    std::vector<int> m_adjustments;                       // the points the adjustment may still go to
    std::map<int, std::vector<PollReading>> m_foundPolls; // each point's last poll as found
    QString m_instruction;
    PointResult m_point;
    std::unique_ptr<Settling> m_settling;
    std::vector<std::vector<PollReading>> m_polls; // parallel to the settling's polls, then the samples
    qint64 m_samplingSince = 0;
    std::vector<PollReading> m_lastReadings;
    TickView m_lastView;
    std::vector<CalibrationOffer> m_offers;
    std::size_t m_sending = 0;
    bool m_cancelPending = false;
    unsigned m_generation = 0; // callbacks of an abandoned set or send are ignored
};

} // namespace rx::calrun
