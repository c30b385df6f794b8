// The command line of rxsim: module declarations with faults, and the options around them.
#include <QTest>
#include <cmath>

#include "sim/options.h"
#include "sim/switchinputs.h"
#include "sim/virtualline.h"

using namespace rx::sim;

namespace {

// "ADDR MODEL" and the faults that are set, or "error".
QString describe(const ModuleSpec& s)
{
    // Address and model stand in the text even when no fault is set, so a plain module reads "1
    // W247".
    QStringList parts{QString::number(s.address), QString::fromLatin1(s.model)};
    const Faults& f = s.faults;
    if (f.silent)
        parts << QStringLiteral("silent");
    // A count of 0 means the fault is not set and leaves no word. A default filled in by the
    // parser does show: "4:W947:late" reads "4 W947 late=1000".
    if (f.lateMs)
        parts << QStringLiteral("late=%1").arg(f.lateMs);
    if (f.truncate)
        parts << QStringLiteral("truncate=%1").arg(f.truncate);
    if (f.extra)
        parts << QStringLiteral("extra=%1").arg(f.extra);
    if (f.badCrc)
        parts << QStringLiteral("badcrc");
    return parts.join(QLatin1Char(' '));
}

// The words come in the fixed order below, whatever the order of the arguments: "--pty --inputs
// 8=ff --demo" reads "pty demo inputs 8=ff". Options at their defaults leave no word, so an
// expected text also checks that nothing else was set.
QString describe(const SimOptions& o)
{
    // An empty device path stands for a pseudo-terminal; --pty leaves the path empty.
    QStringList parts{o.device.isEmpty() ? QStringLiteral("pty") : o.device};
    if (o.baud)
        parts << QStringLiteral("baud=%1").arg(o.baud);
    // Pacing is on unless refused, so this one is named when it is false.
    if (!o.pacing)
        parts << QStringLiteral("unpaced");
    if (o.demo)
        parts << QStringLiteral("demo");
    if (o.verbose)
        parts << QStringLiteral("verbose");
    // Two hex digits in lower case with a leading zero: "9=3" reads "9=03" and "8=A5" reads
    // "8=a5".
    for (const InputsOption& s : o.inputs)
        parts << QStringLiteral("inputs %1=%2").arg(s.address).arg(s.inputs, 2, 16, QLatin1Char('0'));
    // The channel's name is shown as typed, "ub" for "3:ub=+0.3", because it is matched to a real
    // channel only in addModules. The percentage is a number by now and has lost its plus sign.
    for (const GainOption& g : o.gains)
        parts << QStringLiteral("gain %1:%2=%3").arg(g.address).arg(g.channel).arg(g.percent);
    if (o.source)
        parts << QStringLiteral("source");
    // Port 0 is a valid request, so a negative number has to mean that no port was given.
    if (o.sourcePort >= 0)
        parts << QStringLiteral("port %1").arg(o.sourcePort);
    // The default dialect is left out, so asking for virtual-source by name gives the same text as
    // not asking.
    if (o.dialect != SourceDialect::Virtual)
        parts << dialectName(o.dialect);
    if (o.panel)
        parts << QStringLiteral("panel");
    for (const ModuleSpec& s : o.modules)
        parts << QLatin1Char('[') + describe(s) + QLatin1Char(']');
    return parts.join(QLatin1Char(' '));
}

// The description of what 'parse' makes of 'input', or "error"; a failure must give a reason
// and a success none.
template <class T, class Input, class Parse> QString parsed(const Input& input, Parse parse)
{
    T value;
    QString why;
    const bool ok = parse(input, &value, &why);
    // The two are equal when the parser breaks its promise: success must leave 'why' empty and
    // failure must fill it. The "reason: " text matches no expected value, so a refusal without a
    // reason fails even in a row that expects "error".
    if (ok != why.isEmpty())
        return QStringLiteral("reason: ") + why;
    return ok ? describe(value) : QStringLiteral("error");
}

} // namespace

// Qt Test calls moduleSpec and arguments once per row of the table built by the _data slot of the
// same name. The other slots run once and go on from the parsed options to a filled VirtualLine.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void moduleSpec_data();
    void moduleSpec();
    void arguments_data();
    void arguments();
    void demoLineWithFaults();
    void switchInputs();
    void gains();
};

