// The standard source client against the virtual standard source: over a real
// pseudo-terminal opened as a serial port, and over TCP on the loopback.
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "sim/demo.h"
#include "sim/power.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"
#include "source/scpisource.h"
#include "testsupport.h"

using namespace rx::source;
using rx::sim::VirtualLine;
using rx::sim::VirtualSource;

namespace {

SourceProfile profileOf(const QString& text)
{
    SourceProfile p;
    QString why;
    if (!parseProfile(text, &p, &why))
        qFatal("%s", qPrintable(why));
    return p;
}

SourceProfile virtualProfile()
{
    SourceProfile p;
    QString why;
    if (!loadProfile(QString::fromLatin1(rx::sim::kVirtualSourceProfile), &p, &why))
        qFatal("%s", qPrintable(why));
    return p;
}

struct Outcome {
    bool done = false;
    bool ok = false;
    QString error;
    qint64 ms = 0;
};

// A virtual line with a single-phase module, the virtual source driving it, and the client on
// the source's pseudo-terminal, all in the test's event loop.
struct Rig {
    VirtualLine line;
    VirtualSource source{line};
    std::unique_ptr<ScpiSource> client;
    QStringList received; // every line the source took, in order

    explicit Rig(const SourceProfile& profile, bool tcp = false,
                 rx::sim::SourceDialect dialect = rx::sim::SourceDialect::Virtual)
    {
        line.addModule(1, "W247");
        source.setDialect(dialect);
        QObject::connect(&source, &VirtualSource::lineReceived, [this](const QString& l) { received << l; });
        QString why;
        SourceAddress address;
        if (tcp) {
            QVERIFY2(source.listen(0, &why), qPrintable(why));
            address.tcp = true;
            address.host = QStringLiteral("127.0.0.1");
            address.port = source.tcpPort();
        } else {
            QVERIFY2(source.openPty(&why), qPrintable(why));
            address.device = source.slavePath();
        }
        client = std::make_unique<ScpiSource>(profile);
        QVERIFY2(client->open(address, &why), qPrintable(why));
    }

    rx::sim::PowerTransducer& module() const { return *line.module(1)->behaviourAs<rx::sim::PowerTransducer>(); }

    // Starts a request and gives its completion to the outcome.
    StandardSource::Done into(std::shared_ptr<Outcome> o)
    {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        return [o, started](bool ok, const QString& error) { *o = {true, ok, error, started->elapsed()}; };
    }

    Outcome set(const SourcePoint& point, const Ranges& ranges = {220, 5})
    {
        auto o = std::make_shared<Outcome>();
        client->setPoint(point, ranges, into(o));
        (void)QTest::qWaitFor([&] { return o->done; }, 10000);
        return *o;
    }

    Outcome output(bool on)
    {
        auto o = std::make_shared<Outcome>();
        client->setOutput(on, into(o));
        (void)QTest::qWaitFor([&] { return o->done; }, 10000);
        return *o;
    }

    Outcome begin()
    {
        auto o = std::make_shared<Outcome>();
        client->begin(into(o));
        (void)QTest::qWaitFor([&] { return o->done; }, 10000);
        return *o;
    }

    Outcome end()
    {
        auto o = std::make_shared<Outcome>();
        client->end(into(o));
        (void)QTest::qWaitFor([&] { return o->done; }, 10000);
        return *o;
    }
};

// Each command as the client confirms it by *OPC?: the command, *OPC?, SYST:ERR?.
QStringList confirmed(const QStringList& commands)
{
    QStringList out;
    for (const QString& c : commands)
        out << c << QStringLiteral("*OPC?") << QStringLiteral("SYST:ERR?");
    return out;
}

} // namespace

class TestScpiSource : public QObject {
    Q_OBJECT
private slots:
    void pointAsSent();
    void settleTime();
    void refused_data();
    void refused();
    void silentSource();
    void lateAnswerAfterACancel_data();
    void lateAnswerAfterACancel();
    void session();
    void replies();
    void framing_data();
    void framing();
    void overTcp();
    void unreachable();
    void byHand();
};

