#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>

namespace rx::source {

// How a module is wired to the source: one phase and neutral, three phases without the
// neutral, three phases with it.
enum class Wiring { SinglePhase, ThreeWire, FourWire };
// The phases a wiring uses: one for single-phase, three otherwise.
int phaseCount(Wiring wiring);

// What 100 % of a module's range is in the source's own units: the range typed into the
// window times a factor (a source that takes volts and amps: factor 1; behind a 100:1
// transformer: 0.01), or a fixed value whatever the range (a source that takes percent: 100).
struct FullScale {
    bool ofRange = true;
    double factor = 1.0;

    double of(double range) const { return ofRange ? range * factor : factor; }
    bool operator==(const FullScale&) const = default;
};

// How the source confirms each command: its answer to *OPC?, a settle time, or a line it
// answers every command with (the one that accepts it, "OK"; any other is a refusal).
struct Confirmation {
    enum class By { Opc, Settle, Reply };
    By by = By::Opc;
    int settleMs = 0; // By::Settle
    QString reply;    // By::Reply
    bool operator==(const Confirmation&) const = default;
};

// What a command is for: each may have a time limit and a settle time of its own
// ("timeout output on = 10000", "settle voltage = 500"), named as its profile key.
enum class Step {
    Init,
    Teardown,
    Wiring,
    SelectPhase,
    VoltageRange,
    Voltage,
    CurrentRange,
    Current,
    VoltageAngle,
    Phase,
    PowerFactor,
    Frequency,
    SwitchInputs,
    OutputOn,
    OutputOff,
    Readback, // every readback and the output state
    Identity,
};

// The framing of a source on a serial line; the speed comes with its address.
struct SerialFormat {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class Flow { None, RtsCts, XonXoff };
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
    Flow flow = Flow::None;
    bool operator==(const SerialFormat&) const = default;
};

// How the source writes an angle: as the point gives it, within -180..180, or within 0..360.
enum class AngleRange { AsGiven, Signed, Positive };

// A standard source's profile: the command templates for each setting, the range scaling, how
// commands are confirmed and checked, and what opens and closes a session with it.
//
// A template holds {value}, the number to send ({value:N}: with N decimals); the power
// factor's may also hold {sense}, L (current lagging) or C (leading). The templates of the
// levels, their ranges, the angles and their readbacks may hold {phase}, the name of a phase
// (phases): such a template is sent once for each phase the wiring uses. With selectPhase every
// one of them is sent once for each phase, after that phase's selection. Empty: the source has
// no such command.
struct SourceProfile {
    QString name;
    QString terminator = QStringLiteral("\n");
    int timeoutMs = 3000;
    Confirmation confirm;
    std::map<Step, int> timeouts; // a step's own time limit, over timeoutMs
    std::map<Step, int> settles;  // waited once a step's command is confirmed
    SerialFormat serial;

    QStringList init;     // sent when a session begins, each command on its own
    QStringList teardown; // sent when it ends
    QString identityQuery = QStringLiteral("*IDN?");
    QString identity;                                              // the answer's wildcard pattern; empty: any
    QString errorQuery = QStringLiteral("SYST:ERR?");              // empty: the source has none
    QString errorFormat = QStringLiteral("^\\s*([+-]?\\d+)\\s*,"); // its first capture: the code
    int noError = 0;

