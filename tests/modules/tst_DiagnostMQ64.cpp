/*
 * Tests the three-phase current window DiagnostMQ64, which polls three registers and can send a
 * rated-value command between polls. Each test opens the window through its own WindowRig, sets
 * the simulated registers, presses controls and compares the boxes with the frames on the line.
 * The command takes its code from the box that the code buttons fill, and its coefficient either
 * from that box or from the phase's reading. Polling never stops here, so command frames have to
 * be found among polls.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "link/frames.h"
#include "modules/DiagnostMQ64window.h"
#include "testsupport.h"

using namespace rx;
using namespace rxtest;

class TestDiagnostMQ64 : public QObject {
    Q_OBJECT

    static QPushButton* button(DiagnostMQ64* w, const char* name)
    {
        return w->findChild<QPushButton*>(QLatin1String(name));
    }
    // Text3 is used from index 1 here, giving phases A, B and C in the order of registers 0x10 to
    // 0x12.
    static QStringList boxes(DiagnostMQ64* w)
    {
        return {w->ui().Text3[1]->text(), w->ui().Text3[2]->text(), w->ui().Text3[3]->text()};
    }

private slots:
    void opensAsDesigned()
    {
        WindowRig rig(settableModule("Q657"), asTechnician);
        DiagnostMQ64* w = rig.window<DiagnostMQ64>();
        QVERIFY(w);
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(w->windowTitle(), QString("RX-MQ65产品测试窗口"));
        QCOMPARE(w->clientArea().size(), QSize(twips(7410), twips(2685)));
        QTRY_COMPARE(w->frameGeometry().topLeft(), centredTopLeft(w));
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 3)));
        // The count field is 0003, one register for each phase, read in a single exchange.
        QCOMPARE(pollFrame(1, 3).toHex(' '), QByteArray("01 03 00 10 00 03 04 0e"));

        // Only the readout frame is in view; Command4 is the hide/show button, beyond its width.
        auto* frame4 = w->findChild<QGroupBox*>("Frame4");
        QVERIFY(whollyInView(frame4));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(whollyInView(w->ui().Text3[i]));
        QVERIFY(whollyInView(w->ui().Text1) && whollyInView(w->findChild<QLabel*>("Image1")));
        // The names cross over: ui().Command5 points to the widget named "Command4", while
        // ui().Command4 is null in this window. Looking a button up by object name and by ui()
        // member therefore gives different results.
        QCOMPARE(w->ui().Command5, w->findChild<QPushButton*>("Command4"));
        QCOMPARE(w->ui().Command5->text(), QString("隐藏调试窗口"));
        QCOMPARE(w->ui().Command5->parentWidget(), frame4);
        QVERIFY(outOfView(w->ui().Command5));
        QVERIFY(outOfView(w->ui().ModeFrame) && outOfView(w->ui().Text4));
        QCOMPARE(w->findChild<QLabel*>("Label2(6)")->text(), QString("A相电流:"));
        QCOMPARE(w->findChild<QLabel*>("Label2(8)")->text(), QString("C相电流:"));
        QCOMPARE(w->findChild<QLabel*>("Label3(1)")->text(), QString("电流量程:"));
        QCOMPARE(w->findChild<QLabel*>("Label5")->text(), QString("A"));
        QVERIFY(!w->ui().Text2);
        QCOMPARE(w->ui().Text1->text(), QString("1"));

        // Reading mode for good: the mode frame is disabled; no automatic check in sight.
        QVERIFY(!w->ui().ModeFrame->isEnabled());
        QVERIFY(w->ui().Option2->isChecked());
        // The check box exists but is explicitly hidden, which isHidden() reports. It would not
        // report a widget that is merely clipped from view.
        QVERIFY(w->ui().CheAutodata->isHidden());
        QVERIFY(w->ui().Fraline && !w->ui().Fravolt && !w->ui().Fraphase);
        QVERIFY(!w->ui().Command6 && !w->ui().Comv && !w->ui().Command7 && !w->ui().ComPhaseAngle);
        for (QWidget* off :
             std::initializer_list<QWidget*>{w->ui().comi, w->ui().comzbzj, w->ui().Comajfw, w->ui().Comfzjz})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QCOMPARE(w->ui().comi->text(), QString("电流零点调试"));
        QCOMPARE(w->ui().comzbzj->text(), QString("置标准值"));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("75"));
        QStringList codes;
        for (QPushButton* b : w->ui().codeButtons)
            codes << b->objectName() + '=' + b->text();
        QCOMPARE(codes, QStringList({"Com75=Ia", "Com78=Ib", "Com7B=Ic"}));
    }

    void currentsAndWrongLengthReplies_data()
    {
        QTest::addColumn<int>("truncate");
        QTest::addColumn<int>("extra");
        // A correct reply has 11 bytes: three of header, six of data and two of CRC. The rows miss
        // that length by one on either side.
        QTest::newRow("10 bytes") << 1 << 0;
        QTest::newRow("12 bytes") << 0 << 1;
    }
    void currentsAndWrongLengthReplies()
    {
        QFETCH(int, truncate);
        QFETCH(int, extra);
        WindowRig rig(settableModule("Q657"), asTechnician);
        DiagnostMQ64* w = rig.window<DiagnostMQ64>();
        QVERIFY(w);
        // The registers hold 10000, 5000 and 0. Divided by 10000 and multiplied by the range 5
        // they give 5, 2.5 and 0, shown without a plus sign or trailing zeros.
        rig.module().setReg(0x10, 0x2710);
        rig.module().setReg(0x11, 0x1388);
        rig.module().setReg(0x12, 0x0000);
        type(w->ui().Text1, "5");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(boxes(w), QStringList({"5", "2.5", "0"}));

        // These registers are two's complement, unlike the sign-and-magnitude reading of
        // DiagnostML24: 0xFFFF is -1 and 0x8000 is -32768, hence -0.0001 and -3.2768 at range 1.
        rig.module().setReg(0x10, 0xFFFF);
        rig.module().setReg(0x11, 0x8000);
        type(w->ui().Text1, "1");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(boxes(w), QStringList({"-0.0001", "-3.2768", "0"}));

        rig.module().faults.truncate = truncate;
        rig.module().faults.extra = extra;
        QVERIFY(rig.waitPoll(1));
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(boxes(w), QStringList({"", "", ""}));
    }

    // The rated value of phase C goes out while polling runs, one job on the line at a time:
    // nothing else is sent while its exchange waits for the reply.
    void ratedValueWhilePolling()
    {
        WindowRig rig(settableModule("Q657"), asTechnician);
        DiagnostMQ64* w = rig.window<DiagnostMQ64>();
        QVERIFY(w);
        click(button(w, "Com7B"));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("7B"));
        QVERIFY(w->ui().Comfzjz->isEnabled());
        click(w->ui().Com40);
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("7B400000"));

        // One list takes both directions, tagged Q and R, because the test is about their
        // interleaving, which separate lists would lose.
        QByteArrayList order; // requests and replies as the line sees them
        connect(&rig.sim, &sim::VirtualLine::requestReceived, this,
                [&](const QByteArray& f) { order << "Q" + f.toHex(); });
        connect(&rig.sim, &sim::VirtualLine::replySent, this, [&](const QByteArray& r) { order << "R" + r.toHex(); });
        rig.module().faults.lateMs = 250; // longer than a polling period
        click(w->ui().Comfzjz);
        // Checked straight after the click with no wait, so the box is already back to the code
        // while the delayed reply is outstanding. The code returns in lower case here, although
        // the button wrote "7B".
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("7b"));
        QVERIFY(QTest::qWaitFor([&] { return w->ui().Labfhzj->text() == "8"; }, 3000));
        QVERIFY(rig.waitPoll(2)); // polling goes on
        QVERIFY(w->ui().Timer1->isEnabled());

        const QByteArray calibration = QByteArray::fromHex("01D31A7BBB62400000");
        QCOMPARE(calibration.toHex(' '), QByteArray("01 d3 1a 7b bb 62 40 00 00"));
        // indexOf gives -1 if the command never went out, so that is ruled out before the next
        // entry is examined. That entry must be the reply with code 7b; a poll sent during the 250
        // ms delay would stand there instead.
        const qsizetype sent = order.indexOf("Q" + calibration.toHex());
        QVERIFY(sent >= 0);
        QVERIFY(order.value(sent + 1).startsWith("R01d37b")); // its reply comes before any request
        QCOMPARE(w->ui().Text4->toPlainText(),
                 hexDump(withCrc(QByteArray::fromHex("01D37B000000")), 8, DumpStyle::Plain));
    }

    // Ia then "额定值校正": the coefficient comes from the reading of the phase and the range.
    void ratedValueFromTheReading()
    {
        WindowRig rig(settableModule("Q657"), asTechnician);
        DiagnostMQ64* w = rig.window<DiagnostMQ64>();
        QVERIFY(w);
        // 9900 / 10000 at range 1 reads 0.99. This reading must be on display before Comfzjz is
        // pressed, because the coefficient is worked out from it.
        rig.module().setReg(0x12, 9900); // phase C at 99 % of the range
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[3]->text(), QString("0.99"));
        // The box now holds the bare code without a coefficient, which is what makes Comfzjz
        // calculate one. The quotient 4194304 / 0.99 is 4236670.7, and its fraction is dropped:
        // rounding would end in 7F instead of 7E.
        click(button(w, "Com7B"));
        rig.sim.clearRecords();
        click(w->ui().Comfzjz);
        QVERIFY(rig.waitPoll(2));
        QVERIFY(rig.messages.shown.isEmpty());
        // 1 / 0.99 x 0x400000 = 0x40A57E.
        QVERIFY(rig.sim.requests().contains(longPrivateFrame(1, 0x7B, 0x40, 0xA5, 0x7E)));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("7B"));
    }

    void hideShowIsCommand4()
    {
        WindowRig rig(settableModule("Q657"), asTechnician);
        DiagnostMQ64* w = rig.window<DiagnostMQ64>();
        QVERIFY(w);
        hideShowRoundTrip(w);
        // The helper's failed comparisons return from the helper alone, so the test must stop here
        // itself before it checks the debug band.
        if (QTest::currentTestFailed())
            return;
        for (QWidget* band : std::initializer_list<QWidget*>{w->ui().Text4, w->ui().checkoutsendtxt, w->ui().Com40,
                                                             w->ui().Comfzjz, w->ui().Labfhzj, w->ui().Command2})
            QVERIFY2(whollyInView(band), qPrintable(band->objectName()));
        // The energy clear has no button here.
        QVERIFY(!w->ui().Command4);
    }
};

// Provides main() and the QApplication, then runs the slots of this class.
QTEST_MAIN(TestDiagnostMQ64)
#include "tst_DiagnostMQ64.moc"