// A point goes out command by command, each confirmed by *OPC? and the error queue, and only
// then is it set; the module sees it once the output is on.
void TestScpiSource::pointAsSent()
{
    Rig rig(virtualProfile());
    const Outcome o = rig.set({100.0, 50.0, Phase::powerFactor(0.5, true), 50.0, {}});
    QVERIFY2(o.done && o.ok, qPrintable(o.error));
    QCOMPARE(rig.received, confirmed({"SOUR:VOLT:RANG 220", "SOUR:VOLT 220", "SOUR:CURR:RANG 5", "SOUR:CURR 2.5",
                                      "SOUR:PHAS 60", "SOUR:FREQ 50"}));
    const auto& state = rig.source.model().state();
    QCOMPARE(state.volts[0], 220.0);
    QCOMPARE(state.amps[0], 2.5);
    QCOMPARE(rig.module().signal.voltage[0], 0.0); // the output is still off

    // Requests go in turn: the output after the point given with it.
    rig.received.clear();
    auto point = std::make_shared<Outcome>();
    auto on = std::make_shared<Outcome>();
    rig.client->setPoint({20.0, {}, {}, {}, {}}, {220, 5}, rig.into(point));
    rig.client->setOutput(true, rig.into(on));
    QVERIFY(QTest::qWaitFor([&] { return on->done; }, 10000));
    QVERIFY(point->done && point->ok && on->ok);
    QCOMPARE(rig.received, confirmed({"SOUR:VOLT:RANG 220", "SOUR:VOLT 44", "OUTP ON"}));
    QCOMPARE(rig.module().signal.voltage[0], 0.2);
    QCOMPARE(rig.module().signal.current[0], 0.5);
    QCOMPARE(rig.module().signal.phaseDeg, 60.0);

    // What the profile cannot give ends in its turn, with nothing sent.
    rig.received.clear();
    SourceProfile none = virtualProfile();
    none.switchInputs.clear();
    rig.client->close(); // the pseudo-terminal takes one client at a time
    ScpiSource other(none);
    QString why;
    QVERIFY(other.open({false, rig.source.slavePath(), 9600, {}, 5025}, &why));
    auto refused = std::make_shared<Outcome>();
    other.setPoint({{}, {}, {}, {}, std::uint8_t(0x55)}, {}, rig.into(refused));
    QVERIFY(QTest::qWaitFor([&] { return refused->done; }, 5000));
    QVERIFY(!refused->ok);
    QCOMPARE(refused->error, QString("标准源配置文件没有开关量命令"));
    QTest::qWait(50);
    QVERIFY(rig.received.isEmpty());
}

// A source without *OPC? is given the profile's settle time after each command.
void TestScpiSource::settleTime()
{
    Rig rig(profileOf("confirm = settle 150\nvoltage = SOUR:VOLT {value}\ncurrent = SOUR:CURR {value}\n"));
    const Outcome o = rig.set({100.0, 10.0, {}, {}, {}}, {1, 1});
    QVERIFY2(o.done && o.ok, qPrintable(o.error));
    QCOMPARE(rig.received, (QStringList{"SOUR:VOLT 1", "SYST:ERR?", "SOUR:CURR 0.1", "SYST:ERR?"}));
    QVERIFY2(o.ms >= 2 * 150, qPrintable(QString::number(o.ms)));
    QCOMPARE(rig.source.model().state().amps[0], 0.1);
}

