// The virtual standard source: its SCPI, command by command, and a point set through the
// bench's client reaching a test window's readings as it polls.
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "sim/demo.h"
#include "sim/power.h"
#include "sim/sourcemodel.h"
#include "sim/switchinputs.h"
#include "sim/transducers.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"
#include "source/scpisource.h"
#include "testsupport.h"
#include "testwin/checks.h"

using namespace rx::sim;

namespace {

// Shows the first phase only, each level followed by its range. That suffices for the default
// dialect, which sets the three phases alike; phases() below is for the dialects that tell them
// apart.
QString describe(const SourceModel::State& s)
{
    return QStringLiteral("V %1/%2 A %3/%4 PHAS %5 F %6 DIG %7 OUT %8")
        .arg(s.volts[0])
        .arg(s.voltageRange[0])
        .arg(s.amps[0])
        .arg(s.currentRange[0])
        .arg(s.phaseDeg[0])
        .arg(s.frequencyHz)
        .arg(s.inputs, 2, 16, QLatin1Char('0'))
        .arg(s.output ? 1 : 0);
}

// A new model and one after *RST both read like this. The ranges are 1, so until a range is set a
// level above 1.2 is refused.
const QString kReset = QStringLiteral("V 0/1 A 0/1 PHAS 0 F 50 DIG 00 OUT 0");

// Phase by phase: levels, phase angles, voltage angles; the wiring, the output, remote.
QString phases(const SourceModel& model)
{
    const SourceModel::State& s = model.state();
    const auto three = [](const std::array<double, 3>& a) {
        return QStringLiteral("%1/%2/%3").arg(a[0]).arg(a[1]).arg(a[2]);
    };
    // Ranges are not shown, so in the dialect table a range command is proved by the level it
    // makes possible. The wiring appears as its number of wires, 2, 3 or 4.
    return QStringLiteral("V %1 A %2 PH %3 UA %4 W %5 OUT %6%7")
        .arg(three(s.volts), three(s.amps), three(s.phaseDeg), three(s.voltageAngleDeg))
        .arg(s.wiring == SourceModel::Wiring::SinglePhase ? 2
             : s.wiring == SourceModel::Wiring::ThreeWire ? 3
                                                          : 4)
        .arg(s.output ? 1 : 0)
        .arg(model.remote() ? " REM" : "");
}

// A new model in local. Rows that end in remote with nothing else changed expect this with " REM"
// added.
const QString kStart = QStringLiteral("V 0/0/0 A 0/0/0 PH 0/0/0 UA 0/-120/120 W 4 OUT 0");

} // namespace

// Three groups of tests: text in and answers out (scpi, errorQueue, dialects), the model's state
// passed on to modules (drivesModules, drivesEachPhase), and the whole way from the bench's client
// to a window (pointReachesWindow). The last slot checks a property of the demo line itself.
class TestSimSource : public QObject {
    Q_OBJECT
private slots:
    void scpi_data();
    void scpi();
    void errorQueue();
    void dialects_data();
    void dialects();
    void drivesModules();
    void drivesEachPhase();
    void pointReachesWindow();
    void demoGainOutsideBand();
};

