#pragma once
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace rx::calrun {

// A standard of the laboratory (a calibrator, a standard source), as its register keeps it:
// who made it, which unit it is, what its own calibration certificate says of it, and its
// accuracy per function and range. A run takes a copy of the entry as it stood when the run
// began, so the record says what the run was made against whatever the register says later.

// What a standard gives, each with its accuracy.
enum class Function { Voltage, Current, ActivePower, ReactivePower, PowerFactor, Frequency, PhaseAngle };
inline constexpr Function kFunctions[] = {Function::Voltage,       Function::Current,     Function::ActivePower,
                                          Function::ReactivePower, Function::PowerFactor, Function::Frequency,
                                          Function::PhaseAngle};

QString functionKey(Function f);                             // "U", "I", "P", "Q", "PF", "f", "phase"
std::optional<Function> functionFromKey(const QString& key); // case as written, also "phi"
QString functionName(Function f);                            // "电压", "电流", "有功功率", … "相位角"
QString functionUnit(Function f);                            // "V", "A", "W", "var", "", "Hz", "°"

// A limit of error (a half-width) of one function on one range: a % of the value plus a % of
// the range plus an absolute value in the function's unit (degrees for the phase angle).
struct Accuracy {
    Function function = Function::Voltage;
    double range = 0;     // the standard's range the row holds for, in the function's unit; 0: any range
    double ofReading = 0; // %
    double ofRange = 0;   // %
    double absolute = 0;  // in the function's unit

    // The limit at a value on the range in use: the row's own range where it names one, else
    // the range the point is given on.
    double limit(double value, double rangeInUse) const;
    bool given() const { return ofReading > 0 || ofRange > 0 || absolute > 0; }
    bool operator==(const Accuracy&) const = default;
};

// The row that holds for a function on the range in use: the smallest of the function's ranges
// that reaches it, else a row for any range; none when the register has neither.
std::optional<Accuracy> accuracyFor(const std::vector<Accuracy>& table, Function f, double rangeInUse);

// "读数的 0.05% + 量程的 0.01%", "0.01 Hz", "0.05°"; with the range where the row names one.
QString accuracyText(const Accuracy& a);

struct Standard {
    QString id; // the register's key ("STD-001"); empty for one given for a single run
    QString maker;
    QString model;
    QString serial;
    QString identityPattern; // what it answers to *IDN?, '*' and '?' as wildcards; empty: not checked
    QString certificate;     // the number of its own calibration certificate
    QString calibratedBy;    // the laboratory that calibrated it
    QDate due;               // its calibration is due on
    QString traceability;    // how its values are traceable ("溯源至…")
    std::vector<Accuracy> accuracy;
    bool retired = false; // kept for the records that name it, offered to no run

    // "maker model，编号 serial"
    QString description() const;
    bool operator==(const Standard&) const = default;
};

// The standard as JSON (the register's exchange form and the run's copy) and back; a
// reason naming the field that is wrong.
QJsonObject standardJson(const Standard& s);
std::optional<Standard> standardFromJson(const QJsonObject& o, QString* why);

// A standard from a file of its JSON (a resource path too).
std::optional<Standard> loadStandardFile(const QString& path, QString* why);

// Whether an answer to *IDN? fits a pattern ('*' any run of characters, '?' one; case and the
// spaces around the commas do not count).
bool identityMatches(const QString& pattern, const QString& answer);
// Whether an answer to *IDN? names the source a station was told of: the fields given (maker,
// model, serial, separated by commas) are the answer's first fields, case aside.
bool identityNames(const QString& given, const QString& answer);

} // namespace rx::calrun