void TestScpiSource::refused_data()
{
    QTest::addColumn<QString>("voltage"); // the voltage template
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("received");

    // The source's range is 1 V: it takes at most 1.2 V.
    QTest::newRow("out of range") << "SOUR:VOLT {value}" << 130.0
                                  << "标准源拒绝「SOUR:VOLT 1.3」：-222,\"Data out of range\""
                                  << QStringList{"SOUR:VOLT 1.3", "*OPC?", "SYST:ERR?", "SYST:ERR?"};
    QTest::newRow("two errors, both told")
        << "SOUR:VOLT {value};SOUR:VOLTS 1" << 150.0
        << "标准源拒绝「SOUR:VOLT 1.5;SOUR:VOLTS 1」：-222,\"Data out of range\"；-113,\"Undefined header\""
        << QStringList{"SOUR:VOLT 1.5;SOUR:VOLTS 1", "*OPC?", "SYST:ERR?", "SYST:ERR?", "SYST:ERR?"};
}

// A refused command ends the request with the source's own error texts, the rest of the point
// is not sent, and the source's error queue is left empty.
void TestScpiSource::refused()
{
    QFETCH(QString, voltage);
    QFETCH(double, percent);
    QFETCH(QString, error);
    QFETCH(QStringList, received);

    Rig rig(profileOf("confirm = opc\nvoltage = " + voltage + "\ncurrent = SOUR:CURR {value}\n"));
    const Outcome o = rig.set({percent, 50.0, {}, {}, {}}, {1, 1});
    QVERIFY(o.done);
    QVERIFY(!o.ok);
    QCOMPARE(o.error, error);
    QCOMPARE(rig.received, received);
    QCOMPARE(rig.source.model().state().volts[0], 0.0);
    QVERIFY(rig.source.model().errors().empty());

    // The next request starts clean.
    const Outcome next = rig.set({{}, 50.0, {}, {}, {}}, {1, 1});
    QVERIFY2(next.ok, qPrintable(next.error));
}

// A source that has hung: the time limit, then SYST:ERR? is tried, and the request fails.
void TestScpiSource::silentSource()
{
    Rig rig(profileOf("confirm = opc\ntimeout = 300\nvoltage = SOUR:VOLT {value}\n"));
    rig.source.setSilent(true);
    const Outcome o = rig.set({100.0, {}, {}, {}, {}}, {1, 1});
    QVERIFY(o.done);
    QVERIFY(!o.ok);
    QCOMPARE(o.error, QString("标准源在 300 ms 内没有回答「SOUR:VOLT 1」"));
    QCOMPARE(rig.received, (QStringList{"SOUR:VOLT 1", "*OPC?", "SYST:ERR?"}));
    // Twice the limit (the command's answer, then SYST:ERR?'s), less what a coarse timer may be
    // early (5 %) and the milliseconds' rounding.
    QVERIFY2(o.ms >= 565 && o.ms < 3000, qPrintable(QString::number(o.ms)));
    QCOMPARE(rig.source.model().state().volts[0], 0.0);

    // Back again, the source takes the next point.
    rig.source.setSilent(false);
    const Outcome next = rig.set({100.0, {}, {}, {}, {}}, {1, 1});
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(rig.source.model().state().volts[0], 1.0);
}

void TestScpiSource::lateAnswerAfterACancel_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("serial line") << false;
    QTest::newRow("tcp") << true;
}

// A request cancelled while a slow source still owes it an answer: the next request, a
// session's identity query, waits for that answer and drops it instead of taking it for its
// own; an answer that never comes holds the next request only as long as the cut one had left.
void TestScpiSource::lateAnswerAfterACancel()
{
    QFETCH(bool, tcp);
    Rig rig(profileOf("confirm = opc\ntimeout = 600\nidentity = rx-m bench,virtual*\nvoltage = SOUR:VOLT {value}\n"),
            tcp);
    rig.source.setAnswerDelay(150);
    auto cut = std::make_shared<Outcome>();
    rig.client->setPoint({100.0, {}, {}, {}, {}}, {1, 1}, rig.into(cut));
    QVERIFY(QTest::qWaitFor([&] { return rig.received.contains("*OPC?"); }, 5000));
    rig.client->cancel();
    const Outcome begun = rig.begin();
    QVERIFY2(begun.ok, qPrintable(begun.error));
    QCOMPARE(begun.error, rig.source.model().identity);
    QCOMPARE(rig.received, (QStringList{"SOUR:VOLT 1", "*OPC?", "*IDN?"}));
    QVERIFY(!cut->done); // a cancelled request is dropped, not ended

    // The source hangs on the cut request's question and is back for the next.
    rig.source.setAnswerDelay(0);
    rig.source.setSilent(true);
    rig.received.clear();
    rig.client->setPoint({50.0, {}, {}, {}, {}}, {1, 1}, rig.into(cut));
    QVERIFY(QTest::qWaitFor([&] { return rig.received.contains("*OPC?"); }, 5000));
    rig.client->cancel();
    rig.source.setSilent(false);
    const Outcome again = rig.begin();
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(again.error, rig.source.model().identity);
    QVERIFY2(again.ms >= 400 && again.ms < 3000, qPrintable(QString::number(again.ms)));
    QCOMPARE(rig.received, (QStringList{"SOUR:VOLT 0.5", "*OPC?", "*IDN?"}));
}

