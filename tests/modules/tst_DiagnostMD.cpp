#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/frmComm.h"
#include "link/frames.h"
#include "link/line.h"
#include "modules/DiagnostMDwindow.h"
#include "testsupport.h"

using namespace rx;
using namespace rxtest;

namespace {

// The state labels from left to right, as the operator reads them (inputs 8 to 1).
QString row(const DiagnostMD* w)
{
    QList<const QLabel*> labels;
    for (const QLabel* l : w->ui().LabKGL1)
        labels << l;
    std::sort(labels.begin(), labels.end(), [](const QLabel* a, const QLabel* b) { return a->x() < b->x(); });
    QString s;
    for (const QLabel* l : labels)
        s += l->text();
    return s;
}

QColor colour(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

bool allColoured(const DiagnostMD* w, const QColor& c)
{
    return std::all_of(w->ui().LabKGL1.begin(), w->ui().LabKGL1.end(), [&](const QLabel* l) { return colour(l) == c; });
}

} // namespace

class TestDiagnostMD : public QObject {
    Q_OBJECT
private slots:
    void opensAsDesigned()
    {
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(w->windowTitle(), QString("RX-MD90产品测试窗口"));
        QCOMPARE(w->frameGeometry().height() - w->toolStripHeight(),
                 twips(3000)); // the offscreen platform draws no frame
        QCOMPARE(w->width(), twips(8700));
        QVERIFY(w->frameGeometry().topLeft() != centredTopLeft(w));
        QTRY_VERIFY(rig.sim.requests().contains(pollFrame(1, 1)));
        QCOMPARE(w->ui().Timer1->interval(), 100);

        // The state, settings and clock frames in view; the procedure frame below them.
        for (const char* name : {"Frame4", "Frame1", "FraTimer"})
            QVERIFY2(whollyInView(w->findChild<QGroupBox*>(name)), name);
        QVERIFY(outOfView(w->findChild<QGroupBox*>("Frame3")));
        QCOMPARE(w->ui().Text1->parentWidget(), w->findChild<QGroupBox*>("Frame3"));
        QVERIFY(w->ui().Text1->isReadOnly());
        QVERIFY(w->ui().Text1->toPlainText().isEmpty());

        // Input numbers 8 to 1 from left to right, each state under its number, "0" in red bold.
        for (int k = 1; k <= 8; ++k) {
            const QLabel* number = w->findChild<QLabel*>(QStringLiteral("Lab%1").arg(k));
            const QLabel* state = w->findChild<QLabel*>(QStringLiteral("LabKGL1(%1)").arg(k - 1));
            QCOMPARE(number->text(), QString::number(k));
            QCOMPARE(state, w->ui().LabKGL1[std::size_t(k - 1)]);
            QCOMPARE(state->x(), number->x());
            QVERIFY(state->y() > number->y());
            if (k > 1)
                QVERIFY(number->x() < w->findChild<QLabel*>(QStringLiteral("Lab%1").arg(k - 1))->x());
            QCOMPARE(state->text(), QString("0"));
            QVERIFY(state->font().bold());
            QCOMPARE(colour(state), QColor(Qt::red));
        }
        QCOMPARE(w->findChild<QLabel*>("Label12")->text(), QString("开关量状态信息"));
        QCOMPARE(w->ui().Command2->text(), QString("停止读数"));
        QVERIFY(w->ui().CheSC->isHidden() && !w->ui().CheSC->isChecked());
        QVERIFY(w->ui().CmdTsgc->isHidden() && !w->ui().CmdTsgc->isEnabled());
        // A window of its own: none of the test frame's mode, check or debug controls.
        for (const char* frameControl : {"Text4", "ModeFrame", "Command5", "CheAutodata"})
            QVERIFY2(!w->findChild<QWidget*>(frameControl), frameControl);
        QCOMPARE(w->ui().Label20->text(), QString("0:00:00"));
    }

