// A standard source's profile: what it accepts, what it refuses and where, the commands it
// makes of a point, and how it judges the source's answers.
#include <QRegularExpression>
#include <QTest>

#include "sim/demo.h"
#include "source/profile.h"
#include "source/setting.h"

using namespace rx::source;

// Tests a source profile along its whole path: text is parsed into a SourceProfile, the profile
// turns a SourcePoint into an ordered list of commands, and the source's answers are judged
// against those commands. Most tests are tables, where a _data slot fills rows and the slot of the
// same name fetches their columns. Refusals are compared word for word, so a changed message in
// the parser has to be changed here too. The tests share no state beyond the constant profile
// texts and two helpers, one that parses and one that renders commands as strings. Command is
// registered as a metatype because answers_data stores it in a column.
Q_DECLARE_METATYPE(rx::source::Command)

namespace {

// A profile of a source that takes volts and amps, with every command.
const char* const kFull = "# a source in volts and amps\n"
                          "name = Calibrator\n"
                          "confirm = opc\n"
                          "voltage range = VOLT:RANG {value}\n"
                          "voltage = VOLT {value}\n"
                          "current = CURR {value}\n"
                          "current full = range * 0.5   # behind a 2:1 transformer\n"
                          "phase = PHAS {value}\n"
                          "frequency = FREQ {value}\n"
                          "switch inputs = DIG {value}\n"
                          "output on = OUTP ON\n"
                          "output off = OUTP OFF\n";

// A three-phase source addressed by suffix, taking angles positive leading within -180..180.
const char* const kPhases = "confirm = opc\n"
                            "phases = 1,2,3\n"
                            "angle convention = lead\n"
                            "angle range = -180..180\n"
                            "wiring single-phase = WIR 1P2W\n"
                            "wiring four-wire = WIR 3P4W\n"
                            "voltage range = VOLT{phase}:RANG {value}\n"
                            "voltage = VOLT{phase} {value}\n"
                            "current = CURR{phase} {value}\n"
                            "voltage angle = PHAS{phase}:VOLT {value}\n"
                            "phase = PHAS{phase} {value}\n"
                            "frequency = FREQ {value}\n"
                            "voltage readback = VOLT{phase}?\n"
                            "phase readback = PHAS{phase}?\n";

// A source whose settings go to the phase selected before them, angles lagging within 0..360.
const char* const kSelected = "confirm = settle 10\n"
                              "select phase = INST:NSEL {phase}\n"
                              "phases = 1,2,3\n"
                              "phase sequence = ACB\n"
                              "angle range = 0..360\n"
                              "voltage = VOLT {value}\n"
                              "current = CURR {value}\n"
                              "voltage angle = PHAS {value}\n"
                              "phase = PHAS:CURR {value}\n"
                              "frequency = FREQ {value}\n"
                              "voltage readback = VOLT?\n"
                              "frequency readback = FREQ?\n";

// A plain ASCII source: fixed decimals, one range for every phase.
const char* const kAscii = "confirm = reply OK\n"
                           "phases = 1,2,3\n"
                           "voltage range = UR={value}\n"
                           "voltage = U{phase}={value:2}\n"
                           "current = I{phase}={value:3}\n"
                           "current readback = I{phase}?\n";

// For texts that a test takes as valid. QVERIFY cannot be used in a function that returns a value,
// so a refusal ends the whole program with the parser's reason. A text that is meant to be refused
// has to go to parseProfile directly.
SourceProfile profileOf(const QString& text)
{
    SourceProfile p;
    QString why;
    if (!parseProfile(text, &p, &why))
        qFatal("%s", qPrintable(why));
    return p;
}

// The commands as lines, a query with what its answer is to be.
QStringList lines(const QList<Command>& commands)
{
    // The step is not rendered, so a command tagged with the wrong step still compares equal here;
    // tests that care check c.step themselves.
    QStringList out;
    for (const Command& c : commands) {
        // There is no default branch: a kind added to Command without a case here would drop out
        // of the list without a trace.
        switch (c.kind) {
        case Command::Kind::Setting: out << c.text; break;
        // The expected number goes through scpiNumber, so a row has to write it in that form: 230,
        // not 230.0.
        case Command::Kind::Readback: out << c.text + " = " + scpiNumber(c.expected); break;
        case Command::Kind::OutputState: out << c.text + (c.on ? " = on" : " = off"); break;
        case Command::Kind::Identity: out << c.text + " = identity"; break;
        }
    }
    return out;
}

} // namespace

// Qt Test runs the private slots and pairs each _data slot with its test by name, so the two have
// to be renamed together.
class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void accepted();
    void refused_data();
    void refused();
    void commands_data();
    void commands();
    void sessionCommands();
    void virtualSourceProfile();
    void answers_data();
    void answers();
    void errorCodes();
    void address_data();
    void address();
};

