// Each profile the bench ships, end to end against the virtual source speaking its dialect on
// a pseudo-terminal opened as a serial port with the profile's framing: a run's session begun,
// its points set through the wizard's source setter on every kind of wiring, an error
// answered mid-run, and the end that leaves the output off and the source in local.
#include <QFile>
#include <QTest>
#include <memory>

#include "sim/power.h"
#include "sim/sourcemodel.h"
#include "sim/transducers.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"
#include "source/scpisource.h"
#include "wizard/sourcesetter.h"

using namespace rx::source;
using rx::WindowId;
using rx::sim::SourceModel;
namespace calrun = rx::calrun;
namespace sim = rx::sim;
namespace wizard = rx::wizard;

Q_DECLARE_METATYPE(rx::WindowId)
Q_DECLARE_METATYPE(rx::sim::SourceModel::Wiring)

namespace {

const calrun::Ranges kRanges{230, 5};

QString shippedProfile(const QString& name)
{
    QFile f(QStringLiteral(":/profiles/%1.profile").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no profile %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

struct Outcome {
    bool done = false;
    bool ok = false;
    QString text;
};

// A line with a four-wire, a three-phase current, a single-phase and a three-wire module, the
// virtual source in a dialect driving them, the client on its pseudo-terminal and the
// setter of a run on a window kind, all in the test's event loop.
struct Rig {
    sim::VirtualLine line;
    sim::VirtualSource source{line};
    SourceProfile profile;
    std::unique_ptr<ScpiSource> client;
    std::unique_ptr<wizard::SourceSetter> setter;
    QStringList received; // every line the source took

    Rig(const QString& dialect, const QString& profileText, WindowId window)
    {
        line.addModule(1, "W847");
        line.addModule(2, "Q657");
        line.addModule(3, "W247");
        line.addModule(4, "W647");
        source.setDialect(*sim::dialectNamed(dialect));
        QObject::connect(&source, &sim::VirtualSource::lineReceived, [this](const QString& l) { received << l; });
        QString why;
        if (!parseProfile(profileText, &profile, &why))
            qFatal("%s", qPrintable(why));
        if (!source.openPty(&why))
            qFatal("%s", qPrintable(why));
        client = std::make_unique<ScpiSource>(profile);
        if (!client->open({false, source.slavePath(), 9600, {}, 5025}, &why))
            qFatal("%s", qPrintable(why));
        setter = std::make_unique<wizard::SourceSetter>(*client, window, kRanges, wizard::abilitiesOf(profile));
    }

    static Outcome wait(const std::shared_ptr<Outcome>& o)
    {
        (void)QTest::qWaitFor([&] { return o->done; }, 30000);
        return *o;
    }
    Outcome begin()
    {
        auto o = std::make_shared<Outcome>();
        setter->begin([o](bool ok, const QString& text) { *o = {true, ok, text}; });
        return wait(o);
    }
    Outcome set(const calrun::SourcePoint& point)
    {
        auto o = std::make_shared<Outcome>();
        setter->set({QStringLiteral("P"), point}, QString(), [o](const calrun::PointSetter::Outcome& r) {
            *o = {true, r.ok, r.error};
        });
        return wait(o);
    }
    Outcome switchOff()
    {
        auto o = std::make_shared<Outcome>();
        setter->switchOff([o](bool ok, const QString& text) { *o = {true, ok, text}; });
        return wait(o);
    }

    // What the source was told and asked, without the confirmations and error queries.
    QStringList sent() const
    {
        QStringList out;
        for (const QString& l : received)
            if (l != QLatin1String("*OPC?") && l != profile.errorQuery)
                out << l;
        return out;
    }
    const SourceModel::State& state() { return source.model().state(); }
    const sim::PowerTransducer& power(int address) const
    {
        return *line.module(std::uint8_t(address))->behaviourAs<sim::PowerTransducer>();
    }
};

QStringList texts(const QList<Command>& commands)
{
    QStringList out;
    for (const Command& c : commands)
        out << c.text;
    return out;
}

} // namespace

class TestSourceDialects : public QObject {
    Q_OBJECT
private slots:
    void run_data();
    void run();
    void wrongIdentity_data();
    void wrongIdentity();
    void answersChecked_data();
    void answersChecked();
};

void TestSourceDialects::run_data()
{
    QTest::addColumn<QString>("dialect"); // and the profile's name
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<SourceModel::Wiring>("wiring"); // as the source then stands
    QTest::addColumn<QString>("refusal");            // of a voltage at 130 % of 230 V

    using W = SourceModel::Wiring;
    const QString scpi = QStringLiteral("：-222,\"Data out of range\"");
    QTest::newRow("power calibrator, four-wire")
        << "power-calibrator" << WindowId::Diagnost84 << W::FourWire << "标准源拒绝「SOUR:VOLT1 299」" + scpi;
    QTest::newRow("power calibrator, three-wire")
        << "power-calibrator" << WindowId::Diagnost64 << W::ThreeWire << "标准源拒绝「SOUR:VOLT1 299」" + scpi;
    QTest::newRow("power calibrator, single-phase")
        << "power-calibrator" << WindowId::Diagnost24 << W::SinglePhase << "标准源拒绝「SOUR:VOLT1 299」" + scpi;
    QTest::newRow("AC source, four-wire")
        << "ac-source" << WindowId::Diagnost94 << W::FourWire << "标准源拒绝「VOLT 299」" + scpi;
    QTest::newRow("AC source, single-phase")
        << "ac-source" << WindowId::Diagnost24 << W::SinglePhase << "标准源拒绝「VOLT 299」" + scpi;
    QTest::newRow("ASCII source, four-wire")
        << "ascii-source" << WindowId::Diagnost84 << W::FourWire << "标准源拒绝「U1=299.00」：ERR 12；E12 out of range";
    QTest::newRow("ASCII source, single-phase") << "ascii-source" << WindowId::Diagnost24 << W::SinglePhase
                                                << "标准源拒绝「U1=299.00」：ERR 12；E12 out of range";
}

// A run as the wizard makes it: the session begun, a point on every phase the wiring uses,
// another without the wiring again, one the source refuses, then the run's end.
void TestSourceDialects::run()
{
    QFETCH(QString, dialect);
    QFETCH(WindowId, window);
    QFETCH(SourceModel::Wiring, wiring);
    QFETCH(QString, refusal);

    Rig rig(dialect, shippedProfile(dialect), window);
    const SourceProfile& p = rig.profile;
    const Outcome begun = rig.begin();
    QVERIFY2(begun.ok, qPrintable(begun.text));
    QCOMPARE(begun.text, rig.source.model().identity);
    QCOMPARE(rig.sent(), p.init + QStringList{p.identityQuery});
    QVERIFY(rig.source.model().remote());

    // Every phase's commands as the profile makes them, each accepted and read back.
    const calrun::SourcePoint first{100, 50, 60, 50, {}};
    const Outcome set = rig.set(first);
    QVERIFY2(set.ok, qPrintable(set.text));
    QList<Command> point;
    QList<Command> on;
    QString why;
    QVERIFY(pointCommands(p, wizard::sourcePointFor(window, first, kRanges, wizard::abilitiesOf(p)),
                          wizard::sourceRangesFor(kRanges), &point, &why));
    QVERIFY(outputCommands(p, true, &on, &why));
    QCOMPARE(rig.sent().mid(p.init.size() + 1), texts(point) + texts(on));

    // The source stands so on each phase the wiring uses; phase 1's angles are its own.
    const auto& s = rig.state();
    QCOMPARE(s.wiring, wiring);
    QVERIFY(s.output);
    const int phases = wiring == SourceModel::Wiring::SinglePhase ? 1 : 3;
    for (int k = 0; k < 3; ++k) {
        const bool used = k < phases;
        QCOMPARE(s.volts[k], used ? 230.0 : 0.0);
        QCOMPARE(s.amps[k], used ? 2.5 : 0.0);
        QCOMPARE(s.phaseDeg[k], used ? 60.0 : 0.0);
    }
    if (phases == 3)
        QCOMPARE(s.voltageAngleDeg, (std::array<double, 3>{0, -120, 120}));
    QCOMPARE(s.frequencyHz, 50.0);
    // Each module sees its phases: the four-wire one A, B and C, the three-wire one A and C.
    const std::array<double, 3> full{1, phases == 3 ? 1.0 : 0.0, phases == 3 ? 1.0 : 0.0};
    QCOMPARE(rig.power(1).signal.voltage, full);
    QCOMPARE(rig.power(1).signal.current[2], full[2] / 2);
    QCOMPARE(rig.power(1).signal.phaseDeg, 60.0);
    QCOMPARE(rig.power(4).signal.voltage[1], full[2]);
    QCOMPARE(rig.power(3).signal.voltage[0], 1.0);
    QCOMPARE(rig.line.module(2)->behaviourAs<sim::ThreePhaseCurrent>()->signal,
             (std::array<double, 3>{0.5, full[1] / 2, full[2] / 2}));

    // The next point goes out without the wiring: the source is wired so already.
    const Outcome second = rig.set({50, 20, 0, 50, {}});
    QVERIFY2(second.ok, qPrintable(second.text));
    QCOMPARE(rig.state().volts[0], 115.0);
    QCOMPARE(rig.state().phaseDeg[0], 0.0);
    QCOMPARE(rig.received.filter(texts(point).first()).size(), 1);

    // A level beyond the source: the step fails with the source's own words, the output
    // stays on until the run ends, and the end switches it off and gives the source back.
    const Outcome refused = rig.set({130, 50, 0, 50, {}});
    QVERIFY(refused.done && !refused.ok);
    QCOMPARE(refused.text, refusal);
    QVERIFY(rig.state().output);
    QVERIFY(rig.source.model().errors().empty());
    const int before = int(rig.sent().size());
    const Outcome ended = rig.switchOff();
    QVERIFY2(ended.ok, qPrintable(ended.text));
    QList<Command> off;
    QVERIFY(outputCommands(p, false, &off, &why));
    QCOMPARE(rig.sent().mid(before), texts(off) + p.teardown);
    QVERIFY(!rig.state().output);
    QVERIFY(!rig.source.model().remote());
    QCOMPARE(rig.power(1).signal.voltage[0], 0.0);
}

void TestSourceDialects::wrongIdentity_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("pattern"); // the profile's identity, changed to this
    QTest::newRow("power calibrator") << "power-calibrator"
                                      << "*,OTHER MODEL,*,*";
    QTest::newRow("AC source") << "ac-source"
                               << "*,OTHER MODEL,*,*";
    QTest::newRow("ASCII source") << "ascii-source"
                                  << "ID=OTHER*";
}

// Another instrument at the source's address: the first point fails before anything is set,
// with the identity and the pattern; the run's end still gives the source back.
void TestSourceDialects::wrongIdentity()
{
    QFETCH(QString, dialect);
    QFETCH(QString, pattern);

    QString text = shippedProfile(dialect);
    SourceProfile shipped;
    QString why;
    QVERIFY(parseProfile(text, &shipped, &why));
    text.replace("identity = " + shipped.identity, "identity = " + pattern);
    Rig rig(dialect, text, WindowId::Diagnost84);
    QCOMPARE(rig.profile.identity, pattern);

    const Outcome o = rig.set({100, 50, 60, 50, {}});
    QVERIFY(o.done && !o.ok);
    QCOMPARE(o.text, QStringLiteral("标准源的身份「%1」不是配置文件 identity 所说的「%2」")
                         .arg(rig.source.model().identity, pattern));
    QCOMPARE(rig.sent(), rig.profile.init + QStringList{rig.profile.identityQuery});
    QCOMPARE(rig.state().volts[0], 0.0);

    const Outcome ended = rig.switchOff();
    QVERIFY2(ended.ok, qPrintable(ended.text));
    QCOMPARE(rig.sent().mid(rig.profile.init.size() + 1), rig.profile.teardown);
    QVERIFY(!rig.source.model().remote());
    QVERIFY(!rig.state().output);
}

void TestSourceDialects::answersChecked_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("from"); // a line of the shipped profile
    QTest::addColumn<QString>("to");   // what it becomes
    QTest::addColumn<QString>("reason");