// A session: the init sequence, each command confirmed, then the identity, returned; its end
// the output off where it went on and the teardown, which goes out also when the output
// would not switch off.
void TestScpiSource::session()
{
    const QString text = "confirm = opc\ninit = *RST; SYST:REM\nteardown = SYST:LOC\n"
                         "identity = rx-m bench,virtual*\noutput on = OUTP ON\noutput off = OUTP OFF\n"
                         "output state = OUTP?\n";
    Rig rig(profileOf(text));
    const Outcome begun = rig.begin();
    QVERIFY2(begun.ok, qPrintable(begun.error));
    QCOMPARE(begun.error, rig.source.model().identity);
    QCOMPARE(rig.received, confirmed({"*RST", "SYST:REM"}) + QStringList{"*IDN?"});
    QVERIFY(rig.source.model().remote());

    // Nothing switched on: the end is the teardown alone.
    rig.received.clear();
    QVERIFY(rig.end().ok);
    QCOMPARE(rig.received, confirmed({"SYST:LOC"}));
    QVERIFY(!rig.source.model().remote());

    rig.received.clear();
    QVERIFY(rig.output(true).ok);
    QVERIFY(rig.client->outputMayBeOn());
    QCOMPARE(rig.received, confirmed({"OUTP ON"}) + QStringList{"OUTP?"});
    rig.received.clear();
    QVERIFY(rig.end().ok);
    QCOMPARE(rig.received, confirmed({"OUTP OFF"}) + QStringList{"OUTP?"} + confirmed({"SYST:LOC"}));
    QVERIFY(!rig.source.model().state().output);
    QVERIFY(!rig.client->outputMayBeOn());

    // An output that will not switch off: the teardown all the same, and the end fails with
    // the source's words; the next end tries the output again.
    rig.client->close();
    Rig stuck(profileOf(QString(text).replace("output off = OUTP OFF", "output off = OUTP HALF")));
    QVERIFY(stuck.output(true).ok);
    stuck.received.clear();
    const Outcome ended = stuck.end();
    QVERIFY(!ended.ok);
    QCOMPARE(ended.error, QString("标准源拒绝「OUTP HALF」：-224,\"Illegal parameter value\""));
    QCOMPARE(stuck.received.mid(4), confirmed({"SYST:LOC"})); // after the refusal and the error queue
    QVERIFY(stuck.client->outputMayBeOn());

    // Another instrument: the identity and the pattern.
    stuck.client->close();
    Rig other(profileOf(QString(text).replace("rx-m bench,virtual*", "*,Model 7,*")));
    const Outcome refused = other.begin();
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error,
             "标准源的身份「" + other.source.model().identity + "」不是配置文件 identity 所说的「*,Model 7,*」");
}

