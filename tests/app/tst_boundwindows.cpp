#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/frmComm.h"
#include "discovery/frmConfig.h"
#include "link/frames.h"
#include "modules/DiagnostMDwindow.h"
#include "testsupport.h"

using namespace rx;
using namespace rxtest;

namespace {

// Clicks a row of the module list and presses Test, as a technician opens a window.
TestWindow* openRow(BenchOnLine& rig, int row)
{
    rig.clickRow(row);
    click(rig.main().Command4);
    const QString model = rig.main().LV->topLevelItem(row)->text(1);
    const int address = leadingNumber(rig.main().LV->topLevelItem(row)->text(0));
    const TestWindowKind* kind = rig.bench->registry().kindFor(model);
    TestWindow* w = kind ? rig.bench->registry().window(kind->id, address) : nullptr;
    return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

// The same, for a window on the test frame.
TestFrame* openFrame(BenchOnLine& rig, int row) { return qobject_cast<TestFrame*>(openRow(rig, row)); }

// Gives the selected module a new address through the configuration dialog, as a technician
// does, and waits until the dialog and its exchanges are done.
bool configureSelected(BenchOnLine& rig, const QString& address)
{
    click(rig.main().Command3);
    auto* config = qobject_cast<frmConfig*>(BenchOnLine::window("frmConfig"));
    if (!config)
        return false;
    type(config->Text1, address);
    click(config->Command1);
    return QTest::qWaitFor([] { return !BenchOnLine::window("frmConfig"); }, 5000) && rig.waitIdle();
}

// The reads (function 03) the line has seen since its records were last cleared.
QList<QByteArray> polls(const sim::VirtualLine& line)
{
    QList<QByteArray> l;
    for (const QByteArray& r : line.requests())
        if (r.size() == 8 && quint8(r[1]) == 0x03)
            l << r;
    return l;
}

// The distinct reads among them.
QSet<QByteArray> pollsSeen(const sim::VirtualLine& line)
{
    const QList<QByteArray> l = polls(line);
    return QSet<QByteArray>(l.begin(), l.end());
}

QString addressShown(const TestWindow* w)
{
    const auto* label = w->findChild<QLabel*>(QStringLiteral("LabAddress"));
    return label ? label->text() : QString();
}

QString switchStates(const DiagnostMD* w)
{
    QList<const QLabel*> labels(w->ui().LabKGL1.begin(), w->ui().LabKGL1.end());
    std::sort(labels.begin(), labels.end(), [](const QLabel* a, const QLabel* b) { return a->x() < b->x(); });
    QString s;
    for (const QLabel* l : labels)
        s += l->text();
    return s;
}

} // namespace

// Test windows talk to the module each was opened for, whatever the main window selects.
class TestBoundWindows : public QObject {
    Q_OBJECT
private slots:
    // Windows for 5, 7, 8 and 6, opened in that order: the last row clicked is 6, and each
    // window still reads its own module with its own request and shows that module's values.
    void eachWindowPollsAndShowsItsOwnModule()
    {
        BenchOnLine rig;
        rig.sim.addModule(settableModule("L247", 5)).setReg(0x10, 5000);
        auto& currents = rig.sim.addModule(settableModule("Q657", 6));
        currents.setReg(0x10, 10000);
        currents.setReg(0x11, 5000);
        currents.setReg(0x12, 2000);
        rig.sim.addModule(settableModule("N247", 7)).setReg(0x10, 50);
        rig.sim.addModule(settableModule("D905", 8)).setReg(0x10, 0x00A5);
        QVERIFY(rig.scan(5, 8));

        QList<TestWindow*> windows;
        for (int row : {0, 2, 3, 1}) {
            windows << openRow(rig, row);
            QVERIFY(windows.last());
        }
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(6));
        rig.sim.clearRecords();
        QTRY_VERIFY(polls(rig.sim).size() >= 12);
        const QList<QByteArray> own{pollFrame(5, 1), pollFrame(7, 1), pollFrame(8, 1), pollFrame(6, 3)};
        for (const QByteArray& poll : polls(rig.sim))
            QVERIFY2(own.contains(poll), poll.toHex(' ').constData());
        for (const QByteArray& poll : own)
            QVERIFY2(polls(rig.sim).contains(poll), poll.toHex(' ').constData());