// The lines of a row go to one model in turn. Queries fill the answers; commands give none, and a
// refused one shows only in the error column and in a state that has not moved.
void TestSimSource::scpi_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    QTest::newRow("identity") << QStringList{"*IDN?"} << QStringList{"RX-M Bench,Virtual standard source,0,1.0"}
                              << kReset << none;
    // The command form is taken without an answer. Headers may be in any case.
    QTest::newRow("operation complete") << QStringList{"*OPC", "*opc?"} << QStringList{"1"} << kReset << none;
    // SOUR, LEV and the leading colon may be left out, and long and short forms mix. The range
    // comes first because 110 would be refused in the starting range of 1.
    QTest::newRow("long and short forms")
        << QStringList{"SOURCE:VOLTAGE:RANGE 220", "volt:lev 110", ":SOUR:VOLT?", "VOLT:RANG?"}
        << QStringList{"110", "220"} << "V 110/220 A 0/1 PHAS 0 F 50 DIG 00 OUT 0" << none;
    QTest::newRow("several on a line") << QStringList{"CURR:RANG 5;CURR 2.5; CURR?"} << QStringList{"2.5"}
                                       << "V 0/1 A 2.5/5 PHAS 0 F 50 DIG 00 OUT 0" << none;
    // DIG takes hex in either case and answers in capitals; the lower-case "a5" in the state comes
    // from describe.
    QTest::newRow("phase, frequency, inputs")
        << QStringList{"PHAS -60", "SOUR:FREQ 60", "DIG a5", "DIG?", "PHAS?"} << QStringList{"A5", "-60"}
        << "V 0/1 A 0/1 PHAS -60 F 60 DIG a5 OUT 0" << none;
    QTest::newRow("output") << QStringList{"OUTP ON", "OUTP?", "OUTPUT:STATE off", "OUTP?", "OUTP 1"}
                            << QStringList{"1", "0"} << "V 0/1 A 0/1 PHAS 0 F 50 DIG 00 OUT 1" << none;
    // A smaller range pulls the level down to what it allows: 200 V in a range of 100 becomes 120,
    // its 120 % limit.
    QTest::newRow("a range below the level") << QStringList{"VOLT:RANG 220", "VOLT 200", "VOLT:RANG 100"} << none
                                             << "V 120/100 A 0/1 PHAS 0 F 50 DIG 00 OUT 0" << none;
    QTest::newRow("reset") << QStringList{"VOLT 1", "OUTP ON", "*RST"} << none << kReset << none;

    // "VOLTS" is neither the short nor the long form, and this dialect does not know AMPL. An
    // unknown header is reported once per line.
    QTest::newRow("unknown header") << QStringList{"SOUR:VOLTS 1", "VOLT:LEV:AMPL 1"} << none << kReset
                                    << QStringList{"-113,\"Undefined header\"", "-113,\"Undefined header\""};
    QTest::newRow("query of a command") << QStringList{"*RST?"} << none << kReset
                                        << QStringList{"-113,\"Undefined header\""};
    QTest::newRow("command of a query") << QStringList{"SYST:ERR"} << none << kReset
                                        << QStringList{"-113,\"Undefined header\""};
    // In the range of 1 the limit is 1.2, which is still accepted. The refused 1.21 leaves the 1.2
    // in place.
    QTest::newRow("voltage over 120 %") << QStringList{"VOLT 1.2", "VOLT 1.21"} << none
                                        << "V 1.2/1 A 0/1 PHAS 0 F 50 DIG 00 OUT 0"
                                        << QStringList{"-222,\"Data out of range\""};
    QTest::newRow("negative current") << QStringList{"CURR -0.1"} << none << kReset
                                      << QStringList{"-222,\"Data out of range\""};
    QTest::newRow("zero range") << QStringList{"VOLT:RANG 0"} << none << kReset
                                << QStringList{"-222,\"Data out of range\""};
    // A full turn of 360 is accepted, one degree more is not.
    QTest::newRow("phase beyond a turn") << QStringList{"PHAS 360", "PHAS 361"} << none
                                         << "V 0/1 A 0/1 PHAS 360 F 50 DIG 00 OUT 0"
                                         << QStringList{"-222,\"Data out of range\""};
    QTest::newRow("frequency too low") << QStringList{"FREQ 5"} << none << kReset
                                       << QStringList{"-222,\"Data out of range\""};
    QTest::newRow("not a number") << QStringList{"VOLT abc"} << none << kReset
                                  << QStringList{"-104,\"Data type error\""};
    // Too large a hex value counts as a wrong type, -104, and not as out of range, -222.
    QTest::newRow("inputs beyond a byte") << QStringList{"DIG 1FF", "DIG G1"} << none << kReset
                                          << QStringList{"-104,\"Data type error\"", "-104,\"Data type error\""};
    QTest::newRow("missing parameter") << QStringList{"VOLT"} << none << kReset
                                       << QStringList{"-109,\"Missing parameter\""};
    QTest::newRow("parameter not allowed")
        << QStringList{"*IDN? x", "*RST 1"} << none << kReset
        << QStringList{"-108,\"Parameter not allowed\"", "-108,\"Parameter not allowed\""};
    QTest::newRow("output neither on nor off")
        << QStringList{"OUTP MAYBE"} << none << kReset << QStringList{"-224,\"Illegal parameter value\""};
    // *CLS empties the queue, so the error of the line before is gone.
    QTest::newRow("cleared") << QStringList{"BOGUS", "*CLS"} << none << kReset << none;
}