// A source that answers every command: its refusal is its answer where it has no error
// query, and a step's own time limit is the one told when it says nothing.
void TestScpiSource::replies()
{
    Rig rig(profileOf("confirm = reply OK\nerror query = none\nterminator = CR\ntimeout = 2000\n"
                      "timeout output on = 150\nphases = 1,2,3\nvoltage range = UR={value}\n"
                      "voltage = U{phase}={value:2}\noutput on = OUT=1\noutput off = OUT=0\n"),
            false, rx::sim::SourceDialect::Ascii);
    Outcome o = rig.set({100.0, {}, {}, {}, {}, Wiring::SinglePhase}, {230, 5});
    QVERIFY(!o.ok);
    QCOMPARE(o.error, QString("标准源拒绝「UR=230」：ERR 13")); // not in remote
    rig.source.model().handle("REM");
    rig.received.clear();
    o = rig.set({100.0, {}, {}, {}, {}, Wiring::SinglePhase}, {230, 5});
    QVERIFY2(o.ok, qPrintable(o.error));
    QCOMPARE(rig.received, (QStringList{"UR=230", "U1=230.00"}));
    QCOMPARE(rig.source.model().state().volts[0], 230.0);

    rig.source.setSilent(true);
    o = rig.output(true);
    QCOMPARE(o.error, QString("标准源在 150 ms 内没有回答「OUT=1」"));
}

void TestScpiSource::framing_data()
{
#ifndef Q_OS_UNIX
    QSKIP("reads the line's settings from the pseudo-terminal's termios, which only Unix has");
#else
    QTest::addColumn<QString>("lines"); // the profile's serial and flow
    QTest::addColumn<uint>("set");      // control flags that are to be set
    QTest::addColumn<uint>("clear");    // and clear
    QTest::addColumn<uint>("input");    // input flags that are to be set

    QTest::newRow("as a SCPI source has it") << "" << 0u << uint(PARODD | CSTOPB | CRTSCTS) << 0u;
    QTest::newRow("7E2, RTS/CTS") << "serial = 7E2\nflow = rts/cts\n" << uint(CSTOPB | CRTSCTS) << uint(PARODD) << 0u;
    QTest::newRow("8O1, XON/XOFF") << "serial = 8o1\nflow = xon/xoff\n"
                                   << uint(PARODD) << uint(CSTOPB | CRTSCTS) << uint(IXON | IXOFF);
#endif
}

// The profile's framing on the serial line as the client opens it. A pseudo-terminal keeps
// eight data bits and no parity bit whatever it is told, but it keeps the sense of the parity,
// the stop bits and the flow control as they were set.
void TestScpiSource::framing()
{
    RX_NEEDS_PTY();
#ifdef Q_OS_UNIX
    QFETCH(QString, lines);
    QFETCH(uint, set);
    QFETCH(uint, clear);
    QFETCH(uint, input);

    Rig rig(profileOf("confirm = opc\nvoltage = SOUR:VOLT {value}\n" + lines));
    // The port is the client's alone; the line's settings are the terminal's, whoever reads them.
    const int fd = ::open(rig.source.slavePath().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == EBUSY)
        QSKIP("the pseudo-terminal is held exclusively and this user cannot open it beside the client");
    QVERIFY2(fd >= 0, strerror(errno));
    termios t{};
    const int got = ::tcgetattr(fd, &t);
    ::close(fd);
    QCOMPARE(got, 0);
    QCOMPARE(uint(t.c_cflag & set), set);
    QCOMPARE(uint(t.c_cflag & clear), 0u);
    QCOMPARE(uint(t.c_iflag & input), input);
    // And the source is reached through it.
    QVERIFY(rig.set({50.0, {}, {}, {}, {}}, {2, 1}).ok);
#endif
}

void TestScpiSource::overTcp()
{
    Rig rig(virtualProfile(), true);
    auto identity = std::make_shared<Outcome>();
    rig.client->identify([identity](bool ok, const QString& text) { *identity = {true, ok, text, 0}; });
    const Outcome o = rig.set({100.0, 100.0, Phase::angle(-30), {}, {}}, {57.7, 1});
    QVERIFY2(o.done && o.ok, qPrintable(o.error));
    QVERIFY(identity->done && identity->ok);
    QCOMPARE(identity->error, rig.source.model().identity);
    QCOMPARE(rig.received.first(), QString("*IDN?"));
    QCOMPARE(rig.source.model().state().volts[0], 57.7);
    QCOMPARE(rig.source.model().state().phaseDeg[0], -30.0);
    QVERIFY(rig.output(true).ok);
    QCOMPARE(rig.module().signal.current[0], 1.0);
}