// Parses a profile with few options, then one with CRLF line ends, then one that sets many of the
// optional keys, into the same p.
void TestProfile::accepted()
{
    SourceProfile p = profileOf(QString::fromLatin1(kFull));
    QCOMPARE(p.name, QString("Calibrator"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The fields are the way of confirming, the settle time and the reply; those that
    // the chosen way does not use stay 0 and empty.
    QCOMPARE(p.confirm, (Confirmation{Confirmation::By::Opc, 0, {}}));
    // kFull gives neither a timeout nor a terminator, so these two are defaults.
    QCOMPARE(p.timeoutMs, 3000);
    QCOMPARE(p.terminator, QString("\n"));
    // The flag tells whether the number is a factor on the range (true) or a fixed full scale
    // (false). With no "voltage full" line it is the range times 1.
    QCOMPARE(p.voltageFull, (FullScale{true, 1.0}));
    // The text has a comment after the value, so this also shows that a # later in the line ends
    // it.
    QCOMPARE(p.currentFull, (FullScale{true, 0.5}));
    QCOMPARE(p.current, QString("CURR {value}"));
    QVERIFY(p.currentRange.isEmpty());
    // What a profile does not say is as a SCPI source has it.
    QCOMPARE(p.errorQuery, QString("SYST:ERR?"));
    QCOMPARE(p.identityQuery, QString("*IDN?"));
    QCOMPARE(p.serial, SerialFormat{});
    QVERIFY(p.init.isEmpty());
    QVERIFY(p.lagPositive);
    QCOMPARE(p.phases, (QStringList{"A", "B", "C"}));

    QString why;
    // The \r of each line end has to be dropped before the value is read, or "CRLF\r" would match
    // no terminator. "timeout=800" shows that the blanks around the equals sign are optional.
    QVERIFY2(parseProfile("confirm = settle 250\r\nterminator = CRLF\r\ntimeout=800\r\n"
                          "voltage full = 100\r\npower factor = PF {value},{sense}\r\n",
                          &p, &why),
             qPrintable(why));
    QCOMPARE(p.confirm, (Confirmation{Confirmation::By::Settle, 250, {}}));
    QCOMPARE(p.terminator, QString("\r\n"));
    QCOMPARE(p.timeoutMs, 800);
    // A bare number is a fixed full scale, whatever range is chosen later.
    QCOMPARE(p.voltageFull, (FullScale{false, 100}));

    QVERIFY2(parseProfile("confirm = reply OK 0\n"
                          "init = *RST;  *CLS ; SYST:REM\n"
                          "teardown = OUTP OFF; SYST:LOC\n"
                          "identity query = ID?\n"
                          "identity = *,Model 7?,*\n"
                          "error query = none\n"
                          "error format = ^E(\\d+)\n"
                          "no error = -1\n"
                          "serial = 7e2\n"
                          "flow = rts/cts\n"
                          "timeout output on = 10000\n"
                          "settle output on = 2000\n"
                          "settle voltage = 0\n"
                          "phase sequence = acb\n"
                          "angle convention = lead\n"
                          "angle range = 0 .. 360\n"
                          "output on = OUTP ON\n"
                          "output state = OUTP?\n"
                          "output state on = ON\n"
                          "readback tolerance = 5e-4\n",
                          &p, &why),
             qPrintable(why));
    // The reply is all that follows the word "reply", with its inner blank kept.
    QCOMPARE(p.confirm, (Confirmation{Confirmation::By::Reply, 0, "OK 0"}));
    // The sequence is split at each semicolon and the parts are trimmed, so uneven blanks around
    // them do no harm.
    QCOMPARE(p.init, (QStringList{"*RST", "*CLS", "SYST:REM"}));
    QCOMPARE(p.teardown, (QStringList{"OUTP OFF", "SYST:LOC"}));
    QCOMPARE(p.identityQuery, QString("ID?"));
    QCOMPARE(p.identity, QString("*,Model 7?,*"));
    // "none" is stored as an empty query, which differs from leaving the key out: that gives
    // SYST:ERR?.
    QVERIFY(p.errorQuery.isEmpty());
    QCOMPARE(p.errorFormat, QString("^E(\\d+)"));
    QCOMPARE(p.noError, -1);
    // The format is read in either case, and the flow comes from a key of its own but lands in the
    // same struct.
    QCOMPARE(p.serial, (SerialFormat{7, SerialFormat::Parity::Even, 2, SerialFormat::Flow::RtsCts}));
    QCOMPARE(timeoutOf(p, Step::OutputOn), 10000);
    // The general timeout is 3000 here, not the 800 of the text before: a parse starts from the
    // defaults, not from what p already held.
    QCOMPARE(timeoutOf(p, Step::OutputOff), 3000);
    QCOMPARE(settleOf(p, Step::OutputOn), 2000);
    QCOMPARE(settleOf(p, Step::Voltage), 0);
    QVERIFY(p.sequenceAcb);
    QVERIFY(!p.lagPositive);
    // Blanks around the two dots are allowed.
    QCOMPARE(p.angleRange, AngleRange::Positive);
    QCOMPARE(p.outputStateOn, QString("ON"));
    QCOMPARE(p.readbackTolerance, 5e-4);

    // A source confirmed by settle times settles each setting by the profile's time unless
    // the step has its own; its queries do not settle.
    const SourceProfile s = profileOf("confirm = settle 150\nsettle frequency = 400\nvoltage = V {value}\n");
    QCOMPARE(settleOf(s, Step::Voltage), 150);
    QCOMPARE(settleOf(s, Step::Frequency), 400);
    QCOMPARE(settleOf(s, Step::Readback), 0);
}

// Each row holds a profile text and the whole message it has to be refused with, including the
// line number and the quoted line.
void TestProfile::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    const QString ok = QStringLiteral("confirm = opc\nvoltage = VOLT {value}\n");
    // The message quotes the line without its outer blanks, so the row "current =  " is quoted as
    // "current =". Both texts go into one arg call, which keeps a percent sign in the first from
    // being taken for a place marker.
    const auto row = [&ok](const char* name, const QString& line, const QString& reason) {
        QTest::newRow(name) << ok + line + "\n" << QStringLiteral("第 3 行「%1」：%2").arg(line.trimmed(), reason);
    };
    QTest::newRow("no equals sign") << ok + "output on OUTP ON\n"
                                    << "第 3 行「output on OUTP ON」：应为「项目 = 值」";
    QTest::newRow("unknown key") << "# x\nconfirm = opc\nvoltag = VOLT {value}\n"
                                 << "第 3 行「voltag = VOLT {value}」：不认识的项目「voltag」";
    QTest::newRow("key twice") << ok + "\nvoltage = V {value}\n"
                               << "第 4 行「voltage = V {value}」：「voltage」已在第 2 行给出";
    row("no value", "current =  ", "「current」没有值");
    row("template without {value}", "current = CURR 5", "命令里没有 {value}");
    // The same reason serves an unknown name in braces and a brace that is never closed.
    const QString known = "只认得 {value}、{value:小数位数}、{sense} 和 {phase}";
    row("unknown placeholder", "current = CURR {val}", known);
    row("a brace left open", "current = CURR {value", known);
    row("sense off the power factor", "phase = PHAS {value}{sense}", "{sense} 只用于 power factor");
    row("output with a value", "output on = OUTP {value}", "这条命令不带 {value}");
    // One past the upper limit: 9 decimals are the most a template may ask for.
    row("decimals beyond 9", "current = I={value:10}", "{value:小数位数} 的位数取 0 到 9");
    // The frequency and the wiring belong to the source as a whole, so a phase has no meaning in
    // their commands.
    row("phase on the frequency", "frequency = FREQ{phase} {value}",
        "{phase} 只用于按相发送的命令（电压、电流、相角、它们的量程和回读）");
    row("phase on the wiring", "wiring four-wire = WIR{phase}",
        "{phase} 只用于按相发送的命令（电压、电流、相角、它们的量程和回读）");
    // Without the placeholder the same phase would be selected each time.
    row("selection without the phase", "select phase = INST:NSEL 1", "命令里没有 {phase}");
    row("wiring with a value", "wiring three-wire = WIR {value}", "这条命令不带 {value}");
    row("init with an empty command", "init = *RST;;*CLS", "init 的命令用「;」隔开，不能有空的");
    row("teardown with a value", "teardown = OUTP OFF; VOLT {value}", "这条命令不带 {value}");
    row("two phase names", "phases = A,B", "phases 取三个不同的相名，用逗号隔开（如 A,B,C 或 1,2,3）");
    row("a phase named twice", "phases = 1,1,2", "phases 取三个不同的相名，用逗号隔开（如 A,B,C 或 1,2,3）");
    row("a phase name with a space", "phases = L 1,L2,L3", "phases 取三个不同的相名，用逗号隔开（如 A,B,C 或 1,2,3）");
    row("sequence", "phase sequence = CBA", "phase sequence 取 ABC 或 ACB");
    row("convention", "angle convention = positive",
        "angle convention 取 lag（正角：电流滞后于电压）或 lead（正角：电流超前）");
    row("angle range", "angle range = 0..180", "angle range 取 -180..180 或 0..360");
    // The second half of the reason is asked of QRegularExpression at run time, because its
    // wording belongs to the library and may differ between its versions.
    row("error format not a pattern", "error format = ^E(\\d+",
        "error format 不是有效的正则表达式：" + QRegularExpression("^E(\\d+").errorString());
    // This pattern is valid by itself, but the error code is taken from the capture, so one
    // without parentheses gives nothing to read.
    row("error format without a capture", "error format = ^E\\d+", "error format 要用一对括号取出错误码");
    row("no error not a number", "no error = none", "no error 取一个整数：没有错误时的错误码");
    // The lower limit is excluded and the upper one, 0.1, is included; 0 stands just outside, and
    // the next row's 0.5 lies beyond the other end.
    row("tolerance zero", "readback tolerance = 0", "readback tolerance 取大于 0、不大于 0.1 的相对误差（如 1e-4）");
    row("tolerance too wide", "readback tolerance = 0.5",
        "readback tolerance 取大于 0、不大于 0.1 的相对误差（如 1e-4）");
    const QString serial =
        "serial 取数据位、校验和停止位，如 8N1 或 7E2（数据位 5–8，校验 N、E、O、M 或 S，停止位 1 或 2）";
    row("nine data bits", "serial = 9N1", serial);
    row("one and a half stop bits", "serial = 8N1.5", serial);
    row("flow", "flow = hardware", "flow 取 none、rts/cts 或 xon/xoff");
    // A step's own timeout keeps the limits of the general one, from 1 up. A settle time may be 0,
    // as accepted() shows with "settle voltage = 0".
    row("a step's timeout zero", "timeout voltage = 0", "timeout 取 1 到 60000 的毫秒数");
    row("a settle too long", "settle output on = 70000", "settle 取 0 到 60000 的毫秒数");
    // The message names the whole key, the step included, since "timeout" alone is a known key.
    row("a step unknown", "timeout voltag = 100", "不认识的项目「timeout voltag」");
    // A step's key counts as a key of its own for the check on duplicates.
    QTest::newRow("a step's settle twice") << ok + "settle voltage = 5\nsettle voltage = 6\n"
                                           << "第 4 行「settle voltage = 6」：「settle voltage」已在第 3 行给出";
    QTest::newRow("confirm unknown") << "confirm = wait\nvoltage = V {value}\n"
                                     << "第 1 行「confirm = wait」：confirm 取 opc、「settle 毫秒数」或「reply 应答」";
    QTest::newRow("settle without time")
        << "confirm = settle\nvoltage = V {value}\n"
        << "第 1 行「confirm = settle」：confirm 取 opc、「settle 毫秒数」或「reply 应答」";
    QTest::newRow("reply without its answer")
        << "confirm = reply\nvoltage = V {value}\n"
        << "第 1 行「confirm = reply」：confirm 取 opc、「settle 毫秒数」或「reply 应答」";
    row("timeout zero", "timeout = 0", "timeout 取 1 到 60000 的毫秒数");
    row("bad terminator", "terminator = NL", "terminator 取 LF、CRLF 或 CR");
    row("full not a number", "voltage full = range * x", "满量程取 range、range * 系数或一个正数");
    row("full negative", "voltage full = -100", "满量程取 range、range * 系数或一个正数");

    // What the lines say together.
    QTest::newRow("phase and power factor") << ok + "phase = P {value}\npower factor = PF {value}\n"
                                            << "第 3 行与第 4 行：phase 与 power factor 只能给一个";
    // Three voltages 120° apart need three different commands, so the template has to name the
    // phase or a selection has to come before it.
    QTest::newRow("a voltage angle for no phase")
        << ok + "voltage angle = PV {value}\n"
        << "第 3 行：voltage angle 按相发送，命令里要有 {phase}，或给出 select phase";
    // A readback is compared with the value that was set, and without a current command there is
    // none.
    QTest::newRow("a readback of nothing set") << ok + "current readback = CURR?\n"
                                               << "第 3 行：有 current readback 却没有 current 命令";
    QTest::newRow("an output state without the output") << ok + "output state = OUTP?\n"
                                                        << "第 3 行：有 output state 却没有 output on 命令";
    // A fault of the whole text belongs to no line, so the message has no line number.
    QTest::newRow("no confirm") << "voltage = VOLT {value}\n"
                                << "没有 confirm 项（opc、「settle 毫秒数」或「reply 应答」）";
    // An init sequence does not count: a profile needs at least one command that sets something on
    // the source.
    QTest::newRow("no command") << "confirm = opc\nname = x\ninit = *RST\n"
                                << "没有任何命令";
    // Both confirm and the commands are missing here; the missing confirm is the one reported.
    QTest::newRow("empty") << ""
                           << "没有 confirm 项（opc、「settle 毫秒数」或「reply 应答」）";
}

// A refused text has to leave the caller's profile as it was, besides giving the reason.
void TestProfile::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    SourceProfile p;
    // A marker that a half-finished parse would overwrite; it is checked again after the refusal.
    p.name = QStringLiteral("untouched");
    QString why;
    QVERIFY(!parseProfile(text, &p, &why));
    QCOMPARE(why, reason);
    QCOMPARE(p.name, QString("untouched"));
}