// Each line as the source takes it: its answers, what it then gives, and the errors queued.
void TestSimSource::scpi()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, answers);
    QFETCH(QString, state);
    QFETCH(QStringList, errors);

    SourceModel model;
    QStringList got;
    // What a line answers is appended to the list, so only the order of the answers is checked and
    // not which line gave them.
    for (const QString& line : lines)
        got += model.handle(line);
    QCOMPARE(got, answers);
    QCOMPARE(describe(model.state()), state);
    // The list is built from begin and end of two separate calls, so errors() has to hand out the
    // same container both times.
    QCOMPARE(QStringList(model.errors().begin(), model.errors().end()), errors);
}

// SYST:ERR? gives the oldest error first, then "no error"; a full queue says so in its last
// place and takes no more.
void TestSimSource::errorQueue()
{
    SourceModel model;
    // Two different errors, so that the order in which they come back can be seen: 9 is beyond the
    // range of 1, and BOGUS is no header.
    model.handle("VOLT 9");
    model.handle("BOGUS");
    QCOMPARE(model.handle("SYST:ERR?"), QStringList{"-222,\"Data out of range\""});
    // The first query takes the last error out, and the second on the same line already finds the
    // queue empty.
    QCOMPARE(model.handle("SYSTEM:ERROR:NEXT?;SYST:ERR?"),
             (QStringList{"-113,\"Undefined header\"", "0,\"No error\""}));
    // Has to be more than kQueueSize, or the overflow entry would not appear.
    for (int i = 0; i < 30; ++i)
        model.handle("BOGUS");
    QCOMPARE(int(model.errors().size()), SourceModel::kQueueSize);
    QCOMPARE(model.errors().back(), QString("-350,\"Queue overflow\""));
    // The place before the last still holds an ordinary error, so the overflow has taken one place
    // and not pushed the others out.
    QCOMPARE(model.errors()[SourceModel::kQueueSize - 2], QString("-113,\"Undefined header\""));
}

