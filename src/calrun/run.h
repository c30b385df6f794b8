#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace rx::calrun {

// The record of one calibration run or headless check: what was tested, against what standard,
// by which plan, and every point with its readings as found and, where a calibration was made,
// as left. Plain values: the guided run fills it, the certificate prints it, the results store
// keeps it and gives it back unchanged.

enum class Verdict {
    NotMeasured, // skipped, or the run ended before the point
    Pass,
    Fail,
    Undecided, // guarded acceptance: within the band, but not by the uncertainty's margin
};

enum class DecisionRule {
    Simple,  // a reading passes when the window judges it within its band
    Guarded, // passes within band - U, fails beyond band + U, undecided between
};

// One reading at one point, as it was taken: the window's own figures.
struct ReadingResult {
    QString name;                      // the reading's label on the window ("A相电压")
    QString unit;                      // "V", "A", "W", "Hz", "" for a power factor or a switch state
    double expected = 0;               // in the unit
    double value = 0;                  // the mean of the settled readings, in the unit
    QString shown;                     // the box's text at the last settled poll
    double band = 0;                   // half-width of the tolerance band, in the unit
    double deviationPercentOfBand = 0; // (value - expected) / band x 100
    double uncertainty = 0;            // expanded uncertainty U (k = 2), in the unit
    Verdict verdict = Verdict::NotMeasured;
    QString note; // why it failed beyond its band: it selected other test points

    bool operator==(const ReadingResult&) const = default;
};

// The readings of one point at one moment (as found, or as left after a calibration).
struct Measurement {
    QDateTime at;         // when the readings settled (UTC)
    int polls = 0;        // complete polls the settled readings came from
    bool settled = false; // false: taken at the time limit or skipped
    std::vector<ReadingResult> readings;

    bool operator==(const Measurement&) const = default;
};

struct PointResult {
    QString id;          // the plan's name of the point ("U100-I50-PF0.5L")
    QString instruction; // what the source was set to, as the technician read it
    Measurement asFound;
    std::optional<Measurement> asLeft;
    Verdict verdict = Verdict::NotMeasured; // as left where calibrated, else as found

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

struct StandardSource {
    QString identity;             // maker, model and serial number as typed
    double accuracyOfReading = 0; // % of reading
    double accuracyOfRange = 0;   // % of range
    QDate dueDate;                // its calibration is due on
    bool overdue = false;         // the run was made after the due date (confirmed by the technician)

    bool operator==(const StandardSource&) const = default;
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
    int address = 0;
    int baud = 0;
    double voltageRange = 0; // V, as typed into the window
    double currentRange = 0; // A
    StandardSource source;
    QString planName;
    QString planVersion;
    DecisionRule rule = DecisionRule::Simple;
    std::vector<PointResult> points;
    std::vector<CalibrationSent> calibrations;
    Verdict overall = Verdict::NotMeasured;
    bool finished = false; // false: cancelled, crashed or cut off; the points taken stand
    QString stopReason;    // why an unfinished run ended ("技术员取消", the source's error)

    bool operator==(const Run&) const = default;
};

} // namespace rx::calrun