// A point gives voltage and current in percent of full scale, while volts and amps are the ranges
// those percentages are turned into values with. A field left empty in the point asks for no
// setting.
void TestProfile::commands_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<SourcePoint>("point");
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("amps");
    QTest::addColumn<QStringList>("expected");

    const QString full = QString::fromLatin1(kFull);
    QTest::newRow("voltage 100 % of 220 V")
        << full << SourcePoint{100.0, {}, {}, {}, {}} << 220.0 << 5.0 << QStringList{"VOLT:RANG 220", "VOLT 220"};
    // Voltage is 50 % of 57.7, so 28.85. Current full scale is half the 1 A range, so 20 % of 0.5
    // gives 0.1. A lagging power factor of 0.5 is the angle whose cosine is 0.5, so 60.
    QTest::newRow("a full point") << full << SourcePoint{50.0, 20.0, Phase::powerFactor(0.5, true), 50.0, {}} << 57.7
                                  << 1.0
                                  << QStringList{"VOLT:RANG 57.7", "VOLT 28.85", "CURR 0.1", "PHAS 60", "FREQ 50"};
    // The same cosine on the leading side gives the negative angle, because this profile counts
    // lagging angles as positive.
    QTest::newRow("leading power factor")
        << full << SourcePoint{{}, {}, Phase::powerFactor(0.5, false), {}, {}} << 1.0 << 1.0 << QStringList{"PHAS -60"};
    // Zero is a value to be sent, unlike an empty field. The range still follows the full 100 V,
    // not the voltage asked for.
    QTest::newRow("zero") << full << SourcePoint{0.0, 0.0, Phase::angle(0), {}, {}} << 100.0 << 5.0
                          << QStringList{"VOLT:RANG 100", "VOLT 0", "CURR 0", "PHAS 0"};
    // 70 % of half of 1.234567 is 0.43209845, which goes out rounded to seven significant digits.
    QTest::newRow("seven digits") << full << SourcePoint{{}, 70.0, {}, {}, {}} << 1.0 << 1.234567
                                  << QStringList{"CURR 0.4320985"};
    // The eight inputs go out as hexadecimal digits in capitals, with no prefix.
    QTest::newRow("switch inputs") << full << SourcePoint{{}, {}, {}, {}, std::uint8_t(0x5A)} << 1.0 << 1.0
                                   << QStringList{"DIG 5A"};
    // kFull has no wiring command at all, so the wiring is passed over and the point still goes
    // out. It gives no angle range either, so 225 is sent as it is.
    QTest::newRow("a wiring the profile has no command for, balanced")
        << full << SourcePoint{100.0, {}, Phase::angle(225), {}, {}, Wiring::ThreeWire} << 100.0 << 1.0
        << QStringList{"VOLT:RANG 100", "VOLT 100", "PHAS 225"};
    // An empty point is no fault: the call succeeds with an empty list.
    QTest::newRow("nothing") << full << SourcePoint{} << 1.0 << 1.0 << QStringList{};

    // Per phase: the wiring first, each template once per phase, the voltages 120° apart in
    // the source's sense, the angle of a lagging current negative, then the readbacks.
    const QString phases = QString::fromLatin1(kPhases);
    QTest::newRow("four-wire, phase by phase")
        << phases << SourcePoint{100.0, 50.0, Phase::angle(60), 50.0, {}, Wiring::FourWire} << 230.0 << 5.0
        << QStringList{"WIR 3P4W",     "VOLT1:RANG 230",  "VOLT2:RANG 230", "VOLT3:RANG 230", "VOLT1 230",
                       "VOLT2 230",    "VOLT3 230",       "CURR1 2.5",      "CURR2 2.5",      "CURR3 2.5",
                       "PHAS1:VOLT 0", "PHAS2:VOLT -120", "PHAS3:VOLT 120", "PHAS1 -60",      "PHAS2 -60",
                       "PHAS3 -60",    "FREQ 50",         "VOLT1? = 230",   "VOLT2? = 230",   "VOLT3? = 230",
                       "PHAS1? = -60", "PHAS2? = -60",    "PHAS3? = -60"};
    // A lag of 225 is -225 when leading angles are positive, and adding 360 brings it to 135,
    // within -180..180.
    QTest::newRow("single-phase: phase 1 alone, its angle within -180..180")
        << phases << SourcePoint{20.0, {}, Phase::angle(225), {}, {}, Wiring::SinglePhase} << 100.0 << 1.0
        << QStringList{"WIR 1P2W",  "VOLT1:RANG 100", "VOLT1 20",    "PHAS1:VOLT 0",
                       "PHAS1 135", "VOLT1? = 20",    "PHAS1? = 135"};
    // The voltage angles go out although the point sets no voltage, since the current's angle is
    // measured against them. Voltage was not set, so it is not read back either.
    QTest::newRow("no wiring: every phase")
        << phases << SourcePoint{{}, {}, Phase::angle(-30), {}, {}} << 1.0 << 1.0
        << QStringList{"PHAS1:VOLT 0", "PHAS2:VOLT -120", "PHAS3:VOLT 120", "PHAS1 30",   "PHAS2 30",
                       "PHAS3 30",     "PHAS1? = 30",     "PHAS2? = 30",    "PHAS3? = 30"};

    // Each phase selected before its settings and its readbacks; sequence ACB puts B's voltage
    // 120° ahead, which within 0..360 and lagging angles is 240.
    QTest::newRow("selected phases") << QString::fromLatin1(kSelected)
                                     << SourcePoint{50.0, 20.0, Phase::angle(-60), 60.0, {}} << 100.0 << 5.0
                                     << QStringList{"INST:NSEL 1",   "VOLT 50",       "CURR 1",        "PHAS 0",
                                                    "PHAS:CURR 300", "INST:NSEL 2",   "VOLT 50",       "CURR 1",
                                                    "PHAS 240",      "PHAS:CURR 300", "INST:NSEL 3",   "VOLT 50",
                                                    "CURR 1",        "PHAS 120",      "PHAS:CURR 300", "FREQ 60",
                                                    "INST:NSEL 1",   "VOLT? = 50",    "INST:NSEL 2",   "VOLT? = 50",
                                                    "INST:NSEL 3",   "VOLT? = 50",    "FREQ? = 60"};
    // Phase 1 is selected again before its readback although it is still selected. Without an
    // angle in the point no voltage angle is sent.
    QTest::newRow("selected, single-phase")
        << QString::fromLatin1(kSelected) << SourcePoint{100.0, {}, {}, {}, {}, Wiring::SinglePhase} << 230.0 << 5.0
        << QStringList{"INST:NSEL 1", "VOLT 230", "INST:NSEL 1", "VOLT? = 230"};

    // Fixed decimals: the readback is to give what went out, not what was asked.
    QTest::newRow("fixed decimals, one range for every phase")
        << QString::fromLatin1(kAscii) << SourcePoint{50.0, 70.0, {}, {}, {}, Wiring::FourWire} << 57.7 << 1.234567
        << QStringList{"UR=57.7",  "U1=28.85", "U2=28.85",    "U3=28.85",    "I1=0.864",
                       "I2=0.864", "I3=0.864", "I1? = 0.864", "I2? = 0.864", "I3? = 0.864"};
}