    QStringList phases{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    bool sequenceAcb = false; // the phase sequence: A, B, C (B's voltage 120° behind A's) or A, C, B
    bool lagPositive = true;  // a positive angle: the current lags its voltage (or B's lags A's)
    AngleRange angleRange = AngleRange::AsGiven;
    QString selectPhase; // {phase}: the phase the following settings are for

    QString wiringSinglePhase; // sent before the levels of a point of that wiring
    QString wiringThreeWire;
    QString wiringFourWire;

    QString voltageRange; // {value}: what 100 % is, in the source's units
    QString voltage;      // {value}: the point's share of 100 %, in the source's units
    FullScale voltageFull;
    QString currentRange;
    QString current;
    FullScale currentFull;
    QString voltageAngle; // {value}: the phase's voltage angle from phase A's
    QString phase;        // {value}: degrees the current lags its voltage
    QString powerFactor;  // {value}: |cos φ|, {sense}: L or C
    QString frequency;    // {value}: Hz
    QString switchInputs; // {value}: two hex digits, bit 0 input 1, set for a closed input
    QString outputOn;
    QString outputOff;

    // Asked once a point is set: each answer's number is to be what was set, within the
    // relative tolerance or the answer's last digit, whichever is larger.
    QString voltageReadback;
    QString currentReadback;
    QString phaseReadback; // the phase angle's or the power factor's
    QString frequencyReadback;
    double readbackTolerance = 1e-4;
    // Asked once the output is switched: outputStateOn is the answer that means on.
    QString outputState;
    QString outputStateOn = QStringLiteral("1");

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

// A test point as the source is to give it, the same on every phase; what is not given is
// left as it is. Without a wiring every phase is set.
struct SourcePoint {
    std::optional<double> voltagePercent;
    std::optional<double> currentPercent;
    std::optional<Phase> phase;
    std::optional<double> frequencyHz;
    std::optional<std::uint8_t> switchInputs;
    std::optional<Wiring> wiring = std::nullopt;
    bool operator==(const SourcePoint&) const = default;
};

// The module's ranges as typed into its window: volts and amps at 100 %.
struct Ranges {
    double volts = 1.0;
    double amps = 1.0;
};

// One line for the source and what is done with it: a setting is confirmed as the profile
// says; a query's answer is checked.
struct Command {
    enum class Kind {
        Setting,
        Readback,    // its number is to be 'expected'
        OutputState, // its answer is to say 'on'
        Identity,    // its answer is the source's identity, to match the profile's pattern
    };
    QString text;
    Step step = Step::Init;
    Kind kind = Kind::Setting;
    double expected = 0;
    bool on = false;
    bool operator==(const Command&) const = default;
};

// The commands that set a point, in order: the wiring; then per phase (after its selection,
// where the profile selects phases) the voltage range and voltage, the current range and
// current, the voltage angle, the phase or power factor; the frequency, the switch inputs;
// then the readbacks. False with a reason when the profile has no command for a part of the
// point.
bool pointCommands(const SourceProfile& profile, const SourcePoint& point, const Ranges& ranges,
                   QList<Command>* commands, QString* why);
// The command that switches the output and the query of its state; false with a reason when
// the profile has no such command.
bool outputCommands(const SourceProfile& profile, bool on, QList<Command>* commands, QString* why);
// What opens a session: the init sequence, then the identity query.
QList<Command> beginCommands(const SourceProfile& profile);
Command identityCommand(const SourceProfile& profile);
// What closes it: the teardown sequence.
QList<Command> endCommands(const SourceProfile& profile);

// Whether a query's answer is what 'command' expects; false with the reason.
bool checkAnswer(const SourceProfile& profile, const Command& command, const QString& answer, QString* why);
// The code in an answer to the error query, by the profile's format; none when it is not one.
std::optional<int> errorCode(const SourceProfile& profile, const QString& answer);
// Whether an identity matches a wildcard pattern ("*" any run of characters, "?" one),
// whole and in any case.
bool identityMatches(const QString& pattern, const QString& identity);
// How long a step's answer may take, and how long its command settles.
int timeoutOf(const SourceProfile& profile, Step step);
int settleOf(const SourceProfile& profile, Step step);

// A number as a command carries it: seven significant digits at most, trailing zeros cut, an
// exponent only below 0.0001 or from 10 000 000.
QString scpiNumber(double value);

} // namespace rx::source

Q_DECLARE_METATYPE(rx::source::SourcePoint)
