// A standard source's profile: what it accepts, what it refuses and where, and the commands it
// makes of a point.
#include <QTest>

#include "sim/demo.h"
#include "source/profile.h"
#include "source/setting.h"

using namespace rx::source;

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

// Returns a freshly parsed copy on each call, so no test can change another's profile. A parse
// failure here ends the whole test program through qFatal, since the tests that use this profile
// mean nothing without it.
SourceProfile full()
{
    SourceProfile p;
    QString why;
    if (!parseProfile(QString::fromLatin1(kFull), &p, &why))
        qFatal("%s", qPrintable(why));
    return p;
}

} // namespace

// Qt Test calls the private slots in the order declared. A slot whose name ends in _data runs
// before its namesake and fills the table, and the namesake then runs once per row. The two names
// must therefore stay in step, and column names and types must match the QFETCH lines.
class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void accepted();
    void refused_data();
    void refused();
    void commands_data();
    void commands();
    void virtualSourceProfile();
    void address_data();
    void address();
};

void TestProfile::accepted()
{
    const SourceProfile p = full();
    QCOMPARE(p.name, QString("Calibrator"));
    QVERIFY(p.confirm.opc);
    // kFull gives no timeout, terminator or voltage full, so this line and the next two pin the
    // defaults: 3000 ms, a line feed, and the range itself times 1.
    QCOMPARE(p.timeoutMs, 3000);
    QCOMPARE(p.terminator, QString("\n"));
    QCOMPARE(p.voltageFull, (FullScale{true, 1.0}));
    // Also shows that the trailing # remark is cut off before the factor is read.
    QCOMPARE(p.currentFull, (FullScale{true, 0.5}));
    QCOMPARE(p.current, QString("CURR {value}"));
    QVERIFY(p.currentRange.isEmpty());

    SourceProfile q;
    QString why;
    // CRLF line ends, a key without spaces around its equals sign and a key of two words must all
    // parse. A carriage return left on a value would break the comparisons below.
    QVERIFY2(parseProfile("confirm = settle 250\r\nterminator = CRLF\r\ntimeout=800\r\n"
                          "voltage full = 100\r\npower factor = PF {value},{sense}\r\n",
                          &q, &why),
             qPrintable(why));
    QCOMPARE(q.confirm, (Confirmation{false, 250}));
    QCOMPARE(q.terminator, QString("\r\n"));
    QCOMPARE(q.timeoutMs, 800);
    // False marks a fixed full scale: 100 is then the value itself, not a factor on the range.
    QCOMPARE(q.voltageFull, (FullScale{false, 100}));
}

// Each row pairs a text with the exact message it must give. Lines count from 1, with comment
// lines and blank lines included.
void TestProfile::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    const QString ok = QStringLiteral("confirm = opc\nvoltage = VOLT {value}\n");
    QTest::newRow("no equals sign") << ok + "output on OUTP ON\n"
                                    << "第 3 行「output on OUTP ON」：应为「项目 = 值」";
    QTest::newRow("unknown key") << "# x\nconfirm = opc\nvoltag = VOLT {value}\n"
                                 << "第 3 行「voltag = VOLT {value}」：不认识的项目「voltag」";
    QTest::newRow("key twice") << ok + "\nvoltage = V {value}\n"
                               << "第 4 行「voltage = V {value}」：「voltage」已在第 2 行给出";
    // The message quotes the line without its trailing spaces.
    QTest::newRow("no value") << ok + "current =  \n"
                              << "第 3 行「current =」：「current」没有值";
    QTest::newRow("template without {value}") << ok + "current = CURR 5\n"
                                              << "第 3 行「current = CURR 5」：命令里没有 {value}";
    QTest::newRow("unknown placeholder") << ok + "current = CURR {val}\n"
                                         << "第 3 行「current = CURR {val}」：只认得 {value} 和 {sense}";
    QTest::newRow("sense off the power factor")
        << ok + "phase = PHAS {value}{sense}\n"
        << "第 3 行「phase = PHAS {value}{sense}」：{sense} 只用于 power factor";
    QTest::newRow("output with a value") << ok + "output on = OUTP {value}\n"
                                         << "第 3 行「output on = OUTP {value}」：这条命令不带 {value}";
    QTest::newRow("bad confirm") << "confirm = wait\nvoltage = V {value}\n"
                                 << "第 1 行「confirm = wait」：confirm 取 opc 或「settle 毫秒数」";
    QTest::newRow("settle without time") << "confirm = settle\nvoltage = V {value}\n"
                                         << "第 1 行「confirm = settle」：confirm 取 opc 或「settle 毫秒数」";
    QTest::newRow("timeout zero") << ok + "timeout = 0\n"
                                  << "第 3 行「timeout = 0」：timeout 取 1 到 60000 的毫秒数";
    QTest::newRow("bad terminator") << ok + "terminator = NL\n"
                                    << "第 3 行「terminator = NL」：terminator 取 LF、CRLF 或 CR";
    QTest::newRow("full not a number") << ok + "voltage full = range * x\n"
                                       << "第 3 行「voltage full = range * x」：满量程取 range、range * 系数或一个正数";
    QTest::newRow("full negative") << ok + "voltage full = -100\n"
                                   << "第 3 行「voltage full = -100」：满量程取 range、range * 系数或一个正数";
    // Each line is valid alone. The conflict shows only between the two, so the message names both
    // lines and quotes neither.
    QTest::newRow("phase and power factor") << ok + "phase = P {value}\npower factor = PF {value}\n"
                                            << "第 3 行与第 4 行：phase 与 power factor 只能给一个";
    // Something absent has no line to point at, so this message and the next two carry no number.
    QTest::newRow("no confirm") << "voltage = VOLT {value}\n"
                                << "没有 confirm 项（opc 或「settle 毫秒数」）";
    QTest::newRow("no command") << "confirm = opc\nname = x\n"
                                << "没有任何命令";
    // An empty text lacks both a confirm item and a command. The missing confirm is the one
    // reported.
    QTest::newRow("empty") << ""
                           << "没有 confirm 项（opc 或「settle 毫秒数」）";
}