void TestProfile::commands()
{
    QFETCH(QString, profile);
    QFETCH(SourcePoint, point);
    QFETCH(double, volts);
    QFETCH(double, amps);
    QFETCH(QStringList, expected);

    QList<Command> sent;
    QString why;
    QVERIFY2(pointCommands(profileOf(profile), point, {volts, amps}, &sent, &why), qPrintable(why));
    QCOMPARE(lines(sent), expected);
    // lines() leaves the step out, so it is checked here for the voltage settings. The kind is
    // tested first because readbacks such as "VOLT1?" start with the same letters but belong to
    // another step.
    for (const Command& c : sent)
        if (c.kind == Command::Kind::Setting && c.text.startsWith("VOLT"))
            QCOMPARE(c.step, c.text.contains("RANG") ? Step::VoltageRange : Step::Voltage);
}

// A session: the init sequence and the identity; its end: the teardown; the output with its
// state asked where the profile can.
void TestProfile::sessionCommands()
{
    SourceProfile p = profileOf("confirm = opc\ninit = *RST; SYST:REM\nteardown = SYST:LOC\nidentity query = ID?\n"
                                "output on = OUTP ON\noutput off = OUTP OFF\noutput state = OUTP?\n");
    // The identity is asked after the init sequence, so a source that needs its remote command
    // first has already had it.
    QCOMPARE(lines(beginCommands(p)), (QStringList{"*RST", "SYST:REM", "ID? = identity"}));
    QCOMPARE(beginCommands(p).first().step, Step::Init);
    QCOMPARE(lines(endCommands(p)), QStringList{"SYST:LOC"});
    QList<Command> output;
    QString why;
    QVERIFY(outputCommands(p, true, &output, &why));
    // The state query comes after the switching command and expects the state just asked for.
    QCOMPARE(lines(output), (QStringList{"OUTP ON", "OUTP? = on"}));
    QCOMPARE(output.first().step, Step::OutputOn);
    QVERIFY(outputCommands(p, false, &output, &why));
    QCOMPARE(lines(output), (QStringList{"OUTP OFF", "OUTP? = off"}));

    // Emptying the template leaves a profile that cannot switch the output on.
    p.outputOn.clear();
    // The list is filled beforehand to show that a refusal neither clears nor extends it.
    output = {Command{"untouched"}};
    QVERIFY(!outputCommands(p, true, &output, &why));
    QCOMPARE(why, QString("标准源配置文件没有开输出命令"));
    QCOMPARE(lines(output), QStringList{"untouched"});
}

