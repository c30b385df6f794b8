/*
 * Drives the DiagnostML24 window as a user would, with simulated mouse and keyboard input, against
 * a simulated module on a virtual line. Each test builds its own WindowRig, takes the window from
 * it, sets registers or presses controls, waits for line traffic, then compares widgets, recorded
 * requests and recorded message boxes. Nothing is kept between tests, so they do not depend on one
 * another. Within a test the order matters: records must be cleared before the action whose frames
 * are examined.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/frmComm.h"
#include "link/frames.h"
#include "modules/DiagnostML24.h"
#include "testsupport.h"

using namespace rx;
using namespace rxtest;

// Qt Test runs the private slots. A slot whose name ends in _data supplies the rows for the slot
// of the same name without that ending, which then runs once per row.
class TestDiagnostML24 : public QObject {
    Q_OBJECT

    static QString labelText(TestFrame* w, const char* name)
    {
        // Names such as "Label2(6)" are matched literally, brackets included. findChild returns
        // null for an unknown name and the result is dereferenced at once, so the label must
        // exist.
        return w->findChild<QLabel*>(QLatin1String(name))->text();
    }
    static QRadioButton* option(TestFrame* w, const char* name)
    {
        return w->findChild<QRadioButton*>(QLatin1String(name));
    }
    static QPushButton* button(TestFrame* w, const char* name)
    {
        return w->findChild<QPushButton*>(QLatin1String(name));
    }

private slots:
    void opensForEachModelCode_data()
    {
        QTest::addColumn<QString>("model");
        for (const char* m : {"L247", "H257", "H247", "Q257"})
            QTest::newRow(m) << m;
    }
    void opensForEachModelCode()
    {
        QFETCH(QString, model);
        WindowRig rig(settableModule(model.toLatin1()), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(w->windowTitle(), QString("RX-ML/Q24产品测试窗口"));
        QCOMPARE(w->clientArea().size(), QSize(twips(6480), twips(2730)));
        // The QTRY macros keep the event loop running and repeat the comparison until it holds or
        // times out. Placing the window and sending the first poll both need that time.
        QTRY_COMPARE(w->frameGeometry().topLeft(), centredTopLeft(w));
        // An enabled main window shows that the test window does not block it as a modal dialog
        // would.
        QVERIFY(rig.main().isEnabled());
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 1)));
        // Literal bytes pin pollFrame itself, since the check above compares the window with the
        // same builder. In Modbus RTU order they are address 01, function 03, first register 0010,
        // count 0001 and the CRC, low byte first.
        QCOMPARE(pollFrame(1, 1).toHex(' '), QByteArray("01 03 00 10 00 01 85 cf"));
    }

    // Only the readout frame is in view at opening; its right-hand column lies beyond its
    // width, the mode, debug and clock areas below and to the right of the client area.
    void layoutAndInitialState()
    {
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        auto* frame4 = w->findChild<QGroupBox*>("Frame4");
        QVERIFY(whollyInView(frame4));
        // The list type is spelled out because the elements have different pointer types, from
        // which a bare braced list could not be deduced.
        for (QWidget* in : std::initializer_list<QWidget*>{
                 w->ui().Text3[1], w->ui().Text1, w->ui().Text5, option(w, "Option3"), option(w, "Option4"),
                 option(w, "Option5"), w->findChild<QLabel*>("Label1"), w->findChild<QLabel*>("Label10")})
            QVERIFY2(whollyInView(in) && in->parentWidget() == frame4, qPrintable(in->objectName()));
        for (QWidget* column : std::initializer_list<QWidget*>{w->ui().Command5, w->ui().CheAutodata, w->ui().Fravolt,
                                                               w->findChild<QLabel*>("Label7")}) {
            QVERIFY2(column->parentWidget() == frame4, qPrintable(column->objectName()));
            // x() is relative to the parent, so the comparison with Frame4's width has meaning
            // only after the parent check above. A child that starts at or beyond that width is
            // clipped away entirely.
            QVERIFY2(column->x() >= frame4->width() && outOfView(column), qPrintable(column->objectName()));
        }
        for (QWidget* below :
             std::initializer_list<QWidget*>{w->ui().ModeFrame, w->ui().Text4, w->ui().FraOrder, w->ui().Label20})
            QVERIFY2(outOfView(below), qPrintable(below->objectName()));

        // Captions are compared character by character. These opening texts end in an ASCII colon,
        // while choosing a channel type writes a full-width colon in Label2(6) and none in
        // Label3(1), so the two sets cannot share constants.
        QCOMPARE(labelText(w, "Label2(6)"), QString("直流电压:"));
        QCOMPARE(labelText(w, "Label3(1)"), QString("电压量程:"));
        QCOMPARE(labelText(w, "Label5"), QString("V"));
        QVERIFY(!option(w, "Option3")->isChecked() && !option(w, "Option4")->isChecked()
                && !option(w, "Option5")->isChecked());
        QCOMPARE(w->ui().Text1->text(), QString("1"));
        QCOMPARE(w->ui().Text5->palette().color(QPalette::Text), QColor(Qt::darkGreen));
        QVERIFY(w->ui().Text5->font().bold());
        QCOMPARE(w->ui().Command5->text(), QString("隐藏调试窗口"));

        QStringList entries;
        for (int i = 0; i < w->ui().ComVolt->count(); ++i)
            entries << w->ui().ComVolt->itemText(i);
        QCOMPARE(entries, QStringList({"100", "50", "20", "0"}));
        QCOMPARE(w->ui().ComVolt->currentText(), QString("0"));
        // Null pointers here mean that the window has no such area. Fravolt, by contrast, exists
        // but stays disabled until CheAutodata is ticked.
        QVERIFY(!w->ui().Fraline && !w->ui().Fraphase);
        QVERIFY(!w->ui().Fravolt->isEnabled());

        QVERIFY(w->ui().Option1->isEnabled() && w->ui().Option2->isEnabled() && w->ui().Option2->isChecked());
        for (QWidget* off : std::initializer_list<QWidget*>{w->ui().comi, w->ui().Comv, w->ui().comzbzj,
                                                            w->ui().Comfzjz, w->ui().Comajfw, w->ui().FraOrder})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(w->ui().CheAutodata->isEnabled());
        QCOMPARE(w->ui().comi->text(), QString("电流零点调试"));
        QCOMPARE(w->ui().Comv->text(), QString("电压零点调试"));
        QCOMPARE(w->ui().comzbzj->text(), QString("置标准值"));
        QCOMPARE(w->ui().Comfzjz->text(), QString("额定值校正"));
        QCOMPARE(w->ui().Comajfw->text(), QString("产品复位"));
        QPushButton* com54 = button(w, "Com54");
        QPushButton* com57 = button(w, "Com57");
        QCOMPARE(com54->text(), QString("U"));
        QCOMPARE(com57->text(), QString("I"));
        QVERIFY(com54->isEnabled());
        // Qt disables children together with their parent, so Com57 is dead while FraOrder is off.
        // Com54 stays usable in reading mode, which ratedValueFromReadingMode relies on.
        QCOMPARE(com57->parentWidget(), w->ui().FraOrder);
        QVERIFY(!com57->isEnabled());
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("75"));
        QVERIFY(w->ui().Command6);
        QCOMPARE(w->ui().Text6->text(), QString("200"));
        QCOMPARE(w->ui().Label20->text(), QString("0:00:00"));
    }

    // The clipped column is out of sight but not out of reach: Tab takes the focus there and
    // Space presses the button or ticks the box.
    void theClippedColumnIsReachedByKeyboard()
    {
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        // Keyboard focus belongs to the active window. Without activation focusWidget() could be
        // null, and keyClick would have no target.
        w->activateWindow();
        w->ui().Text1->setFocus();
        // Sends Tab to whichever widget has the focus until the target gets it. The bound of 80
        // makes the test fail, rather than hang, when the target is not in the Tab chain.
        auto tabTo = [&](QWidget* target) {
            for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() == target;
        };
        QVERIFY(tabTo(w->ui().CheAutodata));
        QTest::keyClick(w->ui().CheAutodata, Qt::Key_Space);
        QVERIFY(w->ui().CheAutodata->isChecked());
        QVERIFY(w->ui().Fravolt->isEnabled());
        QVERIFY(tabTo(w->ui().Command5));
        QTest::keyClick(w->ui().Command5, Qt::Key_Space);
        QCOMPARE(w->frameGeometry().height() - w->toolStripHeight(), twips(3700));
    }

    void readingAndAWrongLengthReply()
    {
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        // The reading is the register divided by 10000, times the range in Text1: 0x2710 is 10000,
        // so a range of 10 shows +10.0000.
        rig.module().setReg(0x10, 0x2710);
        type(w->ui().Text1, "10");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("+10.0000"));
        QCOMPARE(w->ui().Text5->toPlainText(), QString());

        // Bit 15 is the sign and the other bits are the magnitude. 0x8001 is therefore minus 1,
        // shown as -0.0001 at range 1; two's complement would have given -3.2767.
        rig.module().setReg(0x10, 0x8001);
        type(w->ui().Text1, "1");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(w->ui().Text3[1]->text(), QString("-0.0001"));

        // Eight bytes, the reply and one of noise: the box stays empty, tick after tick.
        rig.module().faults.extra = 1;
        // The first bad reply empties the box, which is itself a text change. Connecting after it
        // means that `shown` records later changes alone, so a box that flickered between a value
        // and empty would be caught.
        QVERIFY(rig.waitPoll(1));
        QStringList shown;
        connect(w->ui().Text3[1], &QLineEdit::textChanged, this, [&](const QString& t) { shown << t; });
        QVERIFY(rig.waitPoll(3));
        QCOMPARE(w->ui().Text3[1]->text(), QString());
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(',')));
    }

    void channelTypeOnlyRelabels_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("Option3") << "Option3" << QStringList({"交流电压：", "电压量程", "V"});
        QTest::newRow("Option4") << "Option4" << QStringList({"直流电压：", "电压量程", "V"});
        QTest::newRow("Option5") << "Option5" << QStringList({"交流电流：", "电流量程", "A"});
    }
    void channelTypeOnlyRelabels()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, labels);
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        click(w->findChild<QRadioButton*>(option));
        QCOMPARE(QStringList({labelText(w, "Label2(6)"), labelText(w, "Label3(1)"), labelText(w, "Label5")}), labels);

        // The request, the scaling and the check stay those of the voltage channel.
        rig.module().setReg(0x10, 0x13A0); // 0.5024 of the range
        // 0x13A0 is 5024, which reads 0.5024 at range 1. With the check on, ComVolt moves from "0"
        // to "50", and a reading 0.0024 above half the range is already marked in red and reported
        // in Text5.
        click(w->ui().CheAutodata);
        QVERIFY(w->ui().Fravolt->isEnabled());
        rig.sim.clearRecords();
        QVERIFY(rig.waitPoll(2));
        // Records were cleared after the option was chosen, so index 0 is a request made under the
        // new channel type. It still asks for one register.
        QCOMPARE(rig.sim.requests().value(0), pollFrame(1, 1));
        QCOMPARE(w->ui().ComVolt->currentText(), QString("50"));
        QCOMPARE(w->ui().Text3[1]->text(), QString("+0.5024超标"));
        QVERIFY(TestFrame::isRed(w->ui().Text3[1]));
        QCOMPARE(w->ui().Text5->toPlainText(), QString("电压超标"));
    }

    void debugModeIsRefusedWhileTheCheckRuns()
    {
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        click(w->ui().CheAutodata);
        click(w->ui().Option1);
        QCOMPARE(rig.messages.texts(), QStringList({"请先停止'自动检验数据'再进行调试！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("提示！"));
        QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Information);
        // Refusing has to undo the click as well: the radio button has already switched to
        // Option1, which would misstate the mode while Timer1 goes on polling.
        QVERIFY(w->ui().Option2->isChecked() && !w->ui().Option1->isChecked());
        QVERIFY(w->ui().Timer1->isEnabled());
        QVERIFY(!w->ui().FraOrder->isEnabled());
        QVERIFY(!w->ui().comi->isEnabled());
        rig.sim.clearRecords();
        QVERIFY(rig.waitPoll(2)); // polling goes on
    }

    // In debug mode polling stops, the calibration buttons and FraOrder come alive, and each
    // command sends its frame and shows its reply as the window's table says.
    void calibrationInDebugMode()
    {
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        click(w->ui().Option1);
        QVERIFY(!w->ui().Timer1->isEnabled());
        QVERIFY(!w->ui().CheAutodata->isEnabled());
        for (QWidget* on : std::initializer_list<QWidget*>{w->ui().comi, w->ui().Comv, w->ui().comzbzj, w->ui().Comajfw,
                                                           w->ui().FraOrder})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        QVERIFY(!w->ui().Comfzjz->isEnabled());
        // A poll already under way can outlive the stopped timer. Waiting for the line to fall
        // idle before clearing the records gives the four commands below the indexes 0 to 3.
        QVERIFY(rig.waitIdle());
        rig.sim.clearRecords();

        // Eight bytes plus two of CRC make the ten-byte reply to a short command, hence the 10 in
        // Labfhzj.
        const QByteArray ten = withCrc(QByteArray::fromHex("01D3300000000000"));
        click(w->ui().comi);
        QTRY_COMPARE(w->ui().Labfhzj->text(), QString("10"));
        QCOMPARE(rig.sim.requests().value(0), shortPrivateFrame(1, 0x30));
        QCOMPARE(w->ui().Text4->toPlainText(), hexDump(ten, 7, DumpStyle::Spaced));

        click(w->ui().Comv);
        // With Timer1 stopped, the next request on the line is the command's own, so waiting for
        // one request waits for this exchange.
        QVERIFY(rig.waitPoll(1));
        QCOMPARE(rig.sim.requests().value(1), shortPrivateFrame(1, 0x31));
        QCOMPARE(w->ui().Text4->toPlainText(),
                 hexDump(withCrc(QByteArray::fromHex("01D3310000000000")), 10, DumpStyle::Spaced));
        QCOMPARE(w->ui().Labfhzj->text(), QString("10"));

        click(w->ui().comzbzj);
        QVERIFY(rig.waitPoll(1));
        // value(0) yields a default record when no message was shown, so a missing prompt fails
        // the comparison instead of reading out of range.
        QCOMPARE(rig.messages.shown.value(0).text, QString("你确定要置标准数吗？按ENTER确认"));
        QCOMPARE(rig.messages.shown.value(0).title, QString("产品复位"));
        QCOMPARE(rig.sim.requests().value(2), shortPrivateFrame(1, 0x37));
        QCOMPARE(w->ui().Text4->toPlainText(),
                 hexDump(withCrc(QByteArray::fromHex("01D3370000000000")), 10, DumpStyle::Plain));
        QCOMPARE(w->ui().Labfhzj->text(), QString("20")); // the count is added

        // "I" inside the command set, "40 00 00", then the rated value: no prompt, the box
        // goes back to the code.
        click(button(w, "Com57"));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("57"));
        QVERIFY(w->ui().Comfzjz->isEnabled());
        click(w->ui().Com40);
        // Com40 appends six hex digits to the two-digit code, giving the eight characters that
        // Comfzjz sends as four bytes.
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("57400000"));
        click(w->ui().Comfzjz);
        QVERIFY(rig.waitPoll(1));
        // The CRC, ba bf, covers the first four bytes and stands before the coefficient 40 00 00.
        // Another coefficient would leave it unchanged, while another code changes it, as 54 does
        // in ratedValueFromReadingMode_data.
        QCOMPARE(rig.sim.requests().value(3).toHex(' '), QByteArray("01 d3 1a 57 ba bf 40 00 00"));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("57"));
        QCOMPARE(rig.messages.shown.size(), 1);
        // This reply replaces the count: adding its 8 bytes to the 20 shown before would give 28.
        QCOMPARE(w->ui().Labfhzj->text(), QString("8"));
        QCOMPARE(w->ui().Text4->toPlainText(),
                 hexDump(withCrc(QByteArray::fromHex("01D357000000")), 8, DumpStyle::Plain));

        // Back to reading mode: polling again, the calibration buttons and FraOrder off.
        click(w->ui().Option2);
        QVERIFY(w->ui().Timer1->isEnabled());
        for (QWidget* off : std::initializer_list<QWidget*>{w->ui().comi, w->ui().Comv, w->ui().comzbzj,
                                                            w->ui().Comfzjz, w->ui().FraOrder})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(rig.waitPoll(2));
    }

    // "U" acts in reading mode too; the rated value then goes out between polls. A text of
    // the wrong length, or of eight characters that name no channel, is refused unsent.
    void ratedValueFromReadingMode_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("sent");
        // An empty `sent` marks a row whose text must be refused.
        QTest::newRow("54400000") << "54400000" << QByteArray("01 d3 1a 54 fa be 40 00 00");
        QTest::newRow("one character") << "5" << QByteArray();
        QTest::newRow("eight, no channel") << "12345678" << QByteArray();
    }
    void ratedValueFromReadingMode()
    {
        QFETCH(QString, box);
        QFETCH(QByteArray, sent);
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        // Comfzjz is disabled until a code button is pressed, so even the rows that overwrite the
        // box must start with Com54.
        click(button(w, "Com54"));
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("54"));
        QVERIFY(w->ui().Comfzjz->isEnabled());
        type(w->ui().checkoutsendtxt, box);
        QVERIFY(rig.waitPoll(1));
        rig.sim.clearRecords();
        click(w->ui().Comfzjz);
        QVERIFY(rig.waitPoll(3));
        QByteArrayList private_;
        // Polls share the record with commands, so frames are picked by their second byte. The
        // cast matters where char is signed: 0xD3 would be -45 there and never equal 211.
        for (const QByteArray& r : rig.sim.requests())
            if (quint8(r[1]) == 0xD3)
                private_ << r.toHex(' ');
        if (sent.isEmpty()) {
            QVERIFY(private_.isEmpty());
            QCOMPARE(rig.messages.texts(), QStringList({"请在校验值栏内输入准确的校验值！"}));
            QCOMPARE(rig.messages.shown[0].title, QString("错误提示"));
            QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Critical);
        } else {
            // Comparing the whole list also proves that the command went out exactly once.
            QCOMPARE(private_, QByteArrayList({sent}));
            QVERIFY(rig.messages.shown.isEmpty());
            QCOMPARE(w->ui().checkoutsendtxt->text(), QString("54"));
        }
        QVERIFY(w->ui().Timer1->isEnabled());
    }

    void hideAndShow()
    {
        WindowRig rig(settableModule("L247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::DiagnostML24);
        QVERIFY(w);
        hideShowRoundTrip(w);
        // A failed QCOMPARE inside the helper returns from the helper alone, so this slot has to
        // ask for the result and stop itself.
        if (QTest::currentTestFailed())
            return;
        // Shown, the debug band is in view within the window's fixed width.
        for (QWidget* band :
             std::initializer_list<QWidget*>{w->ui().ModeFrame, w->ui().Text4, w->ui().FraOrder,
                                             w->ui().checkoutsendtxt, w->ui().Com40, w->ui().Comfzjz, w->ui().Command6})
            QVERIFY2(whollyInView(band), qPrintable(band->objectName()));
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDiagnostML24)
#include "tst_DiagnostML24.moc"
