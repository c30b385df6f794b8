#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "link/frames.h"
#include "sim/module.h"
#include "testsupport.h"
#include "testwin/Diagnost84.h"

using namespace rx;
using rxtest::WindowRig;

namespace {

// Registers 0x0010..0x001D of a four-wire module: 100 % voltage, 50 % current and 45 degrees
// on every phase, 50 Hz.
void loadFourWire(sim::Module& m)
{
    // Voltage and current alternate, so phases 0, 1 and 2 use 0x10/0x11, 0x12/0x13 and 0x14/0x15.
    // 10000 stands for the full range, which makes 5000 half of it.
    for (int phase = 0; phase < 3; ++phase) {
        m.setReg(0x10 + 2 * phase, 10000);
        m.setReg(0x11 + 2 * phase, 5000);
    }
    // 0.5 x 0.7071 = 0.35355, in ten-thousandths 3536. The top bit of a power register is its
    // sign, so this one reads as positive.
    m.setReg(0x16, 3536); // 0.5 x 0.7071 of 3 U I
    m.setReg(0x17, 3536);
    m.setReg(0x18, 7071);
    m.setReg(0x19, 50000);
    m.setReg32(0x1A, 36000000); // 10 kWh at U = I = 1: magnitude x U x I / 1000 / 3600
    // The top bit set over a magnitude of 0xE10 = 3600, which the formula above turns into 0.001
    // at U = I = 1.
    m.setReg32(0x1C, 0x80000E10);
}

// One length serves both reply-length arguments, so a test gets the same byte count whether its
// button sends a short or a long private frame. The caller passes the module on to its WindowRig.
std::unique_ptr<sim::Module> fourWireModule(int privateReplyBytes)
{
    auto m = rxtest::settableModule("W847", 1, privateReplyBytes, privateReplyBytes);
    loadFourWire(*m);
    return m;
}

// Gives null when the window has no push button of that object name, as findChild does.
QPushButton* codeButton(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }

// The window in debug mode, its polling stopped, the records cleared.
void enterDebugMode(WindowRig& rig)
{
    QTest::mouseClick(rig.ui().Option1, Qt::LeftButton);
    QVERIFY(rig.waitPoll(0));
    // Cleared last, so that the polls sent before the switch are not found among the requests a
    // test examines; several tests compare positions or counts from here on.
    rig.sim.clearRecords();
}

} // namespace