// The same plan as scpi_data, with the dialect as an extra column and the state written by
// phases(). Angles need care: the state counts a current's lag as positive but a voltage's lead as
// positive, and each dialect brings its own signs.
void TestSimSource::dialects_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    const QString cal = "power-calibrator";
    // Local refuses settings but still answers queries; the 0 shows that the setting before it had
    // no effect.
    QTest::newRow("calibrator: settings only in remote")
        << cal << QStringList{"SOUR:VOLT1 1", "VOLT1?", "*IDN?"}
        << QStringList{"0", "RX-M Bench,Virtual power calibrator,0,1.0"} << kStart
        << QStringList{"-221,\"Settings conflict\""};
    // A header without a suffix means phase 1, so "VOLT 0.5" replaces the 1 set through VOLT1. The
    // 230 needs its range first; CURR3 1.2 is just allowed in the range of 1.
    QTest::newRow("calibrator: each phase by its suffix")
        << cal << QStringList{"SYST:REM",  "VOLT2:RANG 300", "VOLT1 1", "SOUR:VOLT2:LEV 230", "VOLT 0.5",
                              "CURR3 1.2", "VOLT2?",         "VOLT?",   "CURR3:RANG?"}
        << QStringList{"230", "0.5", "1"} << "V 0.5/230/0 A 0/0/1.2 PH 0/0/0 UA 0/-120/120 W 4 OUT 0 REM" << none;
    // This dialect counts a current's lead as positive, so PHAS2 -60 is kept as 60 and PHAS3:ANGL
    // 30 as -30. The voltage angle is kept as given. A query turns the sign back and answers -60.
    QTest::newRow("calibrator: angles positive leading")
        << cal << QStringList{"SYST:REM", "PHAS2 -60", "PHAS2:VOLT 120", "PHAS3:ANGL 30", "PHAS2?", "PHAS2:VOLT?"}
        << QStringList{"-60", "120"} << "V 0/0/0 A 0/0/0 PH 0/60/-30 UA 0/120/120 W 4 OUT 0 REM" << none;
    QTest::newRow("calibrator: a fourth phase") << cal << QStringList{"SYST:REM", "VOLT4 1"} << none << kStart + " REM"
                                                << QStringList{"-114,\"Header suffix out of range\""};
    // Phase 2 exists as a header but not in this wiring, so the error is a settings conflict and
    // not a suffix out of range.
    QTest::newRow("calibrator: single-phase has phase 1 only")
        << cal << QStringList{"SYST:REM", "WIR 1P2W", "VOLT1 1", "VOLT2 1", "WIR?"} << QStringList{"1P2W"}
        << "V 1/0/0 A 0/0/0 PH 0/0/0 UA 0/-120/120 W 2 OUT 0 REM" << QStringList{"-221,\"Settings conflict\""};
    QTest::newRow("calibrator: an unknown wiring")
        << cal << QStringList{"SYST:REM", "WIR 2P3W"} << none << kStart + " REM"
        << QStringList{"-224,\"Illegal parameter value\""};
    // After *RST the wiring is back to four wires and the output is off, yet VOLT1 0.5 is accepted
    // because remote stayed on. Going to local keeps that level and refuses only the OUTP ON
    // behind it.
    QTest::newRow("calibrator: a reset keeps remote, local refuses again")
        << cal << QStringList{"SYST:REM", "WIR 3P3W", "VOLT1 1", "OUTP ON", "*RST", "VOLT1 0.5", "SYST:LOC", "OUTP ON"}
        << none << "V 0.5/0/0 A 0/0/0 PH 0/0/0 UA 0/-120/120 W 4 OUT 0" << QStringList{"-221,\"Settings conflict\""};

    const QString ac = "ac-source";
    // No suffix here: INST:NSEL picks the phase that the lines after it set and query. This
    // dialect has no remote to switch on first.
    QTest::newRow("AC source: the selected phase")
        << ac << QStringList{"INST:NSEL 2", "VOLT 0.5", "CURR:LEV:IMM:AMPL 0.2", "INST:NSEL?", "VOLT?"}
        << QStringList{"2", "0.5"} << "V 0/0.5/0 A 0/0.2/0 PH 0/0/0 UA 0/-120/120 W 4 OUT 0" << none;
    // Once coupled, one line sets the three phases. PHAS:CURR has the state's own sign, so 300
    // stays 300.
    QTest::newRow("AC source: coupled, every phase")
        << ac << QStringList{"INST:COUP ALL", "VOLT 1", "PHAS:CURR 300", "INST:COUP?"} << QStringList{"ALL"}
        << "V 1/1/1 A 0/0/0 PH 300/300/300 UA 0/-120/120 W 4 OUT 0" << none;
    // Angles are given as lag and kept as lead within half a turn: 240 becomes 120 and 90 becomes
    // -90. The query answers 240 again. A negative angle is refused and phase 3 stays where it
    // was.
    QTest::newRow("AC source: voltage angles lagging within 0..360")
        << ac << QStringList{"INST:NSEL 3", "PHAS 240", "PHAS?", "PHAS -10", "INST:NSEL 2", "PHAS 90"}
        << QStringList{"240"} << "V 0/0/0 A 0/0/0 PH 0/0/0 UA 0/-90/120 W 4 OUT 0"
        << QStringList{"-222,\"Data out of range\""};
    // One output means single-phase wiring, and phase 2 can no longer be selected.
    QTest::newRow("AC source: one output")
        << ac << QStringList{"SYST:CONF:NOUT 1", "INST:NSEL 2", "SYST:CONF:NOUT?"} << QStringList{"1"}
        << "V 0/0/0 A 0/0/0 PH 0/0/0 UA 0/-120/120 W 2 OUT 0" << QStringList{"-221,\"Settings conflict\""};

    const QString ascii = "ascii-source";
    // Here each line is answered at once, a refusal with its number. Only the last error is kept:
    // ERR? gives the 10 of the unknown command, not the 13 before it, and clears it, so the second
    // ERR? finds none.
    QTest::newRow("ASCII: settings only in remote, the last error kept")
        << ascii << QStringList{"U1=1", "X=1", "ERR?", "ERR?", "ID?"}
        << QStringList{"ERR 13", "ERR 10", "E10 unknown command", "E00 no error", "ID=RX-M Bench VS-ASCII 1.0"}
        << kStart << none;
    // Both angles count lag as positive: PH2=-30 is kept as it is, while UW3=120 becomes a voltage
    // angle of -120. Answers have a fixed number of decimals, two for a voltage and one for an
    // angle.
    QTest::newRow("ASCII: phase by phase")
        << ascii << QStringList{"REM", "UR=300", "U2=230", "u2?", "PH2=-30", "PH2?", "UW3=120", "UW3?", "OUT=1", "OUT?"}
        << QStringList{"OK", "OK", "OK", "U2=230.00", "OK", "PH2=-30.0", "OK", "UW3=120.0", "OK", "OUT=1"}
        << "V 0/230/0 A 0/0/0 PH 0/-30/0 UA 0/-120/-120 W 4 OUT 1 REM" << none;
    // U4 and U without a number are unknown commands, 10; a text for a number is 11; a value out
    // of range is 12. Once WIRE=2 is set, U2 conflicts with the wiring, 14. The closing ERR?
    // clears the last error, so none is left to expect.
    QTest::newRow("ASCII: each refusal") << ascii << QStringList{"REM", "U1=1.5", "U4=1", "U=1",   "PH1=200",
                                                                 "F=x", "WIRE=2", "U2=0", "OUT=2", "ERR?"}
                                         << QStringList{"OK",     "ERR 12", "ERR 10", "ERR 10", "ERR 12",
                                                        "ERR 11", "OK",     "ERR 14", "ERR 12", "E12 out of range"}
                                         << "V 0/0/0 A 0/0/0 PH 0/0/0 UA 0/-120/120 W 2 OUT 0 REM" << none;
    // RST turns the output off but keeps remote. The refusal after LOC is not read with ERR?, so
    // it is still there at the end.
    QTest::newRow("ASCII: a reset, then local")
        << ascii << QStringList{"REM", "OUT=1", "RST", "OUT?", "LOC", "OUT=1"}
        << QStringList{"OK", "OK", "OK", "OUT=0", "OK", "ERR 13"} << kStart << QStringList{"E13 local mode"};
}