        auto box = [&](int w, int i) { return qobject_cast<TestFrame*>(windows[w])->ui().Text3[i]->text(); };
        QTRY_COMPARE(box(0, 1), QString("+0.5000"));
        QTRY_COMPARE(box(1, 1), QString("50"));
        QTRY_COMPARE(switchStates(qobject_cast<DiagnostMD*>(windows[2])), QString("10100101"));
        QTRY_COMPARE(box(3, 1), QString("1"));
        QCOMPARE(box(3, 2), QString("0.5"));
        QCOMPARE(box(3, 3), QString("0.2"));
        const QStringList labels{"地址：005(05H)", "地址：007(07H)", "地址：008(08H)", "地址：006(06H)"};
        for (int i = 0; i < windows.size(); ++i)
            QCOMPARE(addressShown(windows[i]), labels[i]);
        for (TestWindow* w : windows)
            w->close();
    }

    // Every window shows the address it polls in the part of it in view at its opening.
    void addressInView_data() { rxtest::modelPerWindowRows(); }
    void addressInView()
    {
        RX_SKIP_UNDER_WINE("its fonts are not those of Windows");
        QFETCH(QString, model);
        WindowRig rig(settableModule(model.toLatin1(), 12), asTechnician);
        QVERIFY(rig.w);
        QCOMPARE(addressShown(rig.w), QString("地址：012(0CH)"));
        QVERIFY(whollyInView(rig.w->findChild<QLabel*>(QStringLiteral("LabAddress"))));
    }

    // The four-wire window on module 3 keeps reading module 3 when row 001, a single-phase
    // module, is clicked; the next Test opens the single-phase window on module 1 beside it.
    void clickingAnotherRowLeavesAnOpenWindowAlone()
    {
        BenchOnLine rig;
        auto& singlePhase = rig.sim.addModule(settableModule("W247", 1));
        singlePhase.setReg(0x10, 10000);
        singlePhase.setReg(0x15, 49900);
        rig.sim.addModule(settableModule("W847", 3)).setReg(0x19, 50000);
        QVERIFY(rig.scan(1, 3));
        TestFrame* fourWire = openFrame(rig, 1);
        QVERIFY(fourWire);
        QTRY_COMPARE(fourWire->ui().Text3[10]->text(), QString("50.0"));

        rig.clickRow(0);
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(1));
        rig.sim.clearRecords();
        QVERIFY(QTest::qWaitFor([&] { return polls(rig.sim).size() >= 4; }, 3000));
        QCOMPARE(pollsSeen(rig.sim), QSet<QByteArray>{pollFrame(3, 14)});
        QTRY_COMPARE(fourWire->ui().Text3[10]->text(), QString("50.0"));
        QCOMPARE(addressShown(fourWire), QString("地址：003(03H)"));