// Texts of the form ADDRESS:MODEL, then any faults, each after a colon and some with "=value". The
// rows up to "silent" are accepted; from "broadcast address" on they are refused.
void TestOptions::moduleSpec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "1:W247"
                           << "1 W247";
    QTest::newRow("highest address") << "255:D905"
                                     << "255 D905";
    QTest::newRow("late in ms") << "12:W647:late=800"
                                << "12 W647 late=800";
    // The fault's name alone takes a default, here 1000 ms. That differs from "late=" with nothing
    // behind it, which is refused further down.
    QTest::newRow("late by default") << "4:W947:late"
                                     << "4 W947 late=1000";
    QTest::newRow("two faults") << "3:W847:truncate=2:badcrc"
                                << "3 W847 truncate=2 badcrc";
    QTest::newRow("extra by default") << "5:L247:extra"
                                      << "5 L247 extra=1";
    QTest::newRow("silent") << "6:Q657:silent"
                            << "6 Q657 silent";
    // With "highest address" these rows fix the range: 1 to 255 is taken, 0 and 256 are not.
    QTest::newRow("broadcast address") << "0:W247"
                                       << "error";
    QTest::newRow("address too high") << "256:W247"
                                      << "error";
    // Addresses are read as decimal, although the values of --inputs are hex.
    QTest::newRow("hex address") << "0x1:W247"
                                 << "error";
    QTest::newRow("short model") << "1:W24"
                                 << "error";
    QTest::newRow("long model") << "1:W2477"
                                << "error";
    QTest::newRow("no model") << "1"
                              << "error";
    // Four characters long like the real models, so it is refused for being unknown and not for
    // its length.
    QTest::newRow("unknown model") << "1:ZZZZ"
                                   << "error";
    QTest::newRow("model in lower case") << "1:w247"
                                         << "error";
    QTest::newRow("empty late") << "1:W247:late="
                                << "error";
    QTest::newRow("negative count") << "1:W247:truncate=-5"
                                    << "error";
    QTest::newRow("unknown fault") << "1:W247:slow"
                                   << "error";
    // A fault that is either on or off takes no value, not even 1.
    QTest::newRow("silent with a value") << "1:W247:silent=1"
                                         << "error";
}

void TestOptions::moduleSpec()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // T has to be named, as it appears only inside parsed and cannot be deduced. It also picks the
    // describe overload.
    QCOMPARE(parsed<ModuleSpec>(text, parseModuleSpec), expected);
}

