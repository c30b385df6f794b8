// The wizard's pieces without widgets: the source's point for each kind of window (with the
// window's wiring), and what the first page remembers between runs.
#include <QTest>

#include "wizard/setup.h"
#include "wizard/sourcesetter.h"
#include "wizardtest.h"

using namespace rx;
using namespace rx::wizard;

Q_DECLARE_METATYPE(rx::calrun::SourcePoint)
Q_DECLARE_METATYPE(rx::calrun::Ranges)
Q_DECLARE_METATYPE(rx::WindowId)

class TestWizardCore : public QObject {
    Q_OBJECT
private slots:
    void sourcePoints_data();
    void sourcePoints();
    void rememberedFields();
};

void TestWizardCore::sourcePoints_data()
{
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<calrun::SourcePoint>("plan");
    QTest::addColumn<calrun::Ranges>("ranges");
    QTest::addColumn<bool>("frequency"); // the profile sets the frequency
    QTest::addColumn<source::SourcePoint>("expected");
    const calrun::SourcePoint u50{50, 20, 60, 50, {}};
    const calrun::SourcePoint at60Hz{100, 100, 0, 60, {}};
    QTest::newRow("power") << WindowId::Diagnost84 << u50 << calrun::Ranges{100, 5} << true
                           << source::SourcePoint{50.0, 20.0, source::Phase::angle(60),
                                                  50.0, {},   source::Wiring::FourWire};
    QTest::newRow("power, no frequency command")
        << WindowId::Diagnost24 << u50 << calrun::Ranges{220, 5} << false
        << source::SourcePoint{50.0, 20.0, source::Phase::angle(60), {}, {}, source::Wiring::SinglePhase};
    // Not at 50 Hz the frequency is asked for all the same: the profile's refusal stops the run.
    QTest::newRow("60 Hz, no frequency command")
        << WindowId::Diagnost64 << at60Hz << calrun::Ranges{100, 1} << false
        << source::SourcePoint{100.0, 100.0, source::Phase::angle(0), 60.0, {}, source::Wiring::ThreeWire};
    QTest::newRow("single channel voltage")
        << WindowId::DiagnostML24 << calrun::SourcePoint{20, 0, 0, 50, {}} << calrun::Ranges{10, 0} << true
        << source::SourcePoint{20.0, {}, {}, {}, {}, source::Wiring::SinglePhase};
    QTest::newRow("single channel current")
        << WindowId::DiagnostML24 << calrun::SourcePoint{20, 0, 0, 50, {}} << calrun::Ranges{0, 5} << true
        << source::SourcePoint{{}, 20.0, {}, {}, {}, source::Wiring::SinglePhase};
    QTest::newRow("switch inputs") << WindowId::DiagnostMD << calrun::SourcePoint{0, 0, 0, 50, std::uint8_t(0x55)}
                                   << calrun::Ranges{} << true
                                   << source::SourcePoint{{}, {}, {}, {}, std::uint8_t(0x55)};
}

void TestWizardCore::sourcePoints()
{
    QFETCH(WindowId, window);
    QFETCH(calrun::SourcePoint, plan);
    QFETCH(calrun::Ranges, ranges);
    QFETCH(bool, frequency);
    QFETCH(source::SourcePoint, expected);
    QCOMPARE(sourcePointFor(window, plan, ranges, {true, frequency}), expected);
}

// The fields typed for a run come back the next time; a source the bench gave is shown in
// place of the remembered one and not remembered over it.
void TestWizardCore::rememberedFields()
{
    rxtest::MapMemory memory;
    SetupFields typed;
    typed.technician = "王工";
    typed.customer = "某电厂";
    typed.standard = "STD-7";
    typed.sourceAddress = "tcp:192.0.2.7";
    typed.sourceProfile = "/etc/rx/src.profile";
    typed.certificateFolder = "/srv/cert";
    rememberFields(memory, typed, false);
    QCOMPARE(initialFields(memory, {}), typed);
    // An override is said for one run, never remembered.
    // An override is said for one run, a module's numbers and conditions are its own.
    SetupFields overridden = typed;
    overridden.overrideReason = "送检期间";
    overridden.overrideBy = "张主任";
    overridden.serial = "W2470017";
    overridden.temperature = "23.5";
    rememberFields(memory, overridden, false);
    QCOMPARE(initialFields(memory, {}), typed);

    const source::SourceSetting demo{"/dev/pts/9", ":/profiles/virtual-source.profile", "VS-0001", {}};
    SetupFields shown = initialFields(memory, demo);
    QCOMPARE(shown.technician, QString("王工"));
    QCOMPARE(shown.sourceAddress, QString("/dev/pts/9"));
    QCOMPARE(shown.standard, QString("VS-0001"));
    shown.technician = "李工";
    rememberFields(memory, shown, true);
    typed.technician = "李工";
    QCOMPARE(initialFields(memory, {}), typed);

    // A first run offers the user's documents folder for the certificates.
    QVERIFY(!initialFields(rxtest::MapMemory{}, {}).certificateFolder.isEmpty());
}

QTEST_GUILESS_MAIN(TestWizardCore)
#include "tst_wizardcore.moc"