    void statesFromTheLowByte_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("shown");
        QTest::newRow("input 8 on the left") << 0x0080 << "10000000";
        QTest::newRow("one hex digit, high byte ignored") << 0xFF05 << "00000101";
    }
    void statesFromTheLowByte()
    {
        QFETCH(int, word);
        QFETCH(QString, shown);
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        rig.module().setReg(0x10, 0x00FF);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(row(w), QString("11111111"));
        rig.module().setReg(0x10, std::uint16_t(word));
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(row(w), shown);

        // A six-byte reply leaves the states as they were.
        rig.module().faults.truncate = 1;
        rig.module().setReg(0x10, 0x00FF);
        QVERIFY(rig.waitPoll(3));
        QCOMPARE(row(w), shown);
    }

    void pollingSwitch()
    {
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        rig.module().setReg(0x10, 0x0003);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(row(w), QString("00000011"));

        click(w->ui().Command2);
        QCOMPARE(w->ui().Command2->text(), QString("开始读数"));
        QVERIFY(rig.waitIdle());
        rig.module().setReg(0x10, 0x00C0);
        rig.sim.clearRecords();
        QTest::qWait(400);
        QVERIFY(rig.sim.requests().isEmpty());
        QCOMPARE(row(w), QString("00000011")); // frozen, not cleared

        click(w->ui().Command2);
        QCOMPARE(w->ui().Command2->text(), QString("停止读数"));
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(row(w), QString("11000000"));
    }

    // The states of a module that stops answering stay on screen, grey once no good reply
    // has come for a second; the next good reply gives them their colour again.
    void staleStatesTurnGrey()
    {
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        rig.module().setReg(0x10, 0x0081);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(row(w), QString("10000001"));
        QVERIFY(allColoured(w, Qt::red));

        rig.module().faults.silent = true;
        QVERIFY(rig.waitPoll(1));
        QVERIFY(!w->statesStale()); // the last good reply is less than a second old
        QTRY_VERIFY_WITH_TIMEOUT(w->statesStale(), 3000);
        QVERIFY(allColoured(w, Qt::gray));
        QCOMPARE(row(w), QString("10000001"));

        rig.module().faults.silent = false;
        rig.module().setReg(0x10, 0x0018);
        QTRY_VERIFY_WITH_TIMEOUT(!w->statesStale(), 3000);
        QVERIFY(allColoured(w, Qt::red));
        QCOMPARE(row(w), QString("00011000"));

        // A wrong-length reply is no good reply either.
        rig.module().faults.extra = 1;
        QTRY_VERIFY_WITH_TIMEOUT(w->statesStale(), 3000);
        QCOMPARE(row(w), QString("00011000"));
    }

    // A module of the Orvel protocol keeps the word in register 0x0000.
    void orvelRegister()
    {
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        QCOMPARE(pollFrame(1, 1, 0x0000).toHex(' '), QByteArray("01 03 00 00 00 01 84 0a"));
        rig.module().setReg(0x00, 0x0042);
        w->ui().CheSC->setChecked(true); // hidden: only a program can tick it
        QVERIFY(rig.waitPoll(1));
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.sim.requests().last(), pollFrame(1, 1, 0x0000));
        QCOMPARE(row(w), QString("01000010"));
    }

    void clockButtonsDoNothing()
    {
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(w->ui().Label20->text(), QString(" 0: 0: 1"), 2500);
        click(w->ui().Command1); // no restart: the counters keep their values
        QVERIFY(w->ElapsedSeconds >= 1);
        click(w->ui().Command3); // no stop: the clock goes on
        QVERIFY(w->ui().Command1->isEnabled() && w->ui().Command3->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(w->ui().Label20->text(), QString(" 0: 0: 2"), 2500);
        type(w->ui().Text6, "500");
        click(w->ui().Check1);
        QCOMPARE(w->ui().Timer1->interval(), 100);
        click(w->ui().Check1);
        QCOMPARE(w->ui().Text6->text(), QString("500"));
    }

    void closingStopsPollingAndGivesTheMainWindowBack()
    {
        WindowRig rig(settableModule("D905"), asTechnician);
        DiagnostMD* w = rig.window<DiagnostMD>();
        QVERIFY(w);
        QVERIFY(rig.waitPoll(1));
        rig.main().setEnabled(false);
        w->close();
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.waitIdle());
        rig.sim.clearRecords();
        QTest::qWait(300);
        QVERIFY(rig.sim.requests().isEmpty());
    }
};

QTEST_MAIN(TestDiagnostMD)
#include "tst_DiagnostMD.moc"