// Here the arguments are judged without building a line. Whether an address named by --inputs or
// --gain has a fitting module is left to addModules, so such mistakes pass this table and are
// tried in the slots below.
void TestOptions::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pty") << QStringList{"--pty", "1:W247"} << "pty [1 W247]";
    QTest::newRow("device") << QStringList{"--device", "/dev/ttyX", "--baud", "19200", "2:W647:silent"}
                            << "/dev/ttyX baud=19200 [2 W647 silent]";
    QTest::newRow("all options") << QStringList{"--verbose", "--no-pacing", "--pty", "--demo", "9:W257"}
                                 << "pty unpaced demo verbose [9 W257]";
    // The demo's modules are enough for a line; without them or a module of its own, --pty is
    // refused two rows down.
    QTest::newRow("demo alone") << QStringList{"--pty", "--demo"} << "pty demo";
    QTest::newRow("nothing") << QStringList{} << "error";
    QTest::newRow("no modules") << QStringList{"--pty"} << "error";
    QTest::newRow("pty and device") << QStringList{"--pty", "--device", "/dev/ttyX", "1:W247"} << "error";
    QTest::newRow("device without a path") << QStringList{"1:W247", "--device"} << "error";
    QTest::newRow("speed without a value") << QStringList{"--pty", "1:W247", "--baud"} << "error";
    QTest::newRow("speed not a number") << QStringList{"--pty", "--baud", "fast", "1:W247"} << "error";
    QTest::newRow("unknown option") << QStringList{"--pty", "--fast", "1:W247"} << "error";
    // The models differ, but one address can be given only once.
    QTest::newRow("address twice") << QStringList{"--pty", "1:W247", "1:W647"} << "error";
    QTest::newRow("bad module") << QStringList{"--pty", "1:W247", "x"} << "error";
    // A repeated --inputs adds an entry and does not replace the one before. Address 9 has no
    // module here and the arguments still parse.
    QTest::newRow("inputs") << QStringList{"--pty", "--inputs", "8=A5", "8:D905", "--inputs", "9=3"}
                            << "pty inputs 8=a5 inputs 9=03 [8 D905]";
    QTest::newRow("inputs in lower case")
        << QStringList{"--pty", "--inputs", "8=ff", "--demo"} << "pty demo inputs 8=ff";
    QTest::newRow("inputs without a value") << QStringList{"--pty", "8:D905", "--inputs"} << "error";
    QTest::newRow("inputs without an address") << QStringList{"--pty", "--inputs", "A5", "8:D905"} << "error";
    QTest::newRow("inputs of address 0") << QStringList{"--pty", "--inputs", "0=A5", "8:D905"} << "error";
    QTest::newRow("inputs beyond a byte") << QStringList{"--pty", "--inputs", "8=1A5", "8:D905"} << "error";
    QTest::newRow("inputs not hex") << QStringList{"--pty", "--inputs", "8=G1", "8:D905"} << "error";
    QTest::newRow("inputs empty") << QStringList{"--pty", "--inputs", "8=", "8:D905"} << "error";
    QTest::newRow("inputs with a colon") << QStringList{"--pty", "--inputs", "8:A5", "8:D905"} << "error";
    // Both ways of giving a value are taken, as the next argument or after "=". A leading minus
    // does not make the value look like an option.
    QTest::newRow("gains") << QStringList{"--pty", "--demo", "--gain", "1:U=-0.25", "--gain=3:ub=+0.3"}
                           << "pty demo gain 1:U=-0.25 gain 3:ub=0.3";
    QTest::newRow("gain without a channel") << QStringList{"--pty", "--demo", "--gain", "1:=0.1"} << "error";
    QTest::newRow("gain without a value") << QStringList{"--pty", "--demo", "--gain", "1:U"} << "error";
    QTest::newRow("gain not a number") << QStringList{"--pty", "--demo", "--gain", "1:U=x"} << "error";
    QTest::newRow("gain of address 0") << QStringList{"--pty", "--demo", "--gain", "0:U=1"} << "error";
    // The percentage is limited: 50 is too much, while the 2 used in gains() is accepted.
    QTest::newRow("gain of half") << QStringList{"--pty", "--demo", "--gain", "1:U=50"} << "error";
    QTest::newRow("source, panel") << QStringList{"--pty", "--demo", "--source", "--panel"} << "pty demo source panel";
    // Naming a port turns the source on without --source. Port 0 is accepted, and 65536 in the
    // next row is one above the highest port number.
    QTest::newRow("source on a port") << QStringList{"--pty", "--demo", "--source-port", "0"}
                                      << "pty demo source port 0";
    QTest::newRow("source on no port") << QStringList{"--pty", "--demo", "--source-port", "65536"} << "error";
    // A dialect also turns the source on by itself.
    QTest::newRow("a dialect brings the source")
        << QStringList{"--pty", "--demo", "--dialect", "ascii-source"} << "pty demo source ascii-source";
    QTest::newRow("the source's own dialect")
        << QStringList{"--pty", "--demo", "--source", "--dialect=virtual-source"} << "pty demo source";
    QTest::newRow("an unknown dialect") << QStringList{"--pty", "--demo", "--dialect", "scpi"} << "error";
}

void TestOptions::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);

    QCOMPARE(parsed<SimOptions>(args, parseSimArguments), expected);
}

// A module given at a demo address only sets the faults of the demo module there.
void TestOptions::demoLineWithFaults()
{
    SimOptions options;
    QString why;
    // Address 1 already belongs to a demo W247, so that argument adds only its fault. Address 9
    // lies beyond the demo's eight modules and gets a new one, which makes nine in all.
    QVERIFY(parseSimArguments({"--pty", "--demo", "1:W247:late=700", "9:W257"}, &options, &why));
    VirtualLine line;
    QVERIFY2(addModules(line, options, &why), qPrintable(why));
    QCOMPARE(line.modules().size(), std::size_t(9));
    QCOMPARE(line.module(1)->model(), QByteArray("W247"));
    QCOMPARE(line.module(1)->faults.lateMs, 700);
    // The fault stays with the module it was given for.
    QVERIFY(!line.module(2)->faults.any());
    QCOMPARE(line.module(9)->model(), QByteArray("W257"));

    // The demo has a W647 at address 2. Another model there parses, but addModules refuses it and
    // names the demo's model in the reason.
    QVERIFY(parseSimArguments({"--pty", "--demo", "2:W247"}, &options, &why));
    VirtualLine other;
    QVERIFY(!addModules(other, options, &why));
    QVERIFY(why.contains(QLatin1String("W647")));
}