void TestProfile::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    SourceProfile p;
    // A marker to prove that a failed parse leaves the caller's profile as it was.
    p.name = QStringLiteral("untouched");
    QString why;
    QVERIFY(!parseProfile(text, &p, &why));
    QCOMPARE(why, reason);
    QCOMPARE(p.name, QString("untouched"));
}

// The point's members are voltage percent, current percent, phase, frequency and switch inputs. An
// empty member means "leave alone" and yields no command. The volts and amps columns are the
// ranges that the percentages refer to.
void TestProfile::commands_data()
{
    QTest::addColumn<SourcePoint>("point");
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("amps");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("voltage 100 % of 220 V")
        << SourcePoint{100.0, {}, {}, {}, {}} << 220.0 << 5.0 << QStringList{"VOLT:RANG 220", "VOLT 220"};
    // 50 % of 57.7 V is 28.85 V. The current full scale is half the range, so 20 % of 1 A goes out
    // as 0.2 * 0.5 = 0.1. A lagging power factor of 0.5 is acos 0.5 = +60 degrees, and the leading
    // one in the next row is -60.
    QTest::newRow("a full point") << SourcePoint{50.0, 20.0, Phase::powerFactor(0.5, true), 50.0, {}} << 57.7 << 1.0
                                  << QStringList{"VOLT:RANG 57.7", "VOLT 28.85", "CURR 0.1", "PHAS 60", "FREQ 50"};
    QTest::newRow("leading power factor")
        << SourcePoint{{}, {}, Phase::powerFactor(0.5, false), {}, {}} << 1.0 << 1.0 << QStringList{"PHAS -60"};
    // Zero is a value to set, unlike an empty member, so its commands must still go out.
    QTest::newRow("zero") << SourcePoint{0.0, 0.0, Phase::angle(0), {}, {}} << 100.0 << 5.0
                          << QStringList{"VOLT:RANG 100", "VOLT 0", "CURR 0", "PHAS 0"};
    // 0.7 * 1.234567 * 0.5 = 0.43209845, which is sent rounded to seven significant digits.
    QTest::newRow("seven digits") << SourcePoint{{}, 70.0, {}, {}, {}} << 1.0 << 1.234567
                                  << QStringList{"CURR 0.4320985"};
    // The byte goes out as two hexadecimal digits without a prefix.
    QTest::newRow("switch inputs") << SourcePoint{{}, {}, {}, {}, std::uint8_t(0x5A)} << 1.0 << 1.0
                                   << QStringList{"DIG 5A"};
    QTest::newRow("nothing") << SourcePoint{} << 1.0 << 1.0 << QStringList{};
}