    QTest::newRow("a readback of another quantity") << "power-calibrator"
                                                    << "voltage readback = SOUR:VOLT{phase}?"
                                                    << "voltage readback = SOUR:CURR{phase}?"
                                                    << "标准源回读「SOUR:CURR1?」得 2.5，设定的是 230";
    QTest::newRow("an output state read otherwise") << "ascii-source"
                                                    << "output state on = OUT=1"
                                                    << "output state on = OUT=ON"
                                                    << "标准源的输出应为开，「OUT?」的回答却是「OUT=1」";
}

// What the source says it gives is checked: a readback that is not what was set, an output
// that does not report on, fail the step; the output goes off at the run's end all the same.
void TestSourceDialects::answersChecked()
{
    QFETCH(QString, dialect);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);

    QString text = shippedProfile(dialect);
    QVERIFY(text.contains(from));
    Rig rig(dialect, text.replace(from, to), WindowId::Diagnost84);
    const Outcome o = rig.set({100, 50, 60, 50, {}});
    QVERIFY(o.done && !o.ok);
    QCOMPARE(o.text, reason);
    QVERIFY(rig.switchOff().ok);
    QVERIFY(!rig.state().output);
    QCOMPARE(rig.sent().mid(rig.sent().size() - rig.profile.teardown.size()), rig.profile.teardown);
}

QTEST_GUILESS_MAIN(TestSourceDialects)
#include "tst_sourcedialects.moc"