// --inputs sets the inputs of a switch-input module, of the demo line or given on its own,
// and nothing else.
void TestOptions::switchInputs()
{
    SimOptions options;
    QString why;
    // Address 8 is in the demo line; address 20 is added by the last argument. The option for 20
    // stands before its module, so the order of the two does not matter.
    QVERIFY(parseSimArguments({"--pty", "--demo", "--inputs", "8=5A", "--inputs", "20=81", "20:D905"}, &options, &why));
    VirtualLine line;
    QVERIFY2(addModules(line, options, &why), qPrintable(why));
    QCOMPARE(line.module(8)->behaviourAs<SwitchInputs>()->inputs(), std::uint8_t(0x5A));
    QCOMPARE(line.module(20)->behaviourAs<SwitchInputs>()->inputs(), std::uint8_t(0x81));

    // Address 5 holds a demo module without switch inputs, and address 9 holds none. Both parse
    // and are refused by addModules.
    for (const QStringList& args :
         {QStringList{"--pty", "--demo", "--inputs", "5=A5"}, QStringList{"--pty", "--demo", "--inputs", "9=A5"}}) {
        QVERIFY(parseSimArguments(args, &options, &why));
        VirtualLine other;
        QVERIFY(!addModules(other, options, &why));
        // The first character of "5=A5" is the address, which the reason has to name.
        QVERIFY2(why.contains(args.last().left(1)), qPrintable(why));
    }
}

// --gain sets the gain error of a module's channel, by the channel's name in any case, and
// refuses a channel the module does not have.
void TestOptions::gains()
{
    SimOptions options;
    QString why;
    // The names are typed in mixed case on purpose: "u" has to find U and "IB" has to find Ib.
    QVERIFY(parseSimArguments({"--pty", "--demo", "--gain", "5:u=0.4", "--gain", "3:Ic=-1", "--gain", "6:IB=0.05",
                               "10:W647", "--gain", "10:Uc=2"},
                              &options, &why));
    VirtualLine line;
    QVERIFY2(addModules(line, options, &why), qPrintable(why));
    // Looks the channel up by the module's own spelling. A missing one gives -99, which is none of
    // the expected values, so it fails the comparison.
    const auto gain = [&](int address, const QString& name) {
        for (const NamedChannel& c : channelsOf(*line.module(std::uint8_t(address))))
            if (c.name == name)
                return gainErrorPercent(*c.channel);
        return -99.0;
    };
    // The error is kept as a factor, 1.005 for 0.5 %, and turning it back into percent can leave a
    // rounding remainder.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    QVERIFY(near(gain(5, "U"), 0.4));
    QVERIFY(near(gain(3, "Ic"), -1.0));
    QVERIFY(near(gain(6, "Ib"), 0.05));
    QVERIFY(near(gain(10, "Uc"), 2.0));
    // The demo's, left alone.
    QVERIFY(near(gain(3, "Ub"), 0.3));
    // Only address 5's U was changed; the U of address 1 keeps the demo's error.
    QVERIFY(near(gain(1, "U"), -0.2));
    QVERIFY(near(gain(1, "I"), 0.0));

    // Three ways for --gain to miss: a channel the module lacks, a module without channels, and an
    // address without a module.
    const struct {
        QStringList args;
        QString reason;
    } refused[] = {
        {{"--pty", "--demo", "--gain", "1:Ub=1"}, "--gain: the W247 at address 1 has the channels U, I, not Ub"},
        {{"--pty", "--demo", "--gain", "7:U=1"}, "--gain: the N247 at address 7 has no measuring channel"},
        {{"--pty", "--demo", "--gain", "9:U=1"}, "--gain: no module at address 9"},
    };
    for (const auto& r : refused) {
        // The same options object goes through each parse, which has to drop the gains of the row
        // before. A leftover "1:Ub" would be refused again in the second row.
        QVERIFY(parseSimArguments(r.args, &options, &why));
        VirtualLine other;
        QVERIFY(!addModules(other, options, &why));
        QCOMPARE(why, r.reason);
    }
}

// No widget is made here, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_sim_options.moc"
