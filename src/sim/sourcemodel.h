#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace rx::sim {

class VirtualLine;

// The command languages the virtual standard source speaks, each that of a profile in
// profiles/ and named as its file:
//   virtual-source    its own SCPI, balanced: one level, one phase angle for every phase
//   power-calibrator  a SCPI three-phase power calibrator: per-phase levels, ranges and angles
//                     by numeric suffix, a wiring mode, settings only in remote
//   ac-source         a SCPI programmable three-phase AC source: each phase's settings after
//                     INSTrument:NSELect, or all phases at once after INSTrument:COUPle ALL
//   ascii-source      a plain ASCII source: "U1=230.00" answered "OK" or "ERR 12", settings only
//                     in remote, one error kept for ERR?
enum class SourceDialect { Virtual, PowerCalibrator, AcSource, Ascii };
QString dialectName(SourceDialect dialect);
std::optional<SourceDialect> dialectNamed(const QString& name);
QStringList dialectNames();

// What a virtual standard source gives its modules, and the commands it is told it by.
//
// Levels are in volts and amps, phase by phase; what 100 % of the modules' ranges is comes
// from the range commands (1 V and 1 A after a reset, as the test windows' range boxes start).
// Each phase's angle is how far its current lags its voltage, in degrees; each voltage's
// angle is counted from phase A's, positive ahead (B at -120 in sequence ABC). Each dialect
// takes angles in its own sense and gives them back so.
//
// The virtual source's own SCPI (upper-case letters are the short form; a header is matched
// in either form, in any case; several commands may share a line, apart by ";"):
//   *IDN?  *RST  *CLS  *OPC  *OPC?  SYSTem:REMote  SYSTem:LOCal
//   SYSTem:ERRor[:NEXT]?        the oldest error, "0,\"No error\"" when there is none
//   [SOURce:]VOLTage[:LEVel] V  0 .. 1.2 × range; VOLTage? gives it back
//   [SOURce:]VOLTage:RANGe V    what 100 % is, > 0
//   [SOURce:]CURRent[:LEVel] A, [SOURce:]CURRent:RANGe A    as the voltage
//   [SOURce:]PHASe DEG          -360 .. 360
//   [SOURce:]FREQuency HZ       10 .. 1000
//   [SOURce:]DIGital[:DATA] HH  the switch inputs, two hex digits, bit 0 input 1, set: closed
//   OUTPut[:STATe] ON|OFF|1|0, OUTPut?
// The power calibrator's SCPI: the same common commands, and per phase N (1 .. 3, 1 when
// left out) [SOURce:]VOLTageN[:LEVel], VOLTageN:RANGe, CURRentN[:LEVel], CURRentN:RANGe,
// PHASeN[:ANGLe] (the current's angle from its voltage, positive leading, -360 .. 360),
// PHASeN:VOLTage (the voltage's angle from phase 1's, positive leading), FREQuency,
// WIRing 1P2W|3P3W|3P4W, OUTPut; a setting in local (before SYSTem:REMote) is refused (-221),
// and so is one of phase 2 or 3 in 1P2W.
// The AC source's SCPI: INSTrument:NSELect 1..3, INSTrument:COUPle ALL|NONE,
// [SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude], VOLTage:RANGe, CURRent[...], CURRent:RANGe,
// PHASe[:ADJust] (the voltage's angle behind phase 1's, 0 .. 360), PHASe:CURRent (how far the
// current lags, 0 .. 360), FREQuency, SYSTem:CONFigure:NOUTputs 1|3 (phase 2 and 3 refused in 1),
// OUTPut, and the common commands.
// The ASCII source (one command a line): REM, LOC, RST; UR=V and IR=A the ranges of every
// phase; UN=V, IN=A, PHN=DEG (how far the current lags, -180 .. 180), UWN=DEG (the voltage's
// angle behind phase 1's, -180 .. 180) for phase N; F=HZ; WIRE=2|3|4 (1P2W, 3P3W, 3P4W);
// OUT=0|1; each answered OK or ERR n (10 unknown command, 11 not a number, 12 out of range,
// 13 in local, 14 a phase the wiring has not); the queries UN? IN? PHN? UWN? F? OUT? WIRE?
// (answered "U1=230.00" and so on), ID?, ERR? (the last error, "E12 out of range", then
// "E00 no error").
// SCPI errors go into a queue of 20 (-350 "Queue overflow" in its last place when it is full):
// -113 "Undefined header", -114 "Header suffix out of range", -109 "Missing parameter",
// -108 "Parameter not allowed", -104 "Data type error", -221 "Settings conflict", -222 "Data
// out of range", -224 "Illegal parameter value".
class SourceModel {
public:
    enum class Wiring { SinglePhase, ThreeWire, FourWire };
    struct State {
        std::array<double, 3> voltageRange{1.0, 1.0, 1.0};
        std::array<double, 3> currentRange{1.0, 1.0, 1.0};
        std::array<double, 3> volts{};
        std::array<double, 3> amps{};
        std::array<double, 3> phaseDeg{};                          // how far each current lags its voltage
        std::array<double, 3> voltageAngleDeg{0.0, -120.0, 120.0}; // from phase A's, positive ahead, -180 .. 180
        double frequencyHz = 50.0;
        std::uint8_t inputs = 0;
        bool output = false;
        Wiring wiring = Wiring::FourWire;
        int selected = 0;     // the AC source's phase for its settings
        bool coupled = false; // the AC source's settings go to every phase
    };
    // Which quantities the source has been told since it started; the others stay as the
    // modules had them. The output switch drives voltage and current.
    struct Driven {
        bool levels = false;
        bool phase = false;
        bool frequency = false;
        bool inputs = false;
    };

    static constexpr int kQueueSize = 20;

    explicit SourceModel(SourceDialect dialect = SourceDialect::Virtual);
    SourceDialect dialect() const { return m_dialect; }

    // One line as received; returns the answers to its queries, in order.
    QStringList handle(const QString& line);
    const State& state() const { return m_state; }
    const Driven& driven() const { return m_driven; }
    const std::deque<QString>& errors() const { return m_errors; }
    bool remote() const { return m_remote; }
    // What ends each answer: CR for the ASCII source, LF for the others.
    QString terminator() const;

    // Gives every module of the line what the source drives: power modules their phases'
    // voltages and currents (phase A's; A's and C's; A's, B's and C's), phase A's phase angle
    // and the frequency; single-channel modules phase A's voltage (the current on a current
    // model); three-phase current modules their phases' currents; frequency modules the
    // frequency; switch-input modules the inputs.
    void applyTo(VirtualLine& line) const;

    QString identity;

private:
    // What a setting is to do, once a dialect has read it; angles as State keeps them.
    enum class Quantity { VoltageRange, Voltage, CurrentRange, Current, Phase, VoltageAngle };
    enum class Outcome { Done, OutOfRange, Conflict };

    void scpi(const QString& text, QStringList* answers);
    void ascii(const QString& text, QStringList* answers);
    void error(int code, const char* text);
    // Sets a quantity of one phase (0 .. 2) or, with -1, of every phase.
    Outcome set(Quantity quantity, int phase, double value);
    bool wired(int phase) const;
    void reset();

    SourceDialect m_dialect;
    State m_state;
    Driven m_driven;
    std::deque<QString> m_errors;
    bool m_remote = false;
};

} // namespace rx::sim