        click(rig.main().Command4);
        auto* single = qobject_cast<TestFrame*>(rig.bench->registry().window(WindowId::Diagnost24, 1));
        QVERIFY(single && single != fourWire);
        QTRY_COMPARE(single->ui().Text3[6]->text(), QString("49.9"));
        QCOMPARE(addressShown(single), QString("地址：001(01H)"));
        QVERIFY(fourWire->isVisible());
        rig.sim.clearRecords();
        QTRY_VERIFY(polls(rig.sim).contains(pollFrame(3, 14)) && polls(rig.sim).contains(pollFrame(1, 10)));
        QTRY_COMPARE(fourWire->ui().Text3[10]->text(), QString("50.0"));
        fourWire->close();
        single->close();
    }

    // Two single-phase modules: a window each, labelled with its address, each showing its own
    // module's voltage, the second moved off the first; Test again brings the same window back.
    void twoModulesOfOneModelHaveAWindowEach()
    {
        BenchOnLine rig;
        rig.sim.addModule(settableModule("W247", 1)).setReg(0x10, 10000);
        rig.sim.addModule(settableModule("W247", 2)).setReg(0x10, 5000);
        QVERIFY(rig.scan(1, 2));
        TestFrame* first = openFrame(rig, 0);
        TestFrame* second = openFrame(rig, 1);
        QVERIFY(first && second && first != second);
        QCOMPARE(addressShown(first), QString("地址：001(01H)"));
        QCOMPARE(addressShown(second), QString("地址：002(02H)"));
        QTRY_COMPARE(first->ui().Text3[1]->text(), QString("1"));
        QTRY_COMPARE(second->ui().Text3[1]->text(), QString("0.5"));
        QVERIFY(first->isVisible());
        QCOMPARE(first->frameGeometry().topLeft(), centredTopLeft(first));
        QCOMPARE(second->frameGeometry().topLeft(),
                 first->frameGeometry().topLeft() + QPoint(kCascadeStep, kCascadeStep));

        // Closed and opened again: the window of that module, its clock where it stood.
        first->ElapsedSeconds = 7;
        first->close();
        rig.sim.clearRecords();
        QTRY_VERIFY(polls(rig.sim).size() >= 3);
        QCOMPARE(pollsSeen(rig.sim), QSet<QByteArray>{pollFrame(2, 10)});
        QCOMPARE(openRow(rig, 0), first);
        QCOMPARE(first->ElapsedSeconds, std::int16_t(7));
        QCOMPARE(rig.bench->registry().windows().size(), 2);
        QTRY_COMPARE(first->ui().Text3[1]->text(), QString("1"));
        first->close();
        second->close();
    }

    // The configuration gives module 1 the address 9: its window polls 9 and says so. A
    // window that stood for address 9 is closed and the moved one takes its place.
    void windowsFollowTheirModuleToANewAddress_data()
    {
        QTest::addColumn<bool>("windowAtNine");
        QTest::newRow("no window at the new address") << false;
        QTest::newRow("a window at the new address") << true;
    }
    void windowsFollowTheirModuleToANewAddress()
    {
        QFETCH(bool, windowAtNine);
        BenchOnLine rig;
        rig.sim.addModule(settableModule("W247", 1)).setReg(0x10, 10000);
        rig.sim.addModule(settableModule("W247", 9)).setReg(0x10, 2500);
        QVERIFY(rig.scan(1, 9));
        QPointer<TestFrame> nine;
        if (windowAtNine) {
            nine = openFrame(rig, 1);
            QVERIFY(nine);
            QTRY_COMPARE(nine->ui().Text3[1]->text(), QString("0.25"));
        }
        TestFrame* w = openFrame(rig, 0);
        QVERIFY(w);
        QTRY_COMPARE(w->ui().Text3[1]->text(), QString("1"));
        rig.sim.module(9)->faults.silent = true; // gone quiet, so that module 1 can have its address

        QVERIFY(configureSelected(rig, "9"));
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("009(09H)"));

        QCOMPARE(addressShown(w), QString("地址：009(09H)"));
        QCOMPARE(rig.bench->registry().window(WindowId::Diagnost24, 9), w);
        QVERIFY(!rig.bench->registry().window(WindowId::Diagnost24, 1));
        QTRY_VERIFY(!nine); // closed and gone
        rig.sim.clearRecords();
        QTRY_VERIFY(polls(rig.sim).size() >= 3);
        QCOMPARE(pollsSeen(rig.sim), QSet<QByteArray>{pollFrame(9, 10)});
        QTRY_COMPARE(w->ui().Text3[1]->text(), QString("1"));
        w->close();
    }

    // The text line owed after an energy clear follows the module cleared: closed before a
    // complete reply came, the window of module 1 goes with the module to address 9 and
    // sends the line there after its first complete reply.
    void theOwedTextLineFollowsTheModule()
    {
        BenchOnLine rig;
        rig.sim.addModule(settableModule("W247", 1)).setReg(0x10, 10000);
        QVERIFY(rig.scan(1, 1));
        TestFrame* w = openFrame(rig, 0);
        QVERIFY(w);
        rig.sim.module(1)->faults.silent = true;
        click(w->ui().Command4);
        QTRY_VERIFY(rig.sim.requests().contains(energyClearFrame(1)));
        QVERIFY(rig.waitIdle());
        QVERIFY(w->EnergyClearPending);
        w->close();
        rig.sim.module(1)->faults.silent = false;

        QVERIFY(configureSelected(rig, "9"));
        rig.sim.clearRecords();
        QCOMPARE(openRow(rig, 0), w);
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(9)));
        QCOMPARE(rig.sim.requests().mid(0, 2), QList<QByteArray>({pollFrame(9, 10), textFrame(9)}));
        QVERIFY(!w->EnergyClearPending);
        w->close();
    }

    // With row 1 selected, the four-wire window of module 2 clears module 2's energy, sends the
    // text line to module 2 and sends its calibration commands there.
    void commandsGoToTheWindowsModule()
    {
        BenchOnLine rig;
        rig.sim.addModule(settableModule("W847", 1, 22, 22));
        rig.sim.addModule(settableModule("W847", 2, 22, 22)).setReg(0x19, 50000);
        QVERIFY(rig.scan(1, 2));
        TestFrame* w = openFrame(rig, 1);
        QVERIFY(w);
        rig.clickRow(0);

        click(w->ui().Option1); // debug mode: polling stops
        QVERIFY(rig.waitIdle());
        rig.sim.clearRecords();
        click(w->ui().Comv);
        QTRY_COMPARE(w->ui().Labfhzj->text(), QString("22"));
        click(w->ui().Command4); // the energy clear starts polling again
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(2)));
        QVERIFY(rig.waitIdle());
        const QList<QByteArray> seen = rig.sim.requests().mid(0, 4);
        QCOMPARE(seen,
                 QList<QByteArray>({shortPrivateFrame(2, 0x31), energyClearFrame(2), pollFrame(2, 14), textFrame(2)}));
        for (const QByteArray& r : rig.sim.requests())
            QCOMPARE(int(quint8(r[0])), r == textFrame(2) ? int('&') : 2);
        w->close();
    }

    // The windows that do not centre open at the same place, and two of a kind that centre
    // open at the same place: each opens a cascade step off the ones already open, and one
    // that would leave the screen starts again at its top left.
    void windowsOpenOffEachOther()
    {
        BenchOnLine rig;
        for (int a = 1; a <= 4; ++a)
            rig.sim.addModule(settableModule("N247", std::uint8_t(a)));
        rig.sim.addModule(settableModule("W947", 5));
        rig.sim.addModule(settableModule("D905", 6));
        QVERIFY(rig.scan(1, 6));
        rig.screen.screen = QSize(1024, 296);
        QList<TestWindow*> opened;
        for (int row : {4, 5, 0, 1, 2})
            opened << openRow(rig, row);
        QList<QPoint> at;
        for (TestWindow* w : opened) {
            QVERIFY(w);
            at << w->frameGeometry().topLeft();
        }
        const int s = kCascadeStep;
        // The frequency window is 176 pixels high (no tool of these offered on it, so no tool
        // strip), the switch-input window 258 with its strip: a fourth step would take the
        // frequency window off a screen 296 high, so it starts a new cascade one step to the
        // right of the first.
        QCOMPARE(at,
                 QList<QPoint>({QPoint(0, 0), QPoint(s, s), QPoint(2 * s, 2 * s), QPoint(3 * s, 3 * s), QPoint(s, 0)}));
        for (TestWindow* w : opened)
            w->close();
    }
};

QTEST_MAIN(TestBoundWindows)
#include "tst_boundwindows.moc"