// Nothing listens at the port: the request ends with the socket's reason, at once; once the
// source is there, the next request reaches it.
void TestScpiSource::unreachable()
{
    quint16 port = 0;
    {
        VirtualLine line;
        VirtualSource probe(line);
        QString why;
        QVERIFY(probe.listen(0, &why));
        port = probe.tcpPort();
    }
    ScpiSource client(virtualProfile());
    QString why;
    QVERIFY(client.open({true, {}, 9600, QStringLiteral("127.0.0.1"), port}, &why));
    auto o = std::make_shared<Outcome>();
    client.setOutput(false, [o](bool ok, const QString& error) { *o = {true, ok, error, 0}; });
    QVERIFY(QTest::qWaitFor([&] { return o->done; }, 5000));
    QVERIFY(!o->ok);
    QVERIFY2(o->error.startsWith(QStringLiteral("与标准源 127.0.0.1:%1 的连接出错：").arg(port)), qPrintable(o->error));

    // The source comes up at that port: the next request connects again.
    VirtualLine line;
    VirtualSource source(line);
    QVERIFY2(source.listen(port, &why), qPrintable(why));
    *o = {};
    client.setOutput(true, [o](bool ok, const QString& error) { *o = {true, ok, error, 0}; });
    QVERIFY(QTest::qWaitFor([&] { return o->done; }, 5000));
    QVERIFY2(o->ok, qPrintable(o->error));
    QVERIFY(source.model().state().output);

    ScpiSource serial(virtualProfile());
    QVERIFY(!serial.open({false, QStringLiteral("/nonexistent/tty"), 9600, {}, 5025}, &why));
    QVERIFY2(why.startsWith(QString("无法打开标准源的串口 /nonexistent/tty：")), qPrintable(why));
}

// By hand: a request waits for the technician's word, and a new one replaces it.
void TestScpiSource::byHand()
{
    ManualSource manual;
    QList<ManualSource::Request> shown;
    manual.onRequest = [&](const ManualSource::Request& r) { shown << r; };
    QStringList done;
    manual.setPoint({100.0, 50.0, {}, {}, {}}, {220, 5},
                    [&](bool ok, const QString&) { done << (ok ? "point" : "x"); });
    QVERIFY(manual.waiting());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].point->voltagePercent, 100.0);
    QCOMPARE(shown[0].ranges.volts, 220.0);
    manual.setOutput(false, [&](bool ok, const QString&) { done << (ok ? "off" : "x"); });
    QCOMPARE(manual.request().output, std::optional<bool>(false));
    manual.confirm();
    manual.confirm();
    QCOMPARE(done, QStringList{"off"});
    QVERIFY(!manual.waiting());
    manual.setOutput(true, [&](bool, const QString&) { done << "on"; });
    manual.cancel();
    manual.confirm();
    QCOMPARE(done, QStringList{"off"});

    // A session begins at once; its end asks for the output off where it was asked on (the
    // request dropped above may have been carried out), and then no more.
    manual.begin([&](bool ok, const QString&) { done << (ok ? "begun" : "x"); });
    manual.end([&](bool ok, const QString&) { done << (ok ? "off at the end" : "x"); });
    QCOMPARE(done, (QStringList{"off", "begun"}));
    QCOMPARE(manual.request().output, std::optional<bool>(false));
    manual.confirm();
    manual.end([&](bool ok, const QString&) { done << (ok ? "ended" : "x"); });
    QCOMPARE(done, (QStringList{"off", "begun", "off at the end", "ended"}));
}

QTEST_GUILESS_MAIN(TestScpiSource)
#include "tst_scpisource.moc"