// The power factor form, a fixed full scale, and what a profile cannot give.
void TestProfile::virtualSourceProfile()
{
    SourceProfile p;
    QString why;
    QVERIFY2(loadProfile(QString::fromLatin1(rx::sim::kVirtualSourceProfile), &p, &why), qPrintable(why));
    QCOMPARE(p.confirm.by, Confirmation::By::Opc);
    QList<Command> sent;
    // The ranges go before the values that depend on them. 50 % of the 5 A range is 2.5, and 0xA5
    // is written as A5.
    QVERIFY2(pointCommands(p, {100.0, 50.0, Phase::angle(45), 50.0, std::uint8_t(0xA5)}, {220, 5}, &sent, &why),
             qPrintable(why));
    QCOMPARE(lines(sent), (QStringList{"SOUR:VOLT:RANG 220", "SOUR:VOLT 220", "SOUR:CURR:RANG 5", "SOUR:CURR 2.5",
                                       "SOUR:PHAS 45", "SOUR:FREQ 50", "SOUR:DIG A5"}));

    // The parse replaces p as a whole: none of the virtual source's range commands turn up in the
    // lists below.
    QVERIFY(parseProfile("confirm = opc\nvoltage = V {value}\nvoltage full = 100\npower factor = PF {value},{sense}\n",
                         &p, &why));
    // Full scale is fixed at 100, so 50 % is 50 V although the range passed in is 220. A leading
    // power factor fills {sense} with C.
    QVERIFY(pointCommands(p, {50.0, {}, Phase::powerFactor(0.8, false), {}, {}}, {220, 5}, &sent, &why));
    QCOMPARE(lines(sent), (QStringList{"V 50", "PF 0.8,C"}));
    // At an angle of 0 the current neither leads nor lags; the sense is then written as L.
    QVERIFY(pointCommands(p, {{}, {}, Phase::angle(0), {}, {}}, {1, 1}, &sent, &why));
    QCOMPARE(lines(sent), (QStringList{"PF 1,L"}));

    sent = {Command{"untouched"}};
    // The cosine of 180° is -1, and the point is refused rather than sent as a negative power
    // factor.
    QVERIFY(!pointCommands(p, {{}, {}, Phase::angle(180), {}, {}}, {1, 1}, &sent, &why));
    QCOMPARE(why, QString("功率因数命令给不出 180° 的相角"));
    // The voltage alone could be sent, but a point is made whole or not at all, so no voltage
    // command reaches the list.
    QVERIFY(!pointCommands(p, {100.0, 50.0, {}, {}, {}}, {1, 1}, &sent, &why));
    QCOMPARE(why, QString("标准源配置文件没有电流命令"));
    QCOMPARE(lines(sent), QStringList{"untouched"});
    // A profile with wiring commands that has none for the point's wiring.
    const SourceProfile phases = profileOf(QString::fromLatin1(kPhases));
    // Unlike kFull, this profile has wiring commands, so a wiring it cannot set is refused instead
    // of passed over.
    QVERIFY(!pointCommands(phases, {100.0, {}, {}, {}, {}, Wiring::ThreeWire}, {1, 1}, &sent, &why));
    QCOMPARE(why, QString("标准源配置文件没有三相三线接线命令"));

    // Of this message the start is compared, up to the path; what follows it is left open.
    QVERIFY(!loadProfile(QStringLiteral("/nonexistent/x.profile"), &p, &why));
    QVERIFY2(why.startsWith(QString("无法读取标准源配置文件 /nonexistent/x.profile")), qPrintable(why));
}

