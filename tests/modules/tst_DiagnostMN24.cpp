/*
 * Tests the frequency window DiagnostMN24, which polls one register and shows it in hertz or
 * kilohertz. Each test opens the window through its own WindowRig, changes the simulated register,
 * the unit or the polling period, and compares the text, the unit divisor or the timer interval.
 * The unit option reaches the display through that divisor, applied when a reply is decoded, so a
 * new unit is checked after further polls.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/frmComm.h"
#include "link/frames.h"
#include "link/line.h"
#include "modules/DiagnostMN24.h"
#include "modules/frequency.h"
#include "testsupport.h"

using namespace rx;
using namespace rxtest;

class TestDiagnostMN24 : public QObject {
    Q_OBJECT

    static QLabel* label4(TestFrame* w) { return w->findChild<QLabel*>(QStringLiteral("Label4")); }
    static QRadioButton* option(TestFrame* w, const char* name)
    {
        return w->findChild<QRadioButton*>(QLatin1String(name));
    }
    // The unit divisor the window gives its decode.
    static int unitDivisor(TestFrame* w) { return w->input({}).own.value(kUnitDivisorInput, 1); }

private slots:
    void opensAsDesigned()
    {
        // Address 10 instead of the default makes the first byte of the poll frame 0a, which shows
        // that the window uses the scanned module's address.
        WindowRig rig(settableModule("N247", 10), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostMN24);
        QVERIFY(w);
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(w->windowTitle(), QString("RX-MN24产品测试窗口"));
        QCOMPARE(w->clientArea().size(), QSize(twips(8430), twips(2640)));
        QVERIFY(w->frameGeometry().topLeft() != centredTopLeft(w)); // not centred
        QCOMPARE(w->minimumSize(), QSize(0, 0));                    // a sizable border
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(10, 1)));
        QCOMPARE(pollFrame(10, 1).toHex(' '), QByteArray("0a 03 00 10 00 01 84 b4"));

        // Both frames in view, the hide/show button clipped beyond the readout frame's width.
        auto* frame4 = w->findChild<QGroupBox*>("Frame4");
        QVERIFY(whollyInView(frame4));
        QVERIFY(whollyInView(w->findChild<QGroupBox*>("FraTimer")));
        QVERIFY(whollyInView(w->findChild<QGroupBox*>("Frame5")));
        QCOMPARE(w->ui().Command5->parentWidget(), frame4);
        QVERIFY(outOfView(w->ui().Command5));
        QCOMPARE(w->ui().Command5->text(), QString("隐藏调试窗口"));
        // A pure readout: no mode frame, no debug band, no check.
        QVERIFY(!w->ui().ModeFrame && !w->ui().Option1 && !w->ui().Text4 && !w->ui().checkoutsendtxt
                && !w->ui().CheAutodata && !w->ui().Text1);
        QVERIFY(!w->findChild<QWidget*>("FraDebug"));

        QCOMPARE(w->findChild<QLabel*>("Label2(6)")->text(), QString("测量频率:"));
        QCOMPARE(label4(w)->text(), QString("Hz"));
        QVERIFY(!option(w, "OptHz")->isChecked() && !option(w, "OptKHz")->isChecked());
        // unitDivisor falls back to 1 when the window supplies no divisor, so 1 stands for hertz
        // in either case.
        QCOMPARE(unitDivisor(w), 1);
        // Text6 opens with 200 while the timer runs at 100 ms: the box has no effect until Check1
        // is ticked.
        QCOMPARE(w->ui().Timer1->interval(), 100);
        QCOMPARE(w->ui().Text6->text(), QString("200"));
    }

    void unitsAndReplies()
    {
        WindowRig rig(settableModule("N247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostMN24);
        QVERIFY(w);
        rig.module().setReg(0x10, 0x0032);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("50")); // hertz before any option is chosen

        // The caption and the divisor change at once, the reading with the next decoded reply: 50
        // / 1000 gives 0.05.
        click(option(w, "OptKHz"));
        QCOMPARE(label4(w)->text(), QString("KHz"));
        QCOMPARE(unitDivisor(w), 1000);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("0.05"));
        rig.module().setReg(0x10, 0x7FFF);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("32.767"));

        click(option(w, "OptHz"));
        QCOMPARE(label4(w)->text(), QString("Hz"));
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("32767"));
        // 0x8032 without bit 15 is 0x32, or 50, so 32767 is the highest frequency that can be
        // shown.
        rig.module().setReg(0x10, 0x8032); // bit 15 is dropped, no sign shown
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("50"));

        // A one-register reply has seven bytes: address, function, byte count, two of data and two
        // of CRC. One byte short, it must empty the box rather than leave the old reading
        // standing.
        rig.module().faults.truncate = 1; // six bytes
        QVERIFY(rig.waitPoll(1));
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString());

        // The unit is 1 again at the next opening.
        click(option(w, "OptKHz"));
        // Closing does not destroy the window, since the same pointer is used after reopening.
        // That is why the unit has to be reset on opening and KHz must be left selected here.
        w->close();
        QVERIFY(rig.waitIdle());
        rig.clickRow(0);
        QTest::mouseClick(rig.main().Command4, Qt::LeftButton);
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(unitDivisor(w), 1);
        QCOMPARE(label4(w)->text(), QString("Hz"));
    }

    void pollingPeriod()
    {
        WindowRig rig(settableModule("N247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostMN24);
        QVERIFY(w);
        // Typing alone does not change the period; ticking Check1 applies the 500.
        type(w->ui().Text6, "500");
        click(w->ui().Check1);
        QCOMPARE(w->ui().Timer1->interval(), 500);
        click(w->ui().Check1); // unticked: back to 100 ms, whatever the box held
        QCOMPARE(w->ui().Text6->text(), QString("100"));
        QCOMPARE(w->ui().Timer1->interval(), 100);
        QVERIFY(w->ui().Timer1->isEnabled());
    }
};

QTEST_MAIN(TestDiagnostMN24)
#include "tst_DiagnostMN24.moc"
