#pragma once
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace rx::source {

// What 100 % of a module's range is in the source's own units: the range typed into the
// window times a factor (a source that takes volts and amps: factor 1; behind a 100:1
// transformer: 0.01), or a fixed value whatever the range (a source that takes percent: 100).
struct FullScale {
    bool ofRange = true;
    double factor = 1.0;

    double of(double range) const { return ofRange ? range * factor : factor; }
    bool operator==(const FullScale&) const = default;
};

// How the source confirms each command: its answer to *OPC?, or a settle time.
struct Confirmation {
    bool opc = true;
    int settleMs = 0;
    bool operator==(const Confirmation&) const = default;
};

// A standard source's profile: the SCPI command templates for each setting, the range scaling
// and how commands are confirmed. A template holds {value}, the number to send; the power
// factor's may also hold {sense}, L (current lagging) or C (leading). Empty: the source has no
// such command.
struct SourceProfile {
    QString name;
    QString terminator = QStringLiteral("\n");
    int timeoutMs = 3000;
    Confirmation confirm;

    QString voltageRange; // {value}: what 100 % is, in the source's units
    QString voltage;      // {value}: the point's share of 100 %, in the source's units
    FullScale voltageFull;
    QString currentRange;
    QString current;
    FullScale currentFull;
    QString phase;        // {value}: degrees the current lags the voltage
    QString powerFactor;  // {value}: |cos φ|, {sense}: L or C
    QString frequency;    // {value}: Hz
    QString switchInputs; // {value}: two hex digits, bit 0 input 1, set for a closed input
    QString outputOn;
    QString outputOff;

    bool operator==(const SourceProfile&) const = default;
};

// Reads a profile: one "key = value" a line, "#" starts a comment, blank lines are left out.
// False with a reason naming the line that is wrong (or what is missing).
bool parseProfile(const QString& text, SourceProfile* profile, QString* why);
// The same from a file (a resource path too).
bool loadProfile(const QString& path, SourceProfile* profile, QString* why);

// The phase of a point: an angle, or a power factor with its sense.
struct Phase {
    double degrees = 0; // how far the current lags the voltage
    static Phase angle(double degrees) { return {degrees}; }
    // cos φ = pf, lagging (inductive) or leading.
    static Phase powerFactor(double pf, bool lagging);
    bool operator==(const Phase&) const = default;
};

// A test point as the source is to give it; what is not given is left as it is.
struct SourcePoint {
    std::optional<double> voltagePercent;
    std::optional<double> currentPercent;
    std::optional<Phase> phase;
    std::optional<double> frequencyHz;
    std::optional<std::uint8_t> switchInputs;
    bool operator==(const SourcePoint&) const = default;
};

// The module's ranges as typed into its window: volts and amps at 100 %.
struct Ranges {
    double volts = 1.0;
    double amps = 1.0;
};

// The commands that set a point, in order: voltage range and voltage, current range and
// current, phase or power factor, frequency, switch inputs. False with a reason when the
// profile has no command for a part of the point.
bool pointCommands(const SourceProfile& profile, const SourcePoint& point, const Ranges& ranges, QStringList* commands,
                   QString* why);
// The command that switches the output; false with a reason when the profile has none.
bool outputCommand(const SourceProfile& profile, bool on, QString* command, QString* why);

// A number as a command carries it: seven significant digits at most, trailing zeros cut, an
// exponent only below 0.0001 or from 10 000 000.
QString scpiNumber(double value);

} // namespace rx::source

Q_DECLARE_METATYPE(rx::source::SourcePoint)