void TestProfile::answers_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason"); // empty: the answer stands

    // Builds the query as pointCommands would, with the value that was sent as the expected one.
    // The last field belongs to output states and means nothing here.
    const auto readback = [](const char* text, double expected) {
        return Command{text, Step::Readback, Command::Kind::Readback, expected, false};
    };
    QTest::newRow("readback as set") << readback("VOLT1?", 230) << "230"
                                     << "";
    // The tolerance is 1e-4 of 230.04, about 0.023, and the difference of 0.04 is larger. The
    // answer stands because it shows one decimal and cannot tell values so close apart.
    QTest::newRow("within its last digit") << readback("VOLT1?", 230.04) << "230.0"
                                           << "";
    // The answer is 230.02, off by 0.02 and so inside the 0.023 allowed.
    QTest::newRow("within the tolerance") << readback("VOLT1?", 230) << "+2.300200E+02"
                                          << "";
    // Now 230.03, off by 0.03. The exponent has to be counted when the last digit is weighed: it
    // stands for 0.0001 here and excuses nothing.
    QTest::newRow("beyond the tolerance") << readback("VOLT1?", 230) << "+2.300300E+02"
                                          << "标准源回读「VOLT1?」得 +2.300300E+02，设定的是 230";
    // The 1 in "U1" belongs to the name and must not be taken for the value.
    QTest::newRow("the number after its name") << readback("U1?", 230) << "U1=229.99"
                                               << "";
    // Off by 0.10 where 0.023 is allowed. The message quotes the number found, not the whole
    // answer.
    QTest::newRow("the number after its name, off") << readback("U1?", 230) << "U1=229.90"
                                                    << "标准源回读「U1?」得 229.90，设定的是 230";
    // The minus sign belongs to the number and has to survive the skipping of the name.
    QTest::newRow("a negative angle") << readback("PH2?", -120) << "PH2=-120.0"
                                      << "";
    QTest::newRow("not a number") << readback("VOLT1?", 230) << "OVERLOAD"
                                  << "标准源对「VOLT1?」的回答「OVERLOAD」不是数值";

    const auto state = [](bool on) { return Command{"OUTP?", Step::Readback, Command::Kind::OutputState, 0, on}; };
    QTest::newRow("on as asked") << state(true) << "1"
                                 << "";
    QTest::newRow("off as asked") << state(false) << "0"
                                  << "";
    QTest::newRow("off when asked on") << state(true) << "0"
                                       << "标准源的输出应为开，「OUTP?」的回答却是「0」";
    // Blanks around the digit do not matter to the judgement, but the message quotes the answer
    // just as it came.
    QTest::newRow("on when asked off") << state(false) << " 1 "
                                       << "标准源的输出应为关，「OUTP?」的回答却是「 1 」";

    // The command carries no pattern; what the identity should look like comes from the profile.
    const Command identity{"*IDN?", Step::Identity, Command::Kind::Identity, 0, false};
    QTest::newRow("identity, in any case") << identity << "RX-M Bench,Virtual Standard Source,0,1.0"
                                           << "";
    // The pattern wants "standard" in the model name, so this one fails, whereas the row before
    // passes although its capitals differ.
    QTest::newRow("another model") << identity << "RX-M Bench,Virtual AC source,0,1.0"
                                   << "标准源的身份「RX-M Bench,Virtual AC source,0,1.0」不是配置文件 identity "
                                      "所说的「*,virtual standard ?ource,*」";
}

