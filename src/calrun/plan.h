#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "testwin/view.h"

namespace rx::calrun {

// A calibration plan: for one window kind, the sequence of points the standard source is set
// to, how long the readings get to settle at each, and the rule that decides a reading. Plans
// are files (JSON, their name and version inside); the bench keeps one per window kind that
// has a guided run, and a technician may load another.

// What the standard source gives at a point.
struct SourcePoint {
    double voltagePercent = 0; // of the voltage range (the one range of DiagnostML24)
    double currentPercent = 0; // of the current range
    double phaseDeg = 0;       // how far the current lags its voltage: one of the
                               // windows' phase points (0, 30, 45, 60, 135, 225, 315)
    double frequencyHz = 50;
    std::optional<std::uint8_t> inputs; // DiagnostMD: input k closed where bit k - 1 is set

    bool operator==(const SourcePoint&) const = default;
};

struct PlanPoint {
    QString id;
    SourcePoint source;

    bool operator==(const PlanPoint&) const = default;
};

// A point has settled when this many consecutive complete polls keep every reading within
// spreadOfBand x its band (never less than one step of its last digit); it gives up at the
// time limit. Once settled, the next 'samples' complete polls are the readings measured, all
// of them, however they spread: the polls that settled were chosen for being steady and would
// make the readings' spread look smaller than it is.
struct SettlingParameters {
    int polls = 5;
    double spreadOfBand = 0.25;
    int timeLimitMs = 30000;
    int samples = 5;

    bool operator==(const SettlingParameters&) const = default;
};

// The longest calibration interval the bench takes, from a plan or set for a model or module:
// ten years.
inline constexpr int kLongestIntervalDays = 3660;

struct Plan {
    QString name;
    QString version;
    WindowId window = WindowId::Diagnost24;
    DecisionRule rule = DecisionRule::ByRatio; // the plan's "rule", where it names one
    SettlingParameters settling;
    // The module's frequency accuracy, a half-width in Hz: a frequency reading is judged
    // against the frequency the source is set to, within it. None: frequency is no reading of
    // the run (the window's own check of it is a plausibility check, not a calibration).
    std::optional<double> frequencyAccuracyHz;
    // How long a module calibrated by the plan stays in calibration, for the laboratory's own
    // recall list (never printed on a certificate); none: the model's or the module's own.
    std::optional<int> calibrationIntervalDays;
    std::vector<PlanPoint> points;

    bool operator==(const Plan&) const = default;
};

// The window kinds a guided run exists for: the four with an automatic check, and the
// switch-input window's functional run.
bool hasGuidedRun(WindowId window);
bool isFunctionalRun(WindowId window); // DiagnostMD: judged by the eight states shown

// The window kind of a form name ("Diagnost24"), or nothing.
std::optional<WindowId> windowNamed(const QString& formName);

// A plan read from a file, or the reason it is refused.
struct PlanLoad {
    std::optional<Plan> plan;
    QString error; // "计划文件 … ：…", empty when the plan was read
};
PlanLoad parsePlan(const QByteArray& json, const QString& fileName);
PlanLoad loadPlan(const QString& path);
// The plan as JSON that parsePlan() reads back to the same plan: what a run keeps of it.
QByteArray planJson(const Plan& plan);

// The plan kept with the bench for a window kind (a refusal for a kind without one).
PlanLoad builtInPlan(WindowId window);
QString builtInPlanPath(WindowId window);

// The ranges the instructions are given in: volts and amperes as typed into the window. On
// DiagnostML24 the one range is the current's when only it is set, else the voltage's.
struct Ranges {
    double voltage = 0;
    double current = 0;
};
bool singleChannelIsCurrent(const Ranges& ranges);
// Whether a run of a window kind has the ranges it needs: none for the switch inputs, the one
// range of the single-channel module, both for a power module.
bool rangesComplete(WindowId window, const Ranges& ranges);

// The power factor of a phase point with its sense: "1.0", "0.866L", "0.707C", "-0.707L".
// L: the current lags (inductive, reactive power positive); C: it leads.
QString powerFactorWithSense(double phaseDeg);

// What the technician is asked to set, in plain words with the figures in volts and amperes:
// "将标准源设为 电压 100%、电流 50%、功率因数 0.5L（220 V、2.5 A）".
QString instruction(WindowId window, const PlanPoint& point, const Ranges& ranges);

// The combo entries a point stands for (indices into comVoltEntries(), comCurrenEntries() and
// comphaseEntries()).
TestPoints plannedPoints(const SourcePoint& source);

} // namespace rx::calrun
