#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "link/frames.h"
#include "sim/module.h"
#include "testsupport.h"
#include "testwin/Diagnost64.h"

using namespace rx;
using rxtest::WindowRig;

namespace {

// Registers 0x0010..0x001B of a three-wire module: 100 % voltage and 50 % current on the A and
// C phases at the 30-degree point, 50 Hz.
void loadThreeWire(sim::Module& m)
{
    m.setReg(0x10, 10000);
    m.setReg(0x11, 5000);
    m.setReg(0x12, 10000);
    m.setReg(0x13, 5000);
    m.setReg(0x14, 7500); // K x (cos 60 + cos 0), K = 0.5 of U x I
    m.setReg(0x15, 5000); // K x 2 x cos 60
    m.setReg(0x16, 8660);
    m.setReg(0x17, 50000);
    m.setReg32(0x18, 7200000);
}

} // namespace

class TestDiagnost64 : public QObject {
    Q_OBJECT
private slots:
    void opensForItsModelCodes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("W647") << "W647";
        QTest::newRow("W657") << "W657";
    }
    void opensForItsModelCodes()
    {
        QFETCH(QString, model);
        WindowRig rig(model, rxtest::asTechnician);
        auto* w = rig.window<Diagnost64>();
        QVERIFY(w);
        QCOMPARE(static_cast<QWidget*>(w), rig.bench->registry().window(WindowId::Diagnost64));
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("RX-MW64(2)产品测试窗口"));
        // Fixed at its designed size: the check, the combos, the mode frame, the clock and the
        // debug band lie outside it.
        QCOMPARE(w->size(), QSize(twips(6645), twips(2535)));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->rect().contains(w->CheAutodata->geometry().topLeft()));
        QVERIFY(!w->rect().contains(w->checkoutsendtxt->geometry().topLeft()));
        QVERIFY(!w->Option1->isEnabled());
        QVERIFY(w->Option2->isEnabled());
        QVERIFY(!w->Command5->isEnabled());
        QCOMPARE(w->checkoutsendtxt->text(), QString("60"));
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 12)));
        w->close();
    }

    void plainDisplayAndTheCheck()
    {
        WindowRig rig("ZZZZ", "W647");
        loadThreeWire(rig.module());
        rig.w->Text1->setText("100");
        rig.w->Text2->setText("5");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString("100"));
        QCOMPARE(rig.box(2), QString("2.5"));
        QCOMPARE(rig.box(5), QString("+375.0000"));
        QCOMPARE(rig.box(7), QString("+0.866"));
        QCOMPARE(rig.box(8), QString("50.0"));
        QCOMPARE(rig.box(0), QString("+1000.000"));

        // The check: signs shown, both voltages 0.3 % low, the rest on its points.
        rig.module().setReg(0x10, 9970);
        rig.module().setReg(0x12, 9970);
        rig.w->CheAutodata->setFocus();
        QTest::keyClick(rig.w->CheAutodata, Qt::Key_Space); // out of view: reached by focus
        QVERIFY(rig.w->CheAutodata->isChecked());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.w->Text5->toPlainText(), QString("A相 C相电压超标"));
        QCOMPARE(rig.box(1), QString("+99.7超标"));
        QVERIFY(TestFrame::isRed(rig.w->Text3[3]));
        QCOMPARE(rig.box(2), QString("+2.5"));
        QVERIFY(!TestFrame::isRed(rig.w->Text3[5]));
        QCOMPARE(rig.w->Comphase->currentText(), QString("30"));
    }

    void replyLengths()
    {
        WindowRig rig("ZZZZ", "W647");
        loadThreeWire(rig.module());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(0), QString("+2.000"));
        for (auto fault : {&sim::Faults::truncate, &sim::Faults::extra}) {
            rig.module().faults = {};
            rig.module().faults.*fault = 1;
            QVERIFY(rig.waitPoll(2));
            QCOMPARE(rig.box(1), QString());
            QCOMPARE(rig.box(0), QString("+2.000"));
        }
    }

    // Its code buttons act in reading mode, so the rated-value calibration goes out between
    // the polls, which go on.
    void calibrationWhilePolling()
    {
        WindowRig rig(rxtest::settableModule("W647", 1, 8, 8), "W647");
        loadThreeWire(rig.module());
        rig.module().setReg(0x13, 4750); // C-phase current 95 % of the 50 % point... read at 100 %:
        rig.module().setReg(0x13, 9500);
        QVERIFY(rig.waitPoll(2));
        QTest::mouseClick(rig.w->findChild<QPushButton*>("Com69"), Qt::LeftButton);
        QCOMPARE(rig.w->checkoutsendtxt->text(), QString("69"));
        QVERIFY(rig.w->Comfzjz->isEnabled());
        QVERIFY(!rig.w->ComPhaseAngle->isEnabled());
        rig.sim.clearRecords();
        QTest::mouseClick(rig.w->Comfzjz, Qt::LeftButton);
        QTRY_COMPARE(rig.commands(), QList<QByteArray>({longPrivateFrame(1, 0x69, 0x43, 0x5E, 0x50)}));
        QTRY_COMPARE(rig.w->Labfhzj->text(), QString("8"));
        QVERIFY(rig.waitPoll(2)); // polling goes on
        // The phase buttons switch the other way.
        QTest::mouseClick(rig.w->findChild<QPushButton*>("Com46"), Qt::LeftButton);
        QCOMPARE(rig.w->checkoutsendtxt->text(), QString("46"));
        QVERIFY(!rig.w->Comfzjz->isEnabled());
        QVERIFY(rig.w->ComPhaseAngle->isEnabled());
    }

    void energyClearThenReadingModeResumes()
    {
        WindowRig rig("ZZZZ", "W647");
        loadThreeWire(rig.module());
        QVERIFY(rig.waitPoll(1));
        QTest::mouseClick(rig.w->Command4, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(energyClearFrame(1)));
        QVERIFY(rig.waitPoll(0));
        rig.sim.clearRecords();
        QTest::qWait(500);
        QVERIFY(rig.sim.requests().isEmpty()); // stopped
        QTest::mouseClick(rig.w->Option2, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(1)));
        QCOMPARE(rig.sim.requests().value(0), pollFrame(1, 12));
        QCOMPARE(rig.sim.requests().value(1), textFrame(1));
    }
};

QTEST_MAIN(TestDiagnost64)
#include "tst_Diagnost64.moc"