// Each answer judged by a profile with a tolerance of 1e-4 and an identity pattern.
void TestProfile::answers()
{
    QFETCH(Command, command);
    QFETCH(QString, answer);
    QFETCH(QString, reason);

    SourceProfile p = profileOf("confirm = opc\nvoltage = V {value}\nidentity = *,virtual standard ?ource,*\n");
    QString why;
    // An empty reason column means the answer has to be accepted, and why then has to stay empty
    // as well.
    QCOMPARE(checkAnswer(p, command, answer, &why), reason.isEmpty());
    QCOMPARE(why, reason);
}

// The error query's answers, by the default format and by one of the profile's own; the
// identity's wildcards.
void TestProfile::errorCodes()
{
    SourceProfile scpi = profileOf("confirm = opc\nvoltage = V {value}\n");
    QCOMPARE(errorCode(scpi, "-222,\"Data out of range\""), std::optional<int>(-222));
    // A source without an error answers with a code of 0, which is a value and not the same as no
    // code found.
    QCOMPARE(errorCode(scpi, "+0,\"No error\""), std::optional<int>(0));
    QCOMPARE(errorCode(scpi, "1"), std::nullopt); // a late *OPC? answer is none
    SourceProfile ascii =
        profileOf("confirm = reply OK\nerror query = ERR?\nerror format = ^E(\\d+)\nvoltage = V {value}\n");
    QCOMPARE(errorCode(ascii, "E12 out of range"), std::optional<int>(12));
    QCOMPARE(errorCode(ascii, "E00 no error"), std::optional<int>(0));
    // The profile's own format replaces the default one, so an answer in the SCPI form no longer
    // gives a code.
    QCOMPARE(errorCode(ascii, "12,\"out of range\""), std::nullopt);

    QVERIFY(identityMatches("ID=*", "ID=RX-M Bench VS-ASCII 1.0"));
    QVERIFY(identityMatches("*S/N ??", "Calibrator S/N 12"));
    // Each question mark takes exactly one character and the pattern has to cover the whole
    // identity, so a third digit is one too many.
    QVERIFY(!identityMatches("*S/N ??", "Calibrator S/N 123"));
    QVERIFY(identityMatches("a.b(c)", "A.B(C)"));
    // The dot stands for itself; read as a regular expression it would have matched the x.
    QVERIFY(!identityMatches("a.b", "axb"));
}

