#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>

namespace rx::sim {

class VirtualLine;

// What a virtual standard source gives its modules, and the SCPI it is told it by.
//
// Levels are in volts and amps; what 100 % of the modules' ranges is comes from the range
// commands (1 V and 1 A after a reset, as the test windows' range boxes start). The phase is
// how far the current lags the voltage, in degrees.
//
// Commands (upper-case letters are the short form; a header is matched in either form, in
// any case; several commands may share a line, apart by ";"):
//   *IDN?  *RST  *CLS  *OPC  *OPC?
//   SYSTem:ERRor[:NEXT]?        the oldest error, "0,\"No error\"" when there is none
//   [SOURce:]VOLTage[:LEVel] V  0 .. 1.2 × range; VOLTage? gives it back
//   [SOURce:]VOLTage:RANGe V    what 100 % is, > 0
//   [SOURce:]CURRent[:LEVel] A, [SOURce:]CURRent:RANGe A    as the voltage
//   [SOURce:]PHASe DEG          -360 .. 360
//   [SOURce:]FREQuency HZ       10 .. 1000
//   [SOURce:]DIGital[:DATA] HH  the switch inputs, two hex digits, bit 0 input 1, set: closed
//   OUTPut[:STATe] ON|OFF|1|0, OUTPut?
// Errors go into a queue of 20 (-350 "Queue overflow" in its last place when it is full):
// -113 "Undefined header", -109 "Missing parameter", -108 "Parameter not allowed",
// -104 "Data type error", -222 "Data out of range".
class SourceModel {
public:
    struct State {
        double voltageRange = 1.0;
        double currentRange = 1.0;
        double volts = 0.0;
        double amps = 0.0;
        double phaseDeg = 0.0;
        double frequencyHz = 50.0;
        std::uint8_t inputs = 0;
        bool output = false;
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

    // One line as received; returns the answers to its queries, in order.
    QStringList handle(const QString& line);
    const State& state() const { return m_state; }
    const Driven& driven() const { return m_driven; }
    const std::deque<QString>& errors() const { return m_errors; }

    // Gives every module of the line what the source drives: power modules their voltages,
    // currents, phase and frequency; single-channel modules the voltage (the current on a
    // current model); three-phase current modules their currents; frequency modules the
    // frequency; switch-input modules the inputs.
    void applyTo(VirtualLine& line) const;

    QString identity = QStringLiteral("RX-M Bench,Virtual standard source,0,1.0");

private:
    void command(const QString& text, QStringList* answers);
    void error(int code, const char* text);

    State m_state;
    Driven m_driven;
    std::deque<QString> m_errors;
};

} // namespace rx::sim