// Each dialect line by line: its answers, the state phase by phase, the errors it keeps.
void TestSimSource::dialects()
{
    QFETCH(QString, dialect);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, answers);
    QFETCH(QString, state);
    QFETCH(QStringList, errors);

    // The result is dereferenced unchecked, so the table may hold only names that dialectNamed
    // knows. The next line checks the way back from dialect to name.
    SourceModel model(*dialectNamed(dialect));
    QCOMPARE(dialectName(model.dialect()), dialect);
    QStringList got;
    for (const QString& line : lines)
        got += model.handle(line);
    QCOMPARE(got, answers);
    QCOMPARE(phases(model), state);
    QCOMPARE(QStringList(model.errors().begin(), model.errors().end()), errors);
}

// What the source gives reaches each family's inputs; what it has not been told leaves the
// modules as they were.
void TestSimSource::drivesModules()
{
    VirtualLine line;
    addDemoModules(line);
    SourceModel model;
    // Only the switch inputs are told. The source's own level is 0 and its output off, but the
    // W247 must keep the demo's voltage.
    model.handle("DIG 0F");
    model.applyTo(line);
    auto* w247 = line.module(1)->behaviourAs<PowerTransducer>();
    QCOMPARE(w247->signal.voltage[0], 1.0); // the demo's, untold
    QCOMPARE(line.module(8)->behaviourAs<SwitchInputs>()->inputs(), std::uint8_t(0x0F));

    // Modules take a level as a fraction of the source's range: 50 of 100 gives 0.5 and 1 of 5
    // gives 0.2. The range has to come before the voltage, as 50 is refused in the starting range
    // of 1.
    model.handle("VOLT:RANG 100;VOLT 50;CURR:RANG 5;CURR 1;PHAS 30;FREQ 60");
    model.applyTo(line);
    // Now that a voltage has been told, an output that is off counts as 0. The phase angle passes
    // through all the same.
    QCOMPARE(w247->signal.voltage[0], 0.0); // the output is off
    QCOMPARE(w247->signal.phaseDeg, 30.0);
    model.handle("OUTP ON");
    model.applyTo(line);
    QCOMPARE(w247->signal.voltage[0], 0.5);
    QCOMPARE(w247->signal.current[0], 0.2);
    const auto* fourWire = line.module(3)->behaviourAs<PowerTransducer>();
    // The default dialect has one voltage for the three phases.
    QCOMPARE(fourWire->signal.voltage, (std::array<double, 3>{0.5, 0.5, 0.5}));
    QCOMPARE(fourWire->signal.frequencyHz, 60.0);
    QCOMPARE(line.module(5)->behaviourAs<SingleChannel>()->signal, 0.5);
    QCOMPARE(line.module(6)->behaviourAs<ThreePhaseCurrent>()->signal, (std::array<double, 3>{0.2, 0.2, 0.2}));
    QCOMPARE(line.module(7)->behaviourAs<Frequency>()->hertz, 60.0);

    // Module 5 above took the voltage, but a Q257 is a single-channel module for current and has
    // to get 0.2. The model keeps its state, so it can be applied to a second line as it is.
    VirtualLine current;
    current.addModule(1, "Q257");
    model.applyTo(current);
    QCOMPARE(current.module(1)->behaviourAs<SingleChannel>()->signal, 0.2);
}