void TestProfile::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // as described, or empty for a refusal

    // Without a port the address gets 5025.
    QTest::newRow("tcp") << "tcp:192.0.2.7"
                         << "192.0.2.7:5025";
    QTest::newRow("tcp with port") << "tcp:localhost:5100"
                                   << "localhost:5100";
    // Text without the tcp: prefix is taken as a serial device, at 9600 baud when no speed is
    // given.
    QTest::newRow("serial") << "/dev/ttyUSB1"
                            << "/dev/ttyUSB1@9600";
    QTest::newRow("serial with speed") << "/dev/ttyUSB1@19200"
                                       << "/dev/ttyUSB1@19200";
    QTest::newRow("tcp without host") << "tcp:"
                                      << "";
    // A port has to fit in 16 bits, so 65535 is the highest.
    QTest::newRow("tcp bad port") << "tcp:host:70000"
                                  << "";
    QTest::newRow("serial bad speed") << "/dev/x@fast"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestProfile::address()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    SourceAddress a;
    QString why;
    const bool ok = parseSourceAddress(text, &a, &why);
    // A refused address is compared as an empty string, so a is not described when parsing has
    // failed.
    QCOMPARE(ok ? describe(a) : QString(), expected);
    // A refusal has to give a reason, and a success must leave none behind.
    QCOMPARE(why.isEmpty(), ok);
}

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc output
// is included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