class TestDiagnost84 : public QObject {
    Q_OBJECT
private slots:
    void opensForEachModelCode_data()
    {
        QTest::addColumn<QString>("model");
        for (const char* m : {"W658", "W847", "W857", "7068"})
            QTest::newRow(m) << m;
    }
    void opensForEachModelCode()
    {
        QFETCH(QString, model);
        WindowRig rig(model, rxtest::asTechnician);
        TestFrame* w = rig.frame(WindowId::Diagnost84);
        QVERIFY(w);
        QCOMPARE(static_cast<QWidget*>(w), rig.bench->registry().window(WindowId::Diagnost84));
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("RX-MW84(2)产品测试窗口"));
        QCOMPARE(w->clientArea().size(), QSize(twips(6825), twips(2610)));
        QTRY_COMPARE(w->frameGeometry().topLeft(), rxtest::centredTopLeft(w));
        QVERIFY(w->ui().Option1->isEnabled() && w->ui().Option2->isEnabled() && w->ui().Option2->isChecked());
        QVERIFY(w->ui().Command5->isEnabled());
        QVERIFY(!w->ui().FraOrder->isEnabled());
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("6C"));
        QCOMPARE(w->ui().Com40->text(), QString("400000"));
        const auto* mw65 = w->findChild<QCheckBox*>("MW65");
        QVERIFY(mw65 && !mw65->isChecked());
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 14)));
        w->close();
    }

    void readingsScaledByTheRanges()
    {
        WindowRig rig("ZZZZ", "W847");
        loadFourWire(rig.module());
        rig.module().setReg(0x12, 5000); // B-phase voltage at half its range
        // Sign bit plus 0x64, so minus 100 ten-thousandths of the total power range.
        rig.module().setReg(0x16, 0x8064);
        rig.ui().Text1->setText("220");
        rig.ui().Text2->setText("5");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString("220"));
        QCOMPARE(rig.box(2), QString("2.5"));
        // Half of the 220 V range. The A phase keeps its full 220, so a mix-up of the phases would
        // show.
        QCOMPARE(rig.box(3), QString("110"));
        QCOMPARE(rig.box(7), QString("-33.0000")); // 100 x 3 x 220 x 5 / 10000
        QCOMPARE(rig.box(9), QString("0.707"));
        QCOMPARE(rig.box(10), QString("50.0"));
        // 36000000 / 1000 / 3600 = 10, times the ranges 220 x 5 = 11000. The energy scales with
        // both ranges but takes no factor 3.
        QCOMPARE(rig.box(0), QString("+11000.000"));
        // MW65 leaves the factor 3 out of the powers.
        QTest::mouseClick(rig.w->findChild<QCheckBox*>("MW65"), Qt::LeftButton);
        QVERIFY(rig.waitPoll(2));
        // 100 x 220 x 5 / 10000 = 11, a third of the -33 above, with the sign kept.
        QCOMPARE(rig.box(7), QString("-11.0000"));
    }

    // A reply one byte short shows only the energies of the last full reply; one byte long
    // refreshes them but shows no readings either.
    void replyLengths()
    {
        WindowRig rig("ZZZZ", "W847");
        loadFourWire(rig.module());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(0), QString("+10.000"));
        // Doubled together with the fault, so that old and new energies can be told apart: +10.000
        // after the short reply means it was not used, +20.000 after the long one means it was.
        rig.module().setReg32(0x1A, 72000000);
        rig.module().faults.truncate = 1;
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString());
        QCOMPARE(rig.box(0), QString("+10.000"));
        // Taken back before the next fault is set, so that the reply is exactly one byte too long
        // and the two faults do not offset each other.
        rig.module().faults.truncate = 0;
        rig.module().faults.extra = 1;
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString());
        QCOMPARE(rig.box(0), QString("+20.000"));
    }

    // The check finds the nearest test point by itself and judges every reading against it. Here
    // two readings are off and the rest lie on their points, so exactly two names must appear in
    // the text.
    void automaticCheckNamesThePhases()
    {
        WindowRig rig("ZZZZ", "W847");
        loadFourWire(rig.module());
        rig.module().setReg(0x12, 9950); // B-phase voltage 0.5 % low
        // 50.3 % of the range against the 50 % point; the check must still settle on 50 and not
        // take the deviation for another point.
        rig.module().setReg(0x15, 5030); // C-phase current 0.3 % high
        QTest::mouseClick(rig.ui().CheAutodata, Qt::LeftButton);
        QVERIFY(rig.ui().Fraline->isEnabled() && rig.ui().Fravolt->isEnabled() && rig.ui().Fraphase->isEnabled());
        QVERIFY(rig.waitPoll(2));
        // The comparison is exact, including the blank in front of the B-phase name. Voltage and
        // current of different phases are named separately.
        QCOMPARE(rig.ui().Text5->toPlainText(), QString(" B相电压超标 C相电流超标"));
        QVERIFY(TestFrame::isRed(rig.ui().Text3[3]));
        QVERIFY(rig.box(3).endsWith("超标"));
        QVERIFY(TestFrame::isRed(rig.ui().Text3[6]));
        QVERIFY(!TestFrame::isRed(rig.ui().Text3[1]));
        QCOMPARE(rig.ui().ComVolt->currentText(), QString("100"));
        QCOMPARE(rig.ui().ComCurren->currentText(), QString("50"));
        QCOMPARE(rig.ui().Comphase->currentText(), QString("45"));
        // Debug mode is refused while the check runs.
        QTest::mouseClick(rig.ui().Option1, Qt::LeftButton);
        QCOMPARE(rig.messages.texts(), QStringList({"请先停止'自动检验数据'再进行调试！"}));
        QVERIFY(rig.ui().Option2->isChecked());
    }

    // Follows the command box and the two calibration buttons through both modes. At most one of
    // Comfzjz and ComPhaseAngle is enabled at a time: a channel code enables the first, the empty
    // code of ComN the second.
    void codeButtonsOnlyInDebugMode()
    {
        WindowRig rig("ZZZZ", "W847");
        QTest::mouseClick(codeButton(rig.w, "Com75"), Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("6C"));
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
        QTest::mouseClick(rig.ui().Com40, Qt::LeftButton); // acts in either mode
        // Com40 adds its 400000 to the code already there, which gives the eight-character form of
        // a neutral coefficient.
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("6C400000"));

        enterDebugMode(rig);
        QVERIFY(rig.ui().FraOrder->isEnabled());
        QVERIFY(!rig.ui().Timer1->isEnabled());
        QTest::mouseClick(codeButton(rig.w, "Com7B"), Qt::LeftButton);
        // A code button replaces the whole text, so nothing of 6C400000 is left.
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("7B"));
        QVERIFY(rig.ui().Comfzjz->isEnabled());
        QVERIFY(!rig.ui().ComPhaseAngle->isEnabled());
        QTest::mouseClick(codeButton(rig.w, "ComN"), Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString());
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
        QVERIFY(rig.ui().ComPhaseAngle->isEnabled());
        QTest::mouseClick(rig.ui().Option2, Qt::LeftButton);
        QVERIFY(!rig.ui().FraOrder->isEnabled());
        // ComPhaseAngle was enabled just before, so it is the return to reading mode that turns it
        // off.
        QVERIFY(!rig.ui().ComPhaseAngle->isEnabled());
    }

    // Every calibration command of the window: its frame, the dump of the reply and the count.
    void calibrationCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyBytes");
        QTest::addColumn<int>("dumpBytes");
        QTest::addColumn<bool>("spaced");
        QTest::newRow("current zero") << "comi" << shortPrivateFrame(1, 0x30) << 22 << 22 << true;
        QTest::newRow("voltage zero") << "Comv" << shortPrivateFrame(1, 0x31) << 22 << 22 << true;
        // A reply shorter than the usual 22 bytes is still dumped and counted as far as it came.
        QTest::newRow("voltage zero, short reply") << "Comv" << shortPrivateFrame(1, 0x31) << 10 << 10 << true;
        QTest::newRow("initial phase") << "Command7" << longPrivateFrame(1, 0x40, 0x18, 0, 0) << 8 << 8 << false;
        QTest::newRow("initial phase, short reply")
            << "Command7" << longPrivateFrame(1, 0x40, 0x18, 0, 0) << 6 << 6 << false;
    }
    // Builds the reply the module is expected to give and compares its dump with Text4. The count
    // is awaited first, since the reply arrives some time after the click; by then frame and dump
    // can be compared directly.
    void calibrationCommands()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, frame);
        QFETCH(int, replyBytes);
        QFETCH(int, dumpBytes);
        QFETCH(bool, spaced);
        WindowRig rig(fourWireModule(replyBytes), "W847");
        enterDebugMode(rig);
        QTest::mouseClick(rig.w->findChild<QPushButton*>(button), Qt::LeftButton);
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString::number(replyBytes));
        QCOMPARE(rig.commands(), QList<QByteArray>({frame}));
        // Two bytes are left for the checksum that withCrc appends: a reply of 22 bytes has 20
        // bytes before it.
        QByteArray reply(replyBytes - 2, '\0');
        reply[0] = 1;
        reply[1] = char(0xD3);
        // The fourth byte of either frame kind is the command code, for example 0x30 in 01 D3 0A
        // 30; the reply repeats it in third place.
        reply[2] = frame[3];
        reply = withCrc(reply);
        QCOMPARE(rig.ui().Text4->toPlainText(),
                 hexDump(reply, dumpBytes, spaced ? DumpStyle::Spaced : DumpStyle::Plain));
    }

    // Unlike the other commands, this one adds its reply length to the count on screen: 22, then
    // 44. Each press asks first, and Cancel must keep the frame from going out.
    void standardValuesAddUpAndAskFirst()
    {
        WindowRig rig(fourWireModule(22), "W847");
        enterDebugMode(rig);
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString("22"));
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString("44"));
        QCOMPARE(rig.commands(), QList<QByteArray>({shortPrivateFrame(1, 0x37), shortPrivateFrame(1, 0x37)}));
        QCOMPARE(rig.messages.shown.value(0).text, QString("你确定要置标准数吗？按ENTER确认"));
        // Scripted for one press only; with the list used up, the later press goes through again.
        rig.messages.answers = {MessageBoxes::Answer::Cancel};
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        QVERIFY(rig.waitPoll(0));
        // A frame that must not appear cannot be waited for, so the test leaves time in which a
        // wrongly sent one would be recorded.
        QTest::qWait(300);
        QCOMPARE(rig.commands().size(), 2);
        // Silence: the dump is emptied and the count stays.
        rig.module().faults.silent = true;
        QTest::mouseClick(rig.ui().comzbzj, Qt::LeftButton);
        // The silent module still records the request, so the third command is counted although it
        // gets no reply.
        QTRY_COMPARE(rig.commands().size(), 3);
        QTRY_COMPARE(rig.ui().Text4->toPlainText(), QString());
        QVERIFY(rig.waitPoll(0));
        QCOMPARE(rig.ui().Labfhzj->text(), QString("44"));
    }

    // The rated-value calibration of each of the six channels, from the readings the window shows.
    void ratedValueCalibration_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("boxAfter");
        // Coefficient 0x400000 = 4194304 is neutral. 4194304 / 0.95 = 4415056.8, and dropping the
        // fraction gives 4415056 = 0x435E50.
        QTest::addColumn<QByteArray>("frame");
        // Readings 0.95 of the range on every channel: coefficient 4194304 / 0.95 = 0x435E50.
        QTest::newRow("Ua") << "Com6C"
                            << "6C" << longPrivateFrame(1, 0x6C, 0x43, 0x5E, 0x50);
        QTest::newRow("Ub") << "Com6F"
                            << "6F" << longPrivateFrame(1, 0x6F, 0x43, 0x5E, 0x50);
        QTest::newRow("Uc") << "Com72"
                            << "72" << longPrivateFrame(1, 0x72, 0x43, 0x5E, 0x50);
        QTest::newRow("Ia") << "Com75"
                            << "75" << longPrivateFrame(1, 0x75, 0x43, 0x5E, 0x50);
        QTest::newRow("Ib") << "Com78"
                            << "78" << longPrivateFrame(1, 0x78, 0x43, 0x5E, 0x50);
        QTest::newRow("Ic") << "Com7B"
                            << "7B" << longPrivateFrame(1, 0x7B, 0x43, 0x5E, 0x50);
        // Not a button name but two presses in one text: the first five characters name the code
        // button, the ending asks for Com40 as well. After sending, the box keeps just the code,
        // in lower case.
        QTest::newRow("neutral, lower-case code back") << "Com7B400000"
                                                       << "7b" << longPrivateFrame(1, 0x7B, 0x40, 0, 0);
    }
    void ratedValueCalibration()
    {
        QFETCH(QString, code);
        QFETCH(QString, boxAfter);
        QFETCH(QByteArray, frame);
        WindowRig rig(fourWireModule(8), "W847");
        // The three voltages and three currents at 95 % of their ranges.
        for (int r = 0x10; r <= 0x15; ++r)
            rig.module().setReg(r, 9500);
        QVERIFY(rig.waitPoll(2)); // the readings are shown before debug mode stops the polling
        enterDebugMode(rig);
        QTest::mouseClick(codeButton(rig.w, qPrintable(code.left(5))), Qt::LeftButton);
        if (code.endsWith("400000"))
            QTest::mouseClick(rig.ui().Com40, Qt::LeftButton);
        QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        QTRY_COMPARE(rig.commands(), QList<QByteArray>({frame}));
        QCOMPARE(rig.ui().checkoutsendtxt->text(), boxAfter);
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString("8"));
        // 95 % is far enough from the range to need calibration and not low enough to draw the
        // warning about a weak signal.
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void phaseCalibration_data()
    {
        QTest::addColumn<int>("powerFactor"); // register, ten-thousandths
        QTest::addColumn<int>("value");       // -1: refused with a message
        QTest::newRow("0.707") << 7070 << 24;
        QTest::newRow("0.712") << 7120 << 2;
        QTest::newRow("0.700") << 7000 << 56;
        // The value falls as the power factor rises and passes zero: -34 is sent as the byte 256 -
        // 34 = 222.
        QTest::newRow("0.720") << 7200 << 222;
        QTest::newRow("0.900") << 9000 << -1;
        // -2 marks the second kind of refusal: 0.650 is near enough to 45 degrees to be
        // calculated, but the result is too large to send.
        QTest::newRow("0.650: does not fit the byte") << 6500 << -2;
    }
    // Sets the power factor register, lets the window show it with three decimals, and calibrates
    // from that text. A negative value in the table selects the expected message instead of a
    // frame.
    void phaseCalibration()
    {
        QFETCH(int, powerFactor);
        QFETCH(int, value);
        WindowRig rig(fourWireModule(8), "W847");
        rig.module().setReg(0x18, std::uint16_t(powerFactor));
        QVERIFY(rig.waitPoll(2));
        enterDebugMode(rig);
        // ComN clears the code, and this is what enables ComPhaseAngle.
        QTest::mouseClick(codeButton(rig.w, "ComN"), Qt::LeftButton);
        QTest::mouseClick(rig.ui().ComPhaseAngle, Qt::LeftButton);
        if (value >= 0) {
            QTRY_COMPARE(rig.commands(), QList<QByteArray>({longPrivateFrame(1, 0x40, std::uint8_t(value), 0, 0)}));
            QCOMPARE(rig.ui().checkoutsendtxt->text(), QString()); // nothing written into the box
            QVERIFY(rig.messages.shown.isEmpty());
            return;
        }
        QCOMPARE(rig.messages.texts(),
                 QStringList({value == -1 ? "请在相位角为45度时调试校准！" : "相位校正值超出范围，未发送！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("调试错误提示"));
        QCOMPARE(rig.messages.shown[0].icon, MessageBoxes::Icon::Information);
        QTest::qWait(300);
        QVERIFY(rig.commands().isEmpty());
    }

    void wrongLengthEntryInformsWithItsIcon()
    {
        WindowRig rig(fourWireModule(8), "W847");
        enterDebugMode(rig);
        QTest::mouseClick(codeButton(rig.w, "Com6C"), Qt::LeftButton);
        // Three characters are neither a bare code of two nor a code with coefficient of eight.
        rig.ui().checkoutsendtxt->setText("6C4");
        QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        QCOMPARE(rig.messages.texts(), QStringList({"请在校验值栏内输入准确的校验值！"}));
        QCOMPARE(rig.messages.shown[0].icon, MessageBoxes::Icon::Information);
        // A text that names no channel of the window is refused the same way, whatever its
        // length: another window's code too.
        for (const char* text : {"6D400000", "1Z", "54"}) {
            rig.ui().checkoutsendtxt->setText(text);
            QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        }
        // The entry above and the three texts of the loop, one message each.
        QCOMPARE(rig.messages.shown.size(), 4);
        for (const auto& m : rig.messages.shown) {
            QCOMPARE(m.text, QString("请在校验值栏内输入准确的校验值！"));
            QCOMPARE(m.icon, MessageBoxes::Icon::Information);
        }
        QTest::qWait(300);
        QVERIFY(rig.commands().isEmpty());
    }

    // A value longer than its box shows its beginning, sign and leading digits, and the whole
    // of it as the box's tool tip. A range that makes readings overflow leaves those boxes empty,
    // their tool tip saying that the range is out of bounds.
    void longValuesAndRangesOutOfBounds()
    {
        WindowRig rig("ZZZZ", "W847");
        loadFourWire(rig.module());
        // 12895 x 3 = 38685, times 48400 = 1872354000, divided by 10000 = 187235.4.
        rig.module().setReg(0x16, 12895); // 12895 x 3 x 220 x 220 / 10000
        rxtest::type(rig.ui().Text1, "220");
        rxtest::type(rig.ui().Text2, "220");
        QVERIFY(rig.waitPoll(2));
        QLineEdit* total = rig.ui().Text3[7];
        QCOMPARE(total->text(), QString("+187235.4000"));
        // Makes sure the text really is wider than its box; otherwise the checks of the visible
        // part would prove nothing.
        QVERIFY(total->fontMetrics().horizontalAdvance(total->text()) > total->contentsRect().width());
        QCOMPARE(total->toolTip(), total->text());
        QCOMPARE(total->cursorPosition(), 0);
        // QLineEdit works out its horizontal scroll while painting, so the cursor rectangle read
        // next is meaningful only after a paint.
        total->grab(); // painted, as on screen
        const QRect cursor = total->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(cursor.left() < total->width() / 4, qPrintable(QString::number(cursor.left())));
        QCOMPARE(rig.ui().Text3[2]->toolTip(), QString("110"));

        // Still a finite number by itself, but products with it soon pass the largest double,
        // about 1.8e308. The voltages and powers depend on this range; the current in box 2 and
        // the power factor in box 9 do not, and stay.
        rxtest::type(rig.ui().Text1, "1e308");
        QVERIFY(rig.waitPoll(2));
        for (int box : {1, 3, 5, 7, 8}) {
            QCOMPARE(rig.box(box), QString());
            QCOMPARE(rig.ui().Text3[box]->toolTip(), QString("量程超出范围，读数无法显示"));
        }
        QCOMPARE(rig.box(2), QString("110"));
        QCOMPARE(rig.box(9), QString("0.707"));
    }

    // The energy clear starts polling again at once, also in debug mode, and the text line
    // follows the next complete reply, once.
    void energyClearRestartsPolling()
    {
        WindowRig rig("ZZZZ", "W847");
        loadFourWire(rig.module());
        enterDebugMode(rig);
        QTest::mouseClick(rig.ui().Command4, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(1)));
        // Taken once the text frame is there. As enterDebugMode emptied the records, the clear
        // must be at index 0, followed by one poll and then the text line.
        const QList<QByteArray> seen = rig.sim.requests();
        QCOMPARE(seen.value(0), energyClearFrame(1));
        QCOMPARE(seen.value(1), pollFrame(1, 14));
        QCOMPARE(seen.value(2), textFrame(1));
        // The mode stays on debug while the timer runs again, a combination that the mode buttons
        // alone do not give.
        QVERIFY(rig.ui().Option1->isChecked());
        QVERIFY(rig.ui().Timer1->isEnabled());
        QCOMPARE(rig.ui().Labfhzj->text(), QString("8"));
        // Further polls get their replies here, so a text line sent after each of them would be
        // counted below.
        QVERIFY(rig.waitPoll(3));
        int lines = 0;
        for (const QByteArray& r : rig.sim.requests())
            lines += r == textFrame(1);
        QCOMPARE(lines, 1);
    }
};

// Widgets need an application object, which this macro creates. The moc file is included because
// the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestDiagnost84)
#include "tst_Diagnost84.moc"
