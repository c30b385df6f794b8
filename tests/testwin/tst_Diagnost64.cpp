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
        TestFrame* w = rig.frame(WindowId::Diagnost64);
        QVERIFY(w);
        QCOMPARE(static_cast<QWidget*>(w), rig.bench->registry().window(WindowId::Diagnost64));
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("RX-MW64(2)产品测试窗口"));
        // Fixed at its designed size: the check, the combos, the mode frame, the clock and the
        // debug band lie outside it.
        QCOMPARE(w->clientArea().size(), QSize(twips(6645), twips(2535)));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->clientArea().contains(w->ui().CheAutodata->mapTo(w, QPoint())));
        QVERIFY(!w->clientArea().contains(w->ui().checkoutsendtxt->mapTo(w, QPoint())));
        QVERIFY(!w->ui().Option1->isEnabled());
        QVERIFY(w->ui().Option2->isEnabled());
        QVERIFY(!w->ui().Command5->isEnabled());
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("60"));
        // The range boxes with their captions and units are in view.
        QStringList inView;
        for (QLabel* l : w->ui().Canvas->findChildren<QLabel*>())
            if (QStringList{"电压量程:", "V", "电流量程:", "A"}.contains(l->text()) && rxtest::whollyInView(l))
                inView << l->text();
        inView.sort();
        QCOMPARE(inView, QStringList({"A", "V", "电压量程:", "电流量程:"}));
        QVERIFY(rxtest::whollyInView(w->ui().Text1) && rxtest::whollyInView(w->ui().Text2));
        for (int i = 0; i < 10; ++i)
            QVERIFY2(rxtest::whollyInView(w->ui().Text3[i]), qPrintable(QString::number(i)));
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 12)));
        w->close();
    }

    void plainDisplayAndTheCheck()
    {
        WindowRig rig("ZZZZ", "W647");
        loadThreeWire(rig.module());
        rig.ui().Text1->setText("100");
        rig.ui().Text2->setText("5");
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
        rig.ui().CheAutodata->setFocus();
        QTest::keyClick(rig.ui().CheAutodata, Qt::Key_Space); // out of view: reached by focus
        QVERIFY(rig.ui().CheAutodata->isChecked());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.ui().Text5->toPlainText(), QString("A相 C相电压超标"));
        QCOMPARE(rig.box(1), QString("+99.7超标"));
        QVERIFY(TestFrame::isRed(rig.ui().Text3[3]));
        QCOMPARE(rig.box(2), QString("+2.5"));
        QVERIFY(!TestFrame::isRed(rig.ui().Text3[5]));
        QCOMPARE(rig.ui().Comphase->currentText(), QString("30"));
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
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("69"));
        QVERIFY(rig.ui().Comfzjz->isEnabled());
        QVERIFY(!rig.ui().ComPhaseAngle->isEnabled());
        rig.sim.clearRecords();
        QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        QTRY_COMPARE(rig.commands(), QList<QByteArray>({longPrivateFrame(1, 0x69, 0x43, 0x5E, 0x50)}));
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString("8"));
        QVERIFY(rig.waitPoll(2)); // polling goes on
        // The phase buttons switch the other way.
        QTest::mouseClick(rig.w->findChild<QPushButton*>("Com46"), Qt::LeftButton);
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("46"));
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
        QVERIFY(rig.ui().ComPhaseAngle->isEnabled());
    }

    // Polling goes on after the energy clear, so the energies shown are those after it; the
    // text line follows the next complete reply, once.
    void energyClearResumesPolling()
    {
        WindowRig rig("ZZZZ", "W647");
        loadThreeWire(rig.module());
        QVERIFY(rig.waitPoll(1));
        QCOMPARE(rig.box(0), QString("+2.000"));
        rig.sim.clearRecords();
        QTest::mouseClick(rig.ui().Command4, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(1)));
        const QList<QByteArray> seen = rig.sim.requests();
        const auto at = seen.indexOf(energyClearFrame(1));
        QVERIFY(at >= 0);
        QCOMPARE(seen.value(at + 1), pollFrame(1, 12));
        QCOMPARE(seen.value(at + 2), textFrame(1));
        QVERIFY(rig.ui().Timer1->isEnabled());
        QCOMPARE(rig.ui().Labfhzj->text(), QString("8"));
        rig.module().setReg32(0x18, 0); // what the module counts after its clear
        QVERIFY(rig.waitPoll(3));
        QCOMPARE(rig.box(0), QString("+0.000"));
        QCOMPARE(rig.sim.requests().count(textFrame(1)), 1);
    }

    // The rated-value and the phase calibration take the readings the operator sees, also when
    // pressed while a poll waits for its reply.
    void calibrationTakesTheReadingShown_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("code");    // the code button pressed first
        QTest::addColumn<QString>("command"); // the calibration button
        QTest::addColumn<int>("box");         // the reading it takes
        QTest::addColumn<QByteArray>("frame");
        // Readings 0.95 of the range: coefficient 4194304 / 0.95 = 0x435E50; power factor
        // +0.7071: the phase value 24.
        auto rated = [&](std::uint8_t code) { return longPrivateFrame(1, code, 0x43, 0x5E, 0x50); };
        QTest::newRow("64 Ic") << "W647"
                               << "Com69"
                               << "Comfzjz" << 4 << rated(0x69);
        QTest::newRow("64 A phase") << "W647"
                                    << "Com40A"
                                    << "ComPhaseAngle" << 7 << longPrivateFrame(1, 0x40, 24, 0, 0);
        QTest::newRow("MQ64 Ib") << "Q657"
                                 << "Com78"
                                 << "Comfzjz" << 2 << rated(0x78);
        QTest::newRow("ML24 U") << "L247"
                                << "Com54"
                                << "Comfzjz" << 1 << rated(0x54);
    }
    void calibrationTakesTheReadingShown()
    {
        QFETCH(QString, model);
        QFETCH(QString, code);
        QFETCH(QString, command);
        QFETCH(int, box);
        QFETCH(QByteArray, frame);
        WindowRig rig(rxtest::settableModule(model.toLatin1(), 1, 8, 8), model);
        for (int r = 0x10; r <= 0x15; ++r)
            rig.module().setReg(r, 9500);
        rig.module().setReg(0x16, 7071);
        QVERIFY(rig.waitPoll(2));
        const QString shown = rig.box(box);
        QVERIFY(!shown.isEmpty());
        QTest::mouseClick(rig.w->findChild<QPushButton*>(code), Qt::LeftButton);
        // Late replies: each poll waits long enough to press the button during its exchange.
        rig.module().faults.lateMs = 150;
        QVERIFY(QTest::qWaitFor([&] { return !rig.bench->line().idle(); }, 3000));
        QCOMPARE(rig.box(box), shown); // the box keeps its reading over the exchange
        rig.sim.clearRecords();
        QTest::mouseClick(rig.w->findChild<QPushButton*>(command), Qt::LeftButton);
        QTRY_COMPARE(rig.commands(), QList<QByteArray>({frame}));
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.box(box), shown);
    }

    // A rated-value calibration that gets no reply shows none: the reply of the one before
    // does not stay on screen.
    void aCommandWithoutReplyShowsNone()
    {
        WindowRig rig(rxtest::settableModule("W647", 1, 8, 8), "W647");
        loadThreeWire(rig.module());
        QVERIFY(rig.waitPoll(2));
        QTest::mouseClick(rig.w->findChild<QPushButton*>("Com60"), Qt::LeftButton);
        rig.ui().checkoutsendtxt->setText("60400000");
        QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString("8"));
        QVERIFY(!rig.ui().Text4->toPlainText().isEmpty());
        rig.module().faults.silent = true;
        rig.ui().checkoutsendtxt->setText("60400000");
        QTest::mouseClick(rig.ui().Comfzjz, Qt::LeftButton);
        QTRY_COMPARE(rig.ui().Labfhzj->text(), QString("0"));
        QCOMPARE(rig.ui().Text4->toPlainText(), QString());
    }
};

QTEST_MAIN(TestDiagnost64)
#include "tst_Diagnost64.moc"