// Phase by phase: each power module its phases in its own order, the three-phase current
// module its three currents, the single-channel one phase A's voltage, every power module
// phase A's angle.
void TestSimSource::drivesEachPhase()
{
    VirtualLine line;
    // The addresses follow from the order: W847 is 1, W647 is 2, W247 is 3, Q657 is 4 and L247 is
    // 5.
    for (const char* model : {"W847", "W647", "W247", "Q657", "L247"})
        line.addModule(std::uint8_t(line.modules().size() + 1), model);
    SourceModel model(SourceDialect::PowerCalibrator);
    // Remote comes first, or the calibrator refuses the rest; then the ranges, then the levels.
    // The phases get the fractions 1, 0.5 and 0.25, so a swapped phase shows.
    model.handle("SYST:REM;VOLT1:RANG 100;VOLT2:RANG 100;VOLT3:RANG 100;VOLT1 100;VOLT2 50;VOLT3 25");
    // The current range is still 1, so these currents are the fractions themselves. Leading -30
    // becomes a lag of 30 for the power modules; phase 2's -60 must not reach them.
    model.handle("CURR1 1;CURR2 0.5;CURR3 0.2;PHAS1 -30;PHAS2 -60;OUTP ON");
    model.applyTo(line);
    const auto power = [&line](int address) {
        return line.module(std::uint8_t(address))->behaviourAs<PowerTransducer>();
    };
    QCOMPARE(power(1)->signal.voltage, (std::array<double, 3>{1, 0.5, 0.25}));
    QCOMPARE(power(1)->signal.current, (std::array<double, 3>{1, 0.5, 0.2}));
    QCOMPARE(power(1)->signal.phaseDeg, 30.0);
    // The W647 has two elements, for phases A and C, so its second place holds phase C's 0.25 and
    // 0.2 and not phase B's 0.5.
    QCOMPARE(power(2)->signal.voltage[0], 1.0);
    QCOMPARE(power(2)->signal.voltage[1], 0.25);
    QCOMPARE(power(2)->signal.current[1], 0.2);
    QCOMPARE(power(3)->signal.voltage[0], 1.0);
    QCOMPARE(line.module(4)->behaviourAs<ThreePhaseCurrent>()->signal, (std::array<double, 3>{1, 0.5, 0.2}));
    QCOMPARE(line.module(5)->behaviourAs<SingleChannel>()->signal, 1.0);
}

