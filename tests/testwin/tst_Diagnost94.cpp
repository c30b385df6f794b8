#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "link/frames.h"
#include "sim/module.h"
#include "testsupport.h"
#include "testwin/Diagnost94window.h"

using namespace rx;
using rxtest::WindowRig;

class TestDiagnost94 : public QObject {
    Q_OBJECT
private slots:
    void opensWhereItWasDesigned()
    {
        WindowRig rig("W957", rxtest::asTechnician);
        auto* w = rig.window<Diagnost94>();
        QVERIFY(w);
        QCOMPARE(static_cast<QWidget*>(w), rig.bench->registry().window(WindowId::Diagnost94));
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("RX-MW94(2)产品测试窗口"));
        QCOMPARE(w->clientArea().size(), QSize(twips(8115), twips(2520)));
        QVERIFY(w->frameGeometry().topLeft() != rxtest::centredTopLeft(w));
        QVERIFY(!w->ui().Option1->isEnabled() && !w->ui().Option2->isEnabled());
        QVERIFY(w->ui().CheAutodata->isHidden() && !w->ui().CheAutodata->isEnabled());
        QVERIFY(w->ui().Command5->isEnabled());
        QVERIFY(w->findChild<QLabel*>("Picture1"));
        for (int i : {12, 13, 14})
            QVERIFY(w->rect().contains(w->ui().Text3[i]->geometry())); // in view at opening
        QVERIFY(w->rect().contains(w->ui().Text1->geometry()));
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 17)));
        w->close();
    }

    void readingsWithThePhasePowers()
    {
        WindowRig rig("ZZZZ", "W947");
        auto& m = rig.module();
        m.setReg(0x10, 10000);
        m.setReg(0x18, 7071);
        m.setReg(0x19, 49925);
        m.setReg(0x1E, 0x1388);
        // 0x1388 = 5000 with the sign bit set: 5000 x 100 x 5 / 10000 = 250, shown negative in box
        // 13.
        m.setReg(0x1F, 0x9388);
        rig.ui().Text1->setText("100");
        rig.ui().Text2->setText("5");
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString("100"));
        // With a sign and four decimals in this window.
        QCOMPARE(rig.box(9), QString("+0.7071"));
        QCOMPARE(rig.box(10), QString("49.9"));
        QCOMPARE(rig.box(12), QString("+250.0000"));
        QCOMPARE(rig.box(13), QString("-250.0000"));
        QCOMPARE(rig.box(0), QString("+0.0000"));
        // One byte short: only the energies.
        m.faults.truncate = 1;
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(12), QString());
        QCOMPARE(rig.box(0), QString("+0.0000"));
    }

    void energyClearResumesAtOnce()
    {
        WindowRig rig("ZZZZ", "W947");
        QVERIFY(rig.waitPoll(1));
        rig.sim.clearRecords();
        QTest::mouseClick(rig.ui().Command4, Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().contains(textFrame(1)));
        // The records were cleared before the press, so the three frames must stand at the very
        // start and in this order.
        QCOMPARE(rig.sim.requests().mid(0, 3),
                 QList<QByteArray>({energyClearFrame(1), pollFrame(1, 17), textFrame(1)}));
        // The mode buttons cannot be used; the code buttons do nothing here.
        QTest::mouseClick(rig.w->findChild<QPushButton*>("Com6C"), Qt::LeftButton);
        // The code is still the one from opening.
        QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("6C"));
        QVERIFY(!rig.ui().Comfzjz->isEnabled());
    }
};

QTEST_MAIN(TestDiagnost94)
#include "tst_Diagnost94.moc"
