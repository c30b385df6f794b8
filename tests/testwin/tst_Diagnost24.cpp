/*
 * Tests a single-phase test window end to end: clicks and typed text go into its controls, a
 * simulated serial line and module answer it, and the checks read back the boxes, the messages and
 * the exact frames sent. Each test builds its own WindowRig, which holds the window, the main
 * window, the line and the recorded messages, so no state passes from one test to the next. The
 * usual path is to load registers into the module, let the window poll, then compare what it
 * shows. Since the window polls on its own timer throughout, the tests clear the line's records
 * before they count or order requests.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/frmComm.h"
#include "link/frames.h"
#include "testsupport.h"
#include "testwin/Diagnost24.h"

using namespace rx;
using rxtest::WindowRig;

namespace {

// Registers 0x0010..0x0019 of a single-phase module, as the window decodes them.
struct Registers {
    // In the window's scaling 10000 is 100 % of a range, so the defaults stand for 100 % voltage
    // and 50 % current. The power factor has four decimals (7071 is 0.7071) and the frequency
    // three (50000 is 50 Hz).
    std::uint16_t u = 10000, i = 5000, p = 0x1388, q = 0x1388, pf = 7071, f = 50000;
    std::uint32_t ep = 0, eq = 0;
};

// The two energies take two 16-bit registers each, 0x16-0x17 and 0x18-0x19, so the block is ten
// registers long, the count asked for by pollFrame(1, 10).
void load(sim::Module& m, const Registers& r)
{
    m.setReg(0x10, r.u);
    m.setReg(0x11, r.i);
    m.setReg(0x12, r.p);
    m.setReg(0x13, r.q);
    m.setReg(0x14, r.pf);
    m.setReg(0x15, r.f);
    m.setReg32(0x16, r.ep);
    m.setReg32(0x18, r.eq);
}

// Keeps only frames equal to the given one byte for byte, in the order sent. The size of the
// result tells how often a frame went out; comparing the result with the full record tells whether
// anything else did.
QList<QByteArray> requestsLike(const sim::VirtualLine& line, const QByteArray& frame)
{
    QList<QByteArray> l;
    for (const QByteArray& r : line.requests())
        if (r == frame)
            l << r;
    return l;
}

// A variant of the window whose mode buttons can be clicked, for the frame's machinery that
// the single-phase window itself never lets a user reach.
WindowDescription debugDescription()
{
    // Starts from the real window's description and lifts only the disabling of the two mode
    // buttons and of the hide/show button, so everything else under test stays as in the real
    // window. The changed form name sets the variant apart.
    WindowDescription s = diagnost24Description();
    s.formName = "Diagnost24Debug";
    s.frame.mode.option1Disabled = s.frame.mode.option2Disabled = false;
    s.frame.hideShowDisabled = false;
    return s;
}

// Handed to WindowRig in place of a model name, so the rig builds this variant.
std::unique_ptr<TestWindow> debugVariant(TestHost& host, std::uint8_t address)
{
    return std::make_unique<TestFrame>(host, debugDescription(), address);
}

// Module 1: a plain module holding the default Registers, which the test sets.
std::unique_ptr<sim::Module> plainModule()
{
    // The rig takes over the module. Tests reach it later through rig.module() to change registers
    // or set faults while the window is polling.
    auto m = std::make_unique<sim::Module>(1, "ZZZZ", nullptr);
    load(*m, Registers{});
    return m;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it supplies the rows for the slot of the same name, which then runs once per row with a fresh
// rig.
class TestDiagnost24 : public QObject {
    Q_OBJECT

private slots:
    void opensFromTheMainWindow()
    {
        WindowRig rig("W247", rxtest::asTechnician);
        TestFrame* w = rig.frame(WindowId::Diagnost24);
        QVERIFY(w);
        // The rig's frame must be the very object the registry holds for this window id, not a
        // second window that looks alike.
        QCOMPARE(static_cast<QWidget*>(w), rig.bench->registry().window(WindowId::Diagnost24));
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("RX-MW24(2)产品测试窗口"));
        QCOMPARE(w->clientArea().size(), QSize(twips(6990), twips(2025)));
        QTRY_COMPARE(w->frameGeometry().topLeft(), rxtest::centredTopLeft(w));
        QCOMPARE(w->ui().Label20->text(), QString("0:00:00"));
        QCOMPARE(w->ui().ComVolt->currentText(), QString("0 "));
        QCOMPARE(w->ui().ComCurren->currentText(), QString("0 "));
        QCOMPARE(w->ui().Comphase->currentText(), QString("0 "));
        // These controls serve debugging or the automatic check, and neither is on when the window
        // opens. On a failure the object name tells which control was enabled.
        for (QWidget* off : std::initializer_list<QWidget*>{
                 w->ui().Fraline, w->ui().Fravolt, w->ui().Fraphase, w->ui().Option1, w->ui().Option2, w->ui().Command5,
                 w->ui().comi, w->ui().Comv, w->ui().Comfzjz, w->ui().ComPhaseAngle, w->ui().Command7, w->ui().comzbzj})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(w->ui().Option2->isChecked());
        QVERIFY(w->ui().Command4->isEnabled());
        QCOMPARE(w->ui().Text6->text(), QString("200"));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("54"));
        QCOMPARE(w->ui().Text5->toPlainText(), QString("超标提示窗口\n"));
        QVERIFY(rig.main().isEnabled());
        // It polls its module every 200 ms.
        rig.sim.clearRecords();
        QTest::qWait(1050);
        // 1050 ms at one poll per 200 ms gives about five. The bounds of 3 and 6 leave room for a
        // slow machine but still catch a period that is far off.
        const int polls = int(requestsLike(rig.sim, pollFrame(1, 10)).size());
        QVERIFY2(polls >= 3 && polls <= 6, qPrintable(QString::number(polls)));
        // The bytes spelled out: address 01, function 03, first register 0010, count 000A, then
        // the CRC. This ties the frame builder that the other tests rely on to a literal value.
        QCOMPARE(pollFrame(1, 10).toHex(), QByteArray("01030010000ac408"));
        QTRY_COMPARE(w->ui().Text3[1]->text().isEmpty(), false);
        w->close();
    }

    void plainDisplay()
    {
        WindowRig rig(plainModule(), "W247");
        // The registers carry signs in two ways, and the test covers both: the current is two's
        // complement, while the powers, the power factor and the energies have a top bit for the
        // sign and a plain magnitude below it.
        Registers r;
        r.u = 10000;         // 100 % of 220 V
        // 65535 - 4999 is 60536, which read as a signed 16-bit number is -5000, so -50 % of 5 A
        // gives the "-2.5" expected below.
        r.i = 0xFFFF - 4999; // -50 % of 5 A: two's complement
        // The magnitude 2500 is a quarter of full scale: 0.25 x 220 x 5 = 275, shown with the sign
        // in front and four decimals.
        r.p = 0x8000 | 2500; // negative active power
        r.q = 2500;
        r.pf = 0x8000 | 8660;
        // 0xC305 is 49925, that is 49.925 Hz, shown with one decimal as "49.9".
        r.f = 0xC305;
        // An energy is scaled by both ranges and divided by 3600000: 3600 x 220 x 5 / 3600000 =
        // 1.1, and 7200 gives 2.2 in the same way.
        r.ep = 0x80000E10; // -3600
        r.eq = 7200;
        load(rig.module(), r);
        rig.ui().Text1->setText("220");
        rig.ui().Text2->setText("5");
        // The registers and ranges were changed while the window was already polling, so the boxes
        // are compared only after further polls.
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString("220"));
        QCOMPARE(rig.box(2), QString("-2.5"));
        QCOMPARE(rig.box(3), QString("-275.0000"));
        QCOMPARE(rig.box(4), QString("+275.0000"));
        QCOMPARE(rig.box(5), QString("-0.866"));
        QCOMPARE(rig.box(6), QString("49.9"));
        QCOMPARE(rig.box(0), QString("-1.100"));
        QCOMPARE(rig.box(7), QString("+2.200"));
        for (int i = 0; i < 8; ++i)
            QVERIFY(!TestFrame::isRed(rig.ui().Text3[i]));
    }

    void automaticCheckMarksAndCollects()
    {
        // The readings are chosen so that one tick yields passes and failures side by side:
        // voltage and frequency fail, current passes. The check must mark just the failing boxes
        // and still pick the nearest test points for the combos.
        WindowRig rig(plainModule(), "W247");
        Registers r;
        r.u = 9900;  // 99 % of the range: outside the 0.16 % band of the 100 % point
        r.i = 5000;  // 50 %: passes
        r.pf = 7071; // +0.7071, reactive positive: the 45 degree point
        // Active power must agree with the other readings: 0.5 x 1 x 0.7071 is 0.35355, or 3536 in
        // the register's scale. Reactive power has the same value because sine and cosine are
        // equal at 45 degrees.
        r.p = 3536;  // 0.3536 = 0.5 x 1 x 0.7071
        r.q = 3536;
        r.f = 48000; // 48 Hz: abnormal
        load(rig.module(), r);
        rig.ui().Text1->setText("100");
        rig.ui().Text2->setText("");
        QTest::mouseClick(rig.ui().CheAutodata, Qt::LeftButton);
        // Ticking the check enables the three point frames at once, before any reply comes in.
        QVERIFY(rig.ui().Fraline->isEnabled() && rig.ui().Fravolt->isEnabled() && rig.ui().Fraphase->isEnabled());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.ui().Text2->text(), QString("1")); // an empty range becomes 1
        QCOMPARE(rig.ui().ComVolt->currentText(), QString("100"));
        QCOMPARE(rig.ui().ComCurren->currentText(), QString("50"));
        QCOMPARE(rig.ui().Comphase->currentText(), QString("45"));
        QCOMPARE(rig.box(1), QString("99超标"));
        QVERIFY(TestFrame::isRed(rig.ui().Text3[1]));
        QCOMPARE(rig.box(2), QString("0.5"));
        QVERIFY(!TestFrame::isRed(rig.ui().Text3[2]));
        QVERIFY(rig.box(6).endsWith("不正常"));
        QVERIFY(TestFrame::isRed(rig.ui().Text3[6]));
        QVERIFY(rig.ui().Text5->toPlainText().startsWith("A相"));
        QVERIFY(rig.ui().Text5->toPlainText().contains("电压超标"));

        // Off again: the plain display turns the boxes black; the combos keep their points.
        QTest::mouseClick(rig.ui().CheAutodata, Qt::LeftButton);
        QVERIFY(!rig.ui().Fraline->isEnabled());
        QVERIFY(rig.waitPoll(2));
        QVERIFY(!TestFrame::isRed(rig.ui().Text3[1]));
        QCOMPARE(rig.box(1), QString("99"));
        QCOMPARE(rig.ui().ComVolt->currentText(), QString("100"));
    }

    void onlyAFullReplyShowsReadings_data()
    {
        // A full reply has 25 bytes: address, function and byte count, 20 data bytes for ten
        // registers, and two CRC bytes. The rows miss that length by one on either side.
        QTest::addColumn<int>("truncate");
        QTest::addColumn<int>("extra");
        QTest::newRow("24 bytes") << 1 << 0;
        QTest::newRow("26 bytes") << 0 << 1;
    }
    void onlyAFullReplyShowsReadings()
    {
        WindowRig rig(plainModule(), "W247");
        Registers r;
        r.ep = 3600000;
        load(rig.module(), r);
        // A good reply has to come first, so that box 0 holds an energy that can be kept. The
        // ranges count as 1 here, so 3600000 shows as "+1.000".
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(0), QString("+1.000"));
        QFETCH(int, truncate);
        QFETCH(int, extra);
        rig.module().faults.truncate = truncate;
        rig.module().faults.extra = extra;
        // The energy is doubled together with the fault. Without a new value in the module, a kept
        // energy and a refreshed one would look the same.
        r.ep = 7200000;
        load(rig.module(), r);
        QVERIFY(rig.waitPoll(2));
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(rig.box(i).isEmpty(), qPrintable(rig.box(i)));
        // A 26-byte reply still refreshes the energies; a 24-byte one keeps the last ones.
        QCOMPARE(rig.box(0), extra ? QString("+2.000") : QString("+1.000"));
    }

    void clockCounts()
    {
        // The clock's texts differ in form: "0:00:00" is what the window shows on opening, while a
        // running clock pads with blanks, as in " 0: 0: 1".
        WindowRig rig(plainModule(), "W247");
        QTRY_COMPARE_WITH_TIMEOUT(rig.ui().Label20->text(), QString(" 0: 0: 1"), 2500);
        QTest::mouseClick(rig.ui().Command3, Qt::LeftButton);
        QVERIFY(!rig.ui().Command3->isEnabled());
        QVERIFY(rig.ui().Command1->isEnabled());
        const QString frozen = rig.ui().Label20->text();
        // Longer than one second, so a clock still running would have changed its text by then.
        QTest::qWait(1200);
        QCOMPARE(rig.ui().Label20->text(), frozen);
        QTest::mouseClick(rig.ui().Command1, Qt::LeftButton);
        QVERIFY(!rig.ui().Command1->isEnabled());
        // Command1 starts the count again from zero instead of going on from the frozen time. This
        // is read straight after the click, before the next second can pass.
        QCOMPARE(rig.w->ElapsedSeconds, std::int16_t(0));
        QTRY_COMPARE_WITH_TIMEOUT(rig.ui().Label20->text(), QString(" 0: 0: 1"), 2500);
    }

    void pollingPeriod()
    {
        // Ticking Check1 takes the period from Text6, and unticking it goes back to 100 ms and
        // writes that into the box. Each step below therefore has to untick the box before it can
        // try another period.
        WindowRig rig(plainModule(), "W247");
        rig.ui().Text6->setText("500");
        QTest::mouseClick(rig.ui().Check1, Qt::LeftButton);
        rig.sim.clearRecords();
        QTest::qWait(1600);
        const int polls = int(rig.sim.requests().size());
        // 1600 ms at 500 ms per poll gives about three, with one either way allowed.
        QVERIFY2(polls >= 2 && polls <= 4, qPrintable(QString::number(polls)));

        rig.ui().Text6->setText("abc");                     // no number: 0, no ticks
        QTest::mouseClick(rig.ui().Check1, Qt::LeftButton); // unticked: 100 ms
        QCOMPARE(rig.ui().Text6->text(), QString("100"));
        rig.ui().Text6->setText("abc");
        QTest::mouseClick(rig.ui().Check1, Qt::LeftButton);
        // The records are cleared only after this wait, so that a poll sent before the timer
        // stopped is not counted in the silent 500 ms.
        QVERIFY(rig.waitPoll(0));
        rig.sim.clearRecords();
        QTest::qWait(500);
        QCOMPARE(rig.sim.requests().size(), 0);

        // A period the timer cannot take is refused and the box unticked.
        QTest::mouseClick(rig.ui().Check1, Qt::LeftButton); // back to 100
        rig.ui().Text6->setText("70000");
        QTest::mouseClick(rig.ui().Check1, Qt::LeftButton);
        QCOMPARE(rig.messages.texts().value(0), QString("发送周期应在0到65535毫秒之间！"));
        QVERIFY(!rig.ui().Check1->isChecked());
        rig.sim.clearRecords();
        QTest::qWait(450);
        // About four polls fit into 450 ms at the 100 ms period. Had the refused value reached the
        // timer, there would be none.
        QVERIFY(rig.sim.requests().size() >= 3); // still every 100 ms
    }

    void com40AppendsOnce()
    {
        // The first click turns "54" into "54400000". The second must leave the text alone and
        // give a message, since the suffix is already there.
        WindowRig rig(plainModule(), "W247");
        QTest::mouseClick(rig.ui().Com40, Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("54400000"));
        QTest::mouseClick(rig.ui().Com40, Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("54400000"));
        QCOMPARE(rig.messages.texts(), QStringList({"文本框中字符有错或已经输入“400000”！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("输入提示！"));
    }

    void codeButtonsActOnlyInDebugMode()
    {
        WindowRig rig(plainModule(), "W247");
        // The text "xx" is no code that a button writes, so any effect of the click would show. In
        // debug mode the same button writes "57".
        rig.ui().checkoutsendtxt->setText("xx");
        QTest::mouseClick(rig.ui().codeButtons[1], Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("xx"));
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
    }

    // The energy clear: polling goes on at once, and the text line follows the module's next
    // complete reply, once.
    void energyClearResumesPolling()
    {
        WindowRig rig(plainModule(), "W247");
        QVERIFY(rig.waitPoll(1));
        rig.sim.clearRecords();
        QTest::mouseClick(rig.ui().Command4, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(1)));
        // A copy, because polling goes on and the line's own record keeps growing while the
        // positions are compared.
        const QList<QByteArray> seen = rig.sim.requests();
        // The order on the wire must be clear, poll, text line, with nothing in between. The text
        // line waits for a full reply to the poll, which is why it comes third.
        const auto at = seen.indexOf(energyClearFrame(1));
        QVERIFY(at >= 0);
        QCOMPARE(seen.value(at + 1), pollFrame(1, 10));
        QCOMPARE(seen.value(at + 2), textFrame(1)); // right after the first full reply
        // The count is that of the reply's bytes: the six given in hex below and two of CRC.
        QCOMPARE(rig.ui().Labfhzj->text(), QString("8"));
        // The standard reply, as two-digit bytes run together.
        QCOMPARE(rig.ui().Text4->toPlainText(),
                 QString::fromLatin1(withCrc(QByteArray::fromHex("011000A70001")).toHex().toUpper()));
        QVERIFY(!rig.frame()->EnergyClearPending);
        // Several more full replies pass, each of which would send the text line again if the
        // pending mark were not dropped after the first.
        QVERIFY(rig.waitPoll(3));
        QCOMPARE(requestsLike(rig.sim, textFrame(1)).size(), 1); // once
    }

    // The text line owed after an energy clear belongs to the module cleared. Closed before a
    // complete reply came, the window sends it to that module after its first complete reply
    // when opened again; a window opened meanwhile for another module of the model is a
    // window of its own, which owes that module nothing.
    void pendingTextLineBelongsToTheModule_data()
    {
        QTest::addColumn<bool>("otherFirst");
        QTest::newRow("opened again for the module cleared") << false;
        QTest::newRow("another module's window in between") << true;
    }
    void pendingTextLineBelongsToTheModule()
    {
        QFETCH(bool, otherFirst);
        WindowRig rig(plainModule(), "W247");
        auto other = std::make_unique<sim::Module>(11, "ZZZZ", nullptr);
        load(*other, Registers{});
        rig.sim.addModule(std::move(other));
        QVERIFY(rig.waitPoll(1));
        // With no reply coming back, the text line stays owed. The mark can then be seen set
        // before the window is closed.
        rig.module().faults.silent = true; // the clear and the polls after it get no reply
        QTest::mouseClick(rig.ui().Command4, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(energyClearFrame(1)));
        QVERIFY(rig.waitPoll(1));
        QVERIFY(rig.frame()->EnergyClearPending);
        // Nothing came back: an empty dump and a count of 0.
        QCOMPARE(rig.ui().Labfhzj->text(), QString("0"));
        QCOMPARE(rig.ui().Text4->toPlainText(), QString());
        rig.w->close();
        // The module must answer again before the window is reopened, as only a complete reply
        // releases the text line.
        rig.module().faults.silent = false;

        if (otherFirst) {
            rig.sim.clearRecords();
            auto* eleven = qobject_cast<TestFrame*>(rig.bench->registry().open(*rig.bench, "W247", 11));
            QVERIFY(eleven && eleven != rig.w);
            QVERIFY(!eleven->EnergyClearPending);
            QVERIFY(rig.waitPoll(4));
            // Comparing the filtered list with the whole record fails on any other frame, so a
            // text line to either module would be noticed.
            QCOMPARE(requestsLike(rig.sim, pollFrame(11, 10)), rig.sim.requests()); // polls of module 11 only
            eleven->close();
            // Module 11's window must have finished its traffic before the records are cleared, or
            // a late poll of it would upset the order checked below.
            QVERIFY(rig.waitIdle());
        }
        rig.sim.clearRecords();
        // The registry gives back the same window object for the same module, which is how the
        // pending mark outlives the closing.
        QCOMPARE(rig.bench->registry().open(*rig.bench, "W247", 1), rig.w);
        QVERIFY(rig.waitPoll(4));
        QCOMPARE(rig.sim.requests().mid(0, 2), QList<QByteArray>({pollFrame(1, 10), textFrame(1)}));
        QCOMPARE(requestsLike(rig.sim, textFrame(1)).size(), 1);
    }

    // With the check on, a range box that reads 0 counts as 1; the box the operator is typing
    // in keeps what is typed, and only once the focus has left it does the check write "1".
    void theCheckLeavesARangeBeingTypedAlone()
    {
        WindowRig rig(plainModule(), "W247"); // 100 % voltage, 50 % current
        QTest::mouseClick(rig.ui().CheAutodata, Qt::LeftButton);
        rig.w->activateWindow();
        // A box gets the keyboard focus only in an active window, and the whole test turns on
        // which box has it.
        QVERIFY(QTest::qWaitForWindowActive(rig.w));
        rxtest::type(rig.ui().Text2, "0");
        QVERIFY(rig.ui().Text2->hasFocus());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.ui().Text2->text(), QString("0"));
        QCOMPARE(rig.box(2), QString("0.5")); // computed with 1
        // The keys are added to the "0" that was kept. Had the check written "1" into the box, the
        // text would now read "1.5". With a range of 0.5, the 50 % current gives 0.25.
        QTest::keyClicks(rig.ui().Text2, ".5");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.ui().Text2->text(), QString("0.5"));
        QCOMPARE(rig.box(2), QString("0.25"));
        rxtest::type(rig.ui().Text2, "0");
        // Moving the focus to the other range box is what allows the check to replace the "0".
        rig.ui().Text1->setFocus();
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.ui().Text2->text(), QString("1"));
    }

    void reopeningKeepsTheWindowState()
    {
        WindowRig rig(plainModule(), "W247");
        Registers r;
        r.ep = 3600000;
        load(rig.module(), r);
        // Clock, period and count are all moved off their opening values first. Otherwise the
        // later checks could not tell a reset from a value that never changed.
        QTRY_COMPARE_WITH_TIMEOUT(rig.ui().Label20->text(), QString(" 0: 0: 1"), 2500);
        rig.ui().Text6->setText("123");
        rig.ui().Labfhzj->setText("42");
        rig.w->close();
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.waitPoll(0));
        rig.sim.clearRecords();
        QTest::qWait(500);
        QVERIFY(rig.sim.requests().isEmpty()); // closing stopped all its traffic

        // Silenced before the window reopens, so the "+1.000" expected below can come only from
        // data kept by the window and not from a fresh reply.
        rig.module().faults.silent = true;
        QCOMPARE(rig.bench->registry().open(*rig.bench, "W247", 1), rig.w);
        QCOMPARE(rig.ui().Label20->text(), QString("0:00:00"));
        QCOMPARE(rig.ui().Text6->text(), QString("200"));
        QCOMPARE(rig.ui().Labfhzj->text(), QString("0"));
        // The energies of the last full reply from before the closing, with no reply now.
        QStringList shown;
        // Collects every text the box takes on, so the energy counts even if it is replaced again
        // before the test looks.
        connect(rig.ui().Text3[0], &QLineEdit::textChanged, this, [&](const QString& t) { shown << t; });
        QTRY_VERIFY_WITH_TIMEOUT(shown.contains("+1.000"), 2000);
        QVERIFY(rig.box(1).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig.ui().Label20->text(), QString(" 0: 0: 2"), 2500);
    }

    void debugModeRefusedWhileTheCheckRuns()
    {
        // The real window's Option1 is disabled, so the refusal can be reached only in the debug
        // variant. After it the mode must be as before: Option2 checked and the timer still
        // polling.
        WindowRig rig(plainModule(), debugVariant);
        QTest::mouseClick(rig.ui().CheAutodata, Qt::LeftButton);
        QTest::mouseClick(rig.ui().Option1, Qt::LeftButton);
        QCOMPARE(rig.messages.texts(), QStringList({"请先停止'自动检验数据'再进行调试！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("提示！"));
        QVERIFY(rig.ui().Option2->isChecked());
        QVERIFY(rig.ui().Timer1->isEnabled());
    }

    void debugModeStopsPollingAndEnablesTheCommands()
    {
        WindowRig rig(plainModule(), debugVariant);
        QTest::mouseClick(rig.ui().Option1, Qt::LeftButton);
        QVERIFY(!rig.ui().Timer1->isEnabled());
        QVERIFY(!rig.ui().CheAutodata->isEnabled());
        for (QWidget* on : std::initializer_list<QWidget*>{rig.ui().comi, rig.ui().Comv, rig.ui().comzbzj,
                                                           rig.ui().Command7, rig.ui().Comajfw})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        // The two calibrations stay disabled on entering debug mode, as each waits for a matching
        // code button: the second button enables one, the third the other.
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
        QVERIFY(!rig.ui().ComPhaseAngle->isEnabled());
        QVERIFY(!rig.ui().FraOrder->isEnabled());
        // The code buttons work now: "Ia" writes 57 and enables the rated-value calibration.
        QTest::mouseClick(rig.ui().codeButtons[1], Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("57"));
        QVERIFY(rig.ui().Comfzjz->isEnabled());
        QTest::mouseClick(rig.ui().codeButtons[2], Qt::LeftButton);
        QVERIFY(rig.ui().ComPhaseAngle->isEnabled());
        // Back to reading mode disables them again and polls.
        QTest::mouseClick(rig.ui().Option2, Qt::LeftButton);
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
        QVERIFY(!rig.ui().ComPhaseAngle->isEnabled());
        QVERIFY(rig.ui().Timer1->isEnabled());
        QVERIFY(rig.ui().CheAutodata->isEnabled());
    }

    void hideAndShowTheDebugArea()
    {
        // The debug variant is needed because Command5 is disabled in the real window. The area
        // starts out visible, so the button offers to hide it.
        WindowRig rig(plainModule(), debugVariant);
        QCOMPARE(rig.ui().Command5->text(), QString("隐藏调试窗口"));
        rxtest::hideShowRoundTrip(rig.frame());
    }

    void calibrationCommandsOnTheWire()
    {
        WindowRig rig(plainModule(), debugVariant);
        // Debug mode stops the polling. From here on the line carries only the commands clicked,
        // which lets the test compare requests by position.
        QTest::mouseClick(rig.ui().Option1, Qt::LeftButton);
        QVERIFY(rig.waitPoll(0));
        rig.sim.clearRecords();
        QTest::mouseClick(rig.ui().Comv, Qt::LeftButton);
        QTRY_COMPARE(rig.sim.requests().value(0), shortPrivateFrame(1, 0x31));
        QVERIFY(rig.waitPoll(0));

        // Standard values: confirmed twice, the counts add up; cancelled, nothing goes out.
        rig.ui().Labfhzj->setText("0");
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        QVERIFY(rig.waitPoll(1));
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        QVERIFY(rig.waitPoll(1));
        // The first record is the Comv command sent above, so the two confirmed ones start at
        // position 1.
        QCOMPARE(rig.sim.requests().mid(1),
                 QList<QByteArray>({shortPrivateFrame(1, 0x37), shortPrivateFrame(1, 0x37)}));
        QCOMPARE(rig.messages.shown.size(), 2);
        QCOMPARE(rig.messages.shown[0].text, QString("你确定要置标准数吗？按ENTER确认"));
        const int count = rig.ui().Labfhzj->text().toInt();
        // The answer is set before the click because the prompt takes it as soon as it appears.
        // The request count must then stay at 3: one Comv frame and two standard-value frames.
        rig.messages.answers = {MessageBoxes::Answer::Cancel};
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig.messages.shown.size() == 3; }, 1000));
        QVERIFY(rig.waitPoll(0));
        QCOMPARE(rig.sim.requests().size(), 3);
        QCOMPARE(rig.ui().Labfhzj->text().toInt(), count);

        // Neutral rated-value calibration: no prompt, the box goes back to its code.
        QTest::mouseClick(rig.ui().codeButtons[0], Qt::LeftButton);
        QTest::mouseClick(rig.ui().Com40, Qt::LeftButton);
        QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        QVERIFY(rig.waitPoll(1));
        // The text box supplies two parts of the frame: its code 54 is the fourth byte, and the
        // appended 400000 makes up the last three.
        QCOMPARE(rig.sim.requests().last(), QByteArray::fromHex("01D31A54FABE400000"));
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("54"));
    }
};

// The widgets need a QApplication, which this macro creates before it runs the tests. The moc
// output is included after it because the Q_OBJECT class is defined in a source file, not a
// header, and must be complete by then.
QTEST_MAIN(TestDiagnost24)
#include "tst_Diagnost24.moc"
