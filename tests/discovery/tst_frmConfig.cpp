#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/frmComm.h"
#include "discovery/frmConfig.h"
#include "discovery/updown.h"
#include "link/frames.h"
#include "testsupport.h"

using namespace rx;
using rxtest::BenchOnLine;

class TestFrmConfig : public QObject {
    Q_OBJECT

    // A bench that has scanned its line and has the row of `address` clicked.
    static frmConfig* openFor(BenchOnLine& rig, int address)
    {
        if (!rig.scan(address, address))
            return nullptr;
        rig.clickRow(0);
        rig.sim.clearRecords();
        QTest::mouseClick(rig.main().Command3, Qt::LeftButton);
        return qobject_cast<frmConfig*>(BenchOnLine::window("frmConfig"));
    }

private slots:
    void configureNeedsASelection()
    {
        BenchOnLine rig;
        QTest::mouseClick(rig.main().Command3, Qt::LeftButton);
        QVERIFY(!BenchOnLine::window("frmConfig"));
        QVERIFY(rig.main().isEnabled());
    }

    void loadShowsTheModule()
    {
        BenchOnLine rig({"6:Q657"});
        frmConfig* d = openFor(rig, 6);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QString("地址设置"));
        QCOMPARE(d->Label2->text(), QString("RX-MQ6-7"));
        QCOMPARE(d->Text1->text(), QString("6"));
        QCOMPARE(d->Cbospeed->currentText(), QString("9600"));
        QCOMPARE(d->Cbospeed->count(), 7);
        QVERIFY(!rig.main().isEnabled());
    }

    void writeAddressAndSpeed_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("row");
        QTest::newRow("keep 1, 19200") << 1 << "1" << "19200" << QByteArray::fromHex("011000200001020107") << "001(01H)";
        QTest::newRow("5 to 10") << 5 << "10" << "9600" << QByteArray::fromHex("051000200001020A06") << "010(0AH)";
        QTest::newRow("reserved code 8") << 5 << "5" << "保留" << QByteArray::fromHex("051000200001020508") << "005(05H)";
    }
    void writeAddressAndSpeed()
    {
        QFETCH(int, from);
        BenchOnLine rig({QStringLiteral("%1:W247").arg(from)});
        frmConfig* d = openFor(rig, from);
        QVERIFY(d);
        QFETCH(QString, typed);
        QFETCH(QString, speed);
        d->Text1->setText(typed);
        d->Cbospeed->setCurrentIndex(d->Cbospeed->findText(speed));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        QFETCH(QByteArray, body);
        QCOMPARE(rig.sim.requests(), QList<QByteArray>({withCrc(body)}));
        QCOMPARE(rig.messages.texts(), QStringList({"模块配置成功!"}));
        QCOMPARE(rig.messages.shown[0].title, QString("成功!"));
        QVERIFY(rig.main().isEnabled());
        QTEST(rig.main().LV->topLevelItem(0)->text(0), "row");
        QCOMPARE(int(rig.bench->state.ModuleAddr), typed.toInt());
        // The module now answers at its new address.
        QVERIFY(rig.sim.module(std::uint8_t(typed.toInt())));
    }

    void failureStillTakesTheNewAddress()
    {
        BenchOnLine rig({"5:W247"});
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        rig.sim.module(5)->faults.silent = true;
        d->Text1->setText("10");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmConfig"), 2000);
        QCOMPARE(rig.messages.texts(), QStringList({"模块配置失败!"}));
        QCOMPARE(rig.messages.shown[0].title, QString("失败!"));
        QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Critical);
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("010(0AH)"));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(10));
        QVERIFY(rig.main().isEnabled());
    }

    void cancelOnceTheFrameIsOutStillFinishes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("close box") << "close";
        QTest::newRow("Esc") << "escape";
    }
    void cancelOnceTheFrameIsOutStillFinishes()
    {
        BenchOnLine rig({"5:W247"});
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        rig.sim.module(5)->faults.silent = true;
        d->Text1->setText("9");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_COMPARE(rig.sim.requests(), QList<QByteArray>({configFrame(5, 9, 6)}));
        QFETCH(QString, how);
        if (how == "cancel")
            QTest::mouseClick(d->Command2, Qt::LeftButton);
        else if (how == "close")
            d->close();
        else
            QTest::keyClick(d, Qt::Key_Escape);
        // The configuration finishes as without the Cancel: message, address and row together.
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmConfig"), 2000);
        QTRY_COMPARE(rig.messages.texts(), QStringList({"模块配置失败!"}));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(9));
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("009(09H)"));
        QVERIFY(rig.main().isEnabled());
    }

    void onlyTheModulesEchoConfirms_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        const QByteArray echo = withCrc(QByteArray::fromHex("051000200001"));
        QByteArray badCrc = echo;
        badCrc[7] = char(~badCrc[7]);
        QTest::newRow("the echo") << echo << "模块配置成功!";
        QTest::newRow("stray bytes first") << QByteArray::fromHex("FF") + echo << "模块配置成功!";
        QTest::newRow("from the new address") << withCrc(QByteArray::fromHex("091000200001")) << "模块配置失败!";
        QTest::newRow("another function") << withCrc(QByteArray::fromHex("050300200001")) << "模块配置失败!";
        QTest::newRow("another register") << withCrc(QByteArray::fromHex("051000210001")) << "模块配置失败!";
        QTest::newRow("bad CRC") << badCrc << "模块配置失败!";
        QTest::newRow("one byte more") << echo + '\0' << "模块配置失败!";
        QTest::newRow("exception reply") << withCrc(QByteArray::fromHex("059002")) << "模块配置失败!";
    }
    void onlyTheModulesEchoConfirms()
    {
        QFETCH(QByteArray, reply);
        rxtest::ScriptedSlave slave;
        slave.answer = [&](const QByteArray& request) {
            if (request == scanFrame(5))
                return withCrc(QByteArray::fromHex("050306050657323437"));
            return request == configFrame(5, 9, 6) ? reply : QByteArray();
        };
        BenchOnLine rig({}, slave.slavePath());
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        d->Text1->setText("9");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmConfig"), 2000);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QTEST(rig.messages.shown[0].text, "message");
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("009(09H)"));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(9));
    }

    void messageLeavesTheLineFree()
    {
        BenchOnLine rig({"5:W247", "1:W247"});
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        rxtest::Poller other(rig.bench->line(), 1); // a test window polling module 1
        QList<bool> polledWhileUp;
        rxtest::holdBoxesWhilePolling(rig.messages, other, &polledWhileUp);
        d->Text1->setText("7");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rig.messages.texts(), QStringList({"模块配置成功!"}), 5000);
        QCOMPARE(polledWhileUp, QList<bool>({true}));
    }

    void addressOutsideAByteSendsNothing()
    {
        BenchOnLine rig({"5:W247"});
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        d->Text1->setText("256");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, QString("模块地址应在0到255之间！"));
        QCOMPARE(rig.messages.shown[0].title, QString("输入提示！"));
        QVERIFY(rig.waitIdle());
        QVERIFY(rig.sim.requests().isEmpty());
        QVERIFY(BenchOnLine::window("frmConfig"));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(5));
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("005(05H)"));
    }

    void upDownStepsWithinAByte()
    {
        BenchOnLine rig({"254:W247"});
        frmConfig* d = openFor(rig, 254);
        QVERIFY(d);
        QTest::mouseClick(d->UpDown1->up, Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QString("255"));
        QTest::mouseClick(d->UpDown1->up, Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QString("255"));
        d->Text1->setText("0");
        QTest::mouseClick(d->UpDown1->down, Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QString("0"));
        d->Text1->setText("10");
        QTest::mouseClick(d->UpDown1->up, Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QString("11"));
    }

    void cancelSendsNothing()
    {
        BenchOnLine rig({"5:W247"});
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        d->Text1->setText("9");
        QTest::mouseClick(d->Command2, Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        QVERIFY(rig.main().isEnabled());
        QTest::qWait(50);
        QVERIFY(rig.sim.requests().isEmpty());
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(5));
    }
};

QTEST_MAIN(TestFrmConfig)
#include "tst_frmConfig.moc"
