#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

#include "calrun/standard.h"

namespace rx::calrun {

// The record of one calibration run or headless check: what was tested, against what standard,
// by which plan, and every point with its readings as found, before any adjustment, and as
// left, after it (the same measurement where the module was not adjusted). Plain values: the guided run fills it, the certificate prints it, the results store
// keeps it and gives it back unchanged.

enum class Verdict {
    NotMeasured, // skipped, or the run ended before the point
    Pass,
    Fail,
    Undecided, // guarded acceptance: within the band, but not by the uncertainty's margin
};

enum class DecisionRule {
    Simple,  // a reading passes when it lies within its band
    Guarded, // passes within band - U, fails beyond band + U, undecided between
    // What a plan that names no rule is judged by: guarded where the test uncertainty ratio
    // (band / U) is below 4, else simple; each reading records the rule it was judged by.
    ByRatio,
};

// One component of a reading's uncertainty budget and the budget (calrun/uncertainty.h has
// how they are made).
inline constexpr double kInfinite = std::numeric_limits<double>::infinity();

struct BudgetComponent {
    QString name;         // "标准器电压", "标准器相位角", "示值分辨力", "重复性（A 类）"
    QString distribution; // "矩形", "正态"
    double standardUncertainty = 0; // u_i, in the input's unit
    QString unit;                   // the input's unit ("V", "rad", "")
    double sensitivity = 1;         // c_i, the reading's unit per the input's
    double dof = kInfinite;         // ν_i

    double contribution() const; // |c_i · u_i|, in the reading's unit
    bool operator==(const BudgetComponent&) const = default;
};

struct Budget {
    std::vector<BudgetComponent> components;
    double combined = 0;    // u_c
    double dof = kInfinite; // ν_eff
    double k = 2;
    double expanded = 0; // U = k · u_c

    bool operator==(const Budget&) const = default;
};

// One reading at one point, as it was taken: the window's own figures.
struct ReadingResult {
    QString name;                             // the reading's label on the window ("A相电压")
    QString unit;                             // "V", "A", "W", "Hz", "" for a power factor or a switch state
    double expected = 0;                      // in the unit
    double value = 0;                         // the mean of the samples, in the unit
    QString shown;                            // the box's text at the last sample
    double band = 0;                          // half-width of the tolerance band, in the unit
    double deviation = 0;                     // value - expected, in the unit
    double deviationPercentOfBand = 0;        // deviation / band x 100
    std::vector<double> samples;              // the values the mean is of, as the box showed them
    Budget budget;                            // none for a switch state
    DecisionRule rule = DecisionRule::Simple; // the rule it was judged by
    Verdict verdict = Verdict::NotMeasured;
    QString note; // why it failed beyond its band: it selected other test points

    double uncertainty() const { return budget.expanded; } // U, in the unit

    bool operator==(const ReadingResult&) const = default;
};

// The readings of one point at one moment (as found, or as left after a calibration).
struct Measurement {
    QDateTime at;         // when the last sample was taken (UTC)
    int polls = 0;        // complete polls the samples came from
    bool settled = false; // false: taken at the time limit or skipped
    std::vector<ReadingResult> readings;

    bool operator==(const Measurement&) const = default;
};

struct PointResult {
    QString id;          // the plan's name of the point ("U100-I50-PF0.5L")
    QString instruction; // what the source was set to, as the technician read it
    Measurement asFound;
    std::optional<Measurement> asLeft;      // none until the as-left pass has measured it
    Verdict verdict = Verdict::NotMeasured; // as left where it was measured so, else as found

    bool operator==(const PointResult&) const = default;
};

// A calibration command the run sent: its frame, the reply and the count as the window
// showed them.
struct CalibrationSent {
    QString point;   // the id of the point it was sent for
    QString command; // "额定值校正 54"
    QByteArray frame;
    QByteArray reply;
    int count = 0;
    QDateTime at;

    bool operator==(const CalibrationSent&) const = default;
};

// The standard a run was made against: the register's entry as it stood when the run began,
// what the standard answered when it was asked who it is, and, for one used after its due date,
// why and on whose word.
struct StandardUsed {
    Standard standard;
    QString identity; // its answer to *IDN?; empty where the technician set it by hand
    bool overdue = false;
    QString overrideReason;
    QString overrideBy;

    bool operator==(const StandardUsed&) const = default;
};

// The laboratory a run is made by, as its settings named it when the run began.
struct Laboratory {
    QString name;
    QString address;

    bool operator==(const Laboratory&) const = default;
};

// The conditions the calibration was made in, as the technician read them; none: not recorded.
struct Environment {
    std::optional<double> temperatureC;
    std::optional<double> humidityPercent;

    bool operator==(const Environment&) const = default;
};

// Who authorised the certificate, and when: it is issued then. Empty: awaiting approval.
struct Approval {
    QString by;
    QDateTime at; // UTC

    bool approved() const { return !by.isEmpty() && at.isValid(); }
    bool operator==(const Approval&) const = default;
};

struct Run {
    QString certificateNumber; // unique across every bench that shares a store
    QString kind;              // "guided" or "headless"
    QString benchName;
    QString benchVersion;
    QDateTime started; // UTC
    QDateTime ended;   // UTC; invalid while the run goes on
    QString technician;
    QString model;  // model code ("W247")
    QString window; // form name of the window whose decode judged it ("Diagnost24")
    QString serial; // the module's serial number, as on its label: what the certificate is of
    QString asset;  // the customer's asset number; empty: none
    QString customer;
    Laboratory lab;
    Environment environment;
    int address = 0;
    int baud = 0;
    double voltageRange = 0; // V, as typed into the window
    double currentRange = 0; // A
    StandardUsed standard;
    QString planName;
    QString planVersion;
    QByteArray planText; // the plan as the run took it (planJson()): a run taken up again goes on by it
    DecisionRule rule = DecisionRule::Simple;
    std::vector<PointResult> points;
    std::vector<CalibrationSent> calibrations;
    Verdict asFoundVerdict = Verdict::NotMeasured; // of the module as it came
    Verdict asLeftVerdict = Verdict::NotMeasured;  // as it leaves: after the adjustment where one was made
    Verdict overall = Verdict::NotMeasured;        // as left; not measured where points are missing
    bool finished = false;                         // false: cancelled, crashed or cut off; the points taken stand
    QString stopReason; // why an unfinished run ended ("技术员取消", the source's error)
    Approval approval;
    // An amendment: the number of the certificate it replaces, and what was changed and why.
    QString amends;
    QString amendment;

    bool operator==(const Run&) const = default;
};

} // namespace rx::calrun