void TestProfile::commands()
{
    QFETCH(SourcePoint, point);
    QFETCH(double, volts);
    QFETCH(double, amps);
    QFETCH(QStringList, expected);

    QStringList sent;
    QString why;
    QVERIFY2(pointCommands(full(), point, {volts, amps}, &sent, &why), qPrintable(why));
    QCOMPARE(sent, expected);
}

// The power factor form, a fixed full scale, and what a profile cannot give.
void TestProfile::virtualSourceProfile()
{
    SourceProfile p;
    QString why;
    QVERIFY2(loadProfile(QString::fromLatin1(rx::sim::kVirtualSourceProfile), &p, &why), qPrintable(why));
    QVERIFY(p.confirm.opc);
    QStringList sent;
    // This profile has range commands for both quantities, and each must come before the value it
    // belongs to.
    QVERIFY2(pointCommands(p, {100.0, 50.0, Phase::angle(45), 50.0, std::uint8_t(0xA5)}, {220, 5}, &sent, &why),
             qPrintable(why));
    QCOMPARE(sent, (QStringList{"SOUR:VOLT:RANG 220", "SOUR:VOLT 220", "SOUR:CURR:RANG 5", "SOUR:CURR 2.5",
                                "SOUR:PHAS 45", "SOUR:FREQ 50", "SOUR:DIG A5"}));

    // Parsing into the same p replaces the whole profile: no range command from the earlier one
    // may survive in the results below.
    QVERIFY(parseProfile("confirm = opc\nvoltage = V {value}\nvoltage full = 100\npower factor = PF {value},{sense}\n",
                         &p, &why));
    // With the full scale fixed at 100, 50 % is 50 V whatever the 220 V range says. {sense}
    // becomes C for leading and L for lagging.
    QVERIFY(pointCommands(p, {50.0, {}, Phase::powerFactor(0.8, false), {}, {}}, {220, 5}, &sent, &why));
    QCOMPARE(sent, (QStringList{"V 50", "PF 0.8,C"}));
    // An angle is turned into its cosine for this form: 0 degrees gives 1, with L as the sense.
    QVERIFY(pointCommands(p, {{}, {}, Phase::angle(0), {}, {}}, {1, 1}, &sent, &why));
    QCOMPARE(sent, (QStringList{"PF 1,L"}));

    sent = QStringList{"untouched"};
    QVERIFY(!pointCommands(p, {{}, {}, Phase::angle(180), {}, {}}, {1, 1}, &sent, &why));
    QCOMPARE(why, QString("功率因数命令给不出 180° 的相角"));
    // The voltage command alone could be made, but the missing current command refuses the whole
    // point. The list must keep its marker, so a caller never gets half a point.
    QVERIFY(!pointCommands(p, {100.0, 50.0, {}, {}, {}}, {1, 1}, &sent, &why));
    QCOMPARE(why, QString("标准源配置文件没有电流命令"));
    QCOMPARE(sent, QStringList{"untouched"});
    QString command;
    QVERIFY(!outputCommand(p, true, &command, &why));
    QCOMPARE(why, QString("标准源配置文件没有开输出命令"));

    QVERIFY(!loadProfile(QStringLiteral("/nonexistent/x.profile"), &p, &why));
    QVERIFY2(why.startsWith(QString("无法读取标准源配置文件 /nonexistent/x.profile")), qPrintable(why));
}

// Rows without a port or speed pin the defaults, 5025 for TCP and 9600 for a serial line.
void TestProfile::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // as described, or empty for a refusal

    QTest::newRow("tcp") << "tcp:192.0.2.7"
                         << "192.0.2.7:5025";
    QTest::newRow("tcp with port") << "tcp:localhost:5100"
                                   << "localhost:5100";
    QTest::newRow("serial") << "/dev/ttyUSB1"
                            << "/dev/ttyUSB1@9600";
    QTest::newRow("serial with speed") << "/dev/ttyUSB1@19200"
                                       << "/dev/ttyUSB1@19200";
    QTest::newRow("tcp without host") << "tcp:"
                                      << "";
    // A port has 16 bits, so 70000 is past the highest, 65535.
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
    // A refusal is mapped to an empty string to match the table, and describe() is not called on
    // an address that failed to parse.
    QCOMPARE(ok ? describe(a) : QString(), expected);
    // The reason must be filled in exactly when parsing fails.
    QCOMPARE(why.isEmpty(), ok);
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