// The bench's client sets a point on the virtual source of the line a single-phase window
// polls; the window shows it at its next polls, then the next point.
void TestSimSource::pointReachesWindow()
{
    rxtest::WindowRig rig("W247", "W247");
    // The source acts on the simulated line that the rig's window polls, so what it is told can be
    // read in the window.
    VirtualSource source(rig.sim);
    QString why;
    QVERIFY2(source.openPty(&why), qPrintable(why));
    rx::source::SourceProfile profile;
    QVERIFY2(rx::source::loadProfile(QString::fromLatin1(kVirtualSourceProfile), &profile, &why), qPrintable(why));
    rx::source::ScpiSource client(profile);
    QVERIFY2(client.open({false, source.slavePath(), 9600, {}, 5025}, &why), qPrintable(why));
    // The window's ranges, the same 220 and 5 that setPoint gets below. Its percentages and the
    // window's readings only agree if these match.
    rxtest::type(rig.ui().Text1, "220");
    rxtest::type(rig.ui().Text2, "5");

    QStringList done;
    // Keeps the step's name on success and the error text on failure, so a failed step is readable
    // in the comparison of 'done'.
    const auto record = [&done](const char* what) {
        return [&done, what](bool ok, const QString& error) { done << (ok ? QString::fromLatin1(what) : error); };
    };
    // 100 % of 220 V, 50 % of 5 A and a power factor of 0.5 at 50 Hz: the window should show 220
    // V, 2.5 A and 220 x 2.5 x 0.5 = 275 W.
    client.setPoint({100.0, 50.0, rx::source::Phase::powerFactor(0.5, true), 50.0, {}}, {220, 5}, record("point"));
    client.setOutput(true, record("on"));
    // Keeps the event loop running while it waits, which the client and the source need to
    // exchange their lines. The order of the two names is checked as well.
    QTRY_COMPARE_WITH_TIMEOUT(done, (QStringList{"point", "on"}), 10000);
    QVERIFY(rig.waitPoll(2));
    QCOMPARE(rig.box(1), QString("220"));
    QCOMPARE(rig.box(2), QString("2.5"));
    QCOMPARE(rig.box(3), QString("+275.0000"));
    QCOMPARE(rig.box(5), QString("+0.5"));
    QCOMPARE(rig.box(6), QString("50.0"));

    // 20 % of 220 V is 44 and 10 % of 5 A is 0.5. The output is not switched again and has to stay
    // on from the first point; phase and frequency are left unset and not checked.
    client.setPoint({20.0, 10.0, {}, {}, {}}, {220, 5}, record("second"));
    // Waits for the number of entries and not for the text, so an error ends the wait too and
    // shows up in the next comparison.
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, 10000);
    QCOMPARE(done.last(), QString("second"));
    QVERIFY(rig.waitPoll(2));
    QCOMPARE(rig.box(1), QString("44"));
    QCOMPARE(rig.box(2), QString("0.5"));
}

// The demo's single-phase module keeps one channel outside the window's band at the 100 %
// point, for a calibration run to find; its other channel passes.
void TestSimSource::demoGainOutsideBand()
{
    VirtualLine line;
    addDemoModules(line);
    const auto* w247 = line.module(1)->behaviourAs<PowerTransducer>();
    // The nominal voltage, also used for the current channel: its gain error is 0 and only the
    // relation to the band counts.
    const double range = 220;
    // Reads the channel at full input and scales it to the range. With the demo's gain error of
    // -0.2 % the voltage comes to 219.56, 0.44 below 220, and the band has to be narrower than
    // that for this test to pass.
    const auto outside = [range](const Channel& c) {
        return rx::outOfBand(c.read(1.0) * range, range, rx::rangeBand(range));
    };
    QVERIFY(outside(w247->voltageChannels[0]));
    QVERIFY(!outside(w247->currentChannels[0]));
}

// Needs a GUI application, because pointReachesWindow types into a real window.
QTEST_MAIN(TestSimSource)
#include "tst_sim_source.moc"
