#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/frmComm.h"
#include "discovery/frmConfig.h"
#include "link/frames.h"
#include "testsupport.h"
#include "testwin/windows.h"

using namespace rx;
using rxtest::BenchOnLine;

class TestFrmComm : public QObject {
    Q_OBJECT
private slots:
    void mainWindowAsDesigned()
    {
        BenchOnLine rig;
        frmComm& m = rig.main();
        QCOMPARE(m.windowTitle(), QString("RX-M产品Modbus协议测试软件V3.0版---Tamrix公司"));
        // Each tool button's caption under its icon, whole, and the list below them as designed.
        const QStringList captions{"搜索", "通讯设置", "配置", "测试"};
        const QList<QToolButton*> buttons{m.Command1, m.Command2, m.Command3, m.Command4};
        for (int i = 0; i < 4; ++i) {
            QToolButton* b = buttons[i];
            QCOMPARE(b->text(), captions[i]);
            // With no row selected, Configure and Test are off and say why.
            QCOMPARE(b->toolTip(), i < 2 ? captions[i] : captions[i] + "（请先在列表中选择一个模块）");
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(captions[i])
                         && b->height() >= b->sizeHint().height(),
                     qPrintable(captions[i]));
            QVERIFY(rxtest::whollyInView(b));
        }
        QVERIFY(m.LV->mapTo(&m, QPoint(0, 0)).y() >= m.Command1->mapTo(&m, QPoint(0, m.Command1->height())).y());
        QCOMPARE(m.width(), twips(8535));
        // Centred on the screen: the outer frame, borders and title bar included.
        QTRY_COMPARE(m.frameGeometry().topLeft(),
                     QPoint((rig.screen.screen.width() - m.frameGeometry().width()) / 2,
                            (rig.screen.screen.height() - m.frameGeometry().height()) / 2));

        QStringList headers;
        for (int c = 0; c < m.LV->columnCount(); ++c)
            headers << m.LV->headerItem()->text(c);
        QCOMPARE(headers, QStringList({"Address", "Model", "HighLimit", "LowLimit", "Format", "Alarm", "Remark"}));
        // 3/22 of the width for the address and 1/7 for each of the others, at least.
        QVERIFY(m.LV->columnWidth(0) >= m.width() * 3 / 22);
        for (int c = 1; c < 7; ++c)
            QVERIFY(m.LV->columnWidth(c) >= m.width() / 7);
    }

    void columnsFitTheirTexts_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("the font in use") << 1.0;
        QTest::newRow("a font twice as large") << 2.0;
    }
    void columnsFitTheirTexts()
    {
        RX_SKIP_UNDER_WINE("its fonts are not those of Windows");
        QFETCH(double, scale);
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSizeF(before.pointSizeF() * scale);
        QApplication::setFont(font);
        {
            BenchOnLine rig({"255:W247"});
            QVERIFY(rig.scan(255, 255));
            QTreeWidget* lv = rig.main().LV;
            QCOMPARE(lv->topLevelItem(0)->text(4), QString("Analog Input"));
            for (int c = 0; c < 7; ++c) {
                const int fits = std::max(static_cast<QAbstractItemView*>(lv)->sizeHintForColumn(c),
                                          lv->header()->sectionSizeHint(c));
                QVERIFY2(lv->columnWidth(c) >= fits,
                         qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(lv->columnWidth(c)).arg(fits)));
            }
            // Where the texts fit, the proportions stand.
            if (scale == 1.0)
                QCOMPARE(lv->columnWidth(2), rig.main().width() / 7);
        }
        QApplication::setFont(before);
    }

    void menus()
    {
        BenchOnLine rig;
        frmComm& m = rig.main();
        struct Entry {
            QAction* action;
            const char* text;
            bool enabled;
        };
        const Entry entries[] = {
            {m.mnuHistory, "测试记录(&R)", true},  {m.mnuResults, "结果存储(&S)...", true},
            {m.mnuExit, "退出(&x)", true},         {m.mnuSettings, "串口通讯设置(&C)", true},
            {m.mnuAddress, "地址设置(&A)", false}, {m.mnuSearch, "搜索(&S)", true},
            {m.mnuTerminal, "终端(&T)", false},    {m.mnuCalibrate, "校准(&a)", false},
            {m.mnuMonitor, "监测(&M)", false},     {m.mnuTest, "测试(&D)", false},
            {m.mnuTraffic, "通讯监视(&W)", true},  {m.mnuTitle, "标题(&C)", false},
            {m.mnuContents, "内容(C)", true},      {m.mnuAbout, "联系我们(&A)", true},
        };
        for (const Entry& e : entries) {
            QCOMPARE(e.action->text(), QString::fromUtf8(e.text));
            QCOMPARE(e.action->isEnabled(), e.enabled);
        }
        QStringList menus;
        for (QAction* a : m.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, QStringList({"文件(&F)", "配置操作(&C)", "帮助(&H)"}));
    }

    // The history and the results settings come from the file menu, one of each at a time,
    // and go with the bench's exit.
    void historyAndResultsFromTheFileMenu()
    {
        BenchOnLine rig;
        for (QAction* entry : {rig.main().mnuHistory, rig.main().mnuResults}) {
            const char* name = entry == rig.main().mnuHistory ? "frmHistory" : "frmResults";
            entry->trigger();
            QWidget* w = BenchOnLine::window(name);
            QVERIFY2(w, name);
            entry->trigger();
            QCOMPARE(BenchOnLine::shownCount(name), 1);
            QCOMPARE(BenchOnLine::window(name), w);
            QCOMPARE(w->frameGeometry().topLeft(), rxtest::centredTopLeft(w));
        }
        // The history lists the bench's own file in the user's data folder (the tests' own).
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#ifdef Q_OS_WIN
        // Windows reads no HOME: the tests' own place is Qt's test mode folder in the user's.
        QVERIFY2(data.contains(QLatin1String("/qttest/")), qPrintable(data));
#else
        QVERIFY(data.startsWith(QDir::homePath() + QLatin1String("/.qttest/")));
#endif
        QVERIFY(rig.bench->results().config().localPath.startsWith(data));
        QVERIFY(QFile::exists(rig.bench->results().config().localPath));
        rig.bench->exit();
        QCOMPARE(BenchOnLine::shownCount("frmHistory"), 0);
        QCOMPARE(BenchOnLine::shownCount("frmResults"), 0);
    }

    // No silent buttons: Test, Configure and 地址设置(A) are off until a row is selected, Enter
    // then says what is missing; a scan selects its first row, and 地址设置(A) configures it as
    // Configure does.
    void rowActionsNeedARow()
    {
        BenchOnLine rig({"3:W247", "7:W647"});
        frmComm& m = rig.main();
        QVERIFY(!m.Command3->isEnabled() && !m.Command4->isEnabled());
        QVERIFY(!m.mnuAddress->isEnabled() && !m.mnuTest->isEnabled());
        m.activateWindow();
        QTest::keyClick(&m, Qt::Key_Return);
        QCOMPARE(rig.messages.texts(), QStringList({"请先在列表中选择一个模块，再按“测试”。"}));
        QVERIFY(rig.bench->registry().windows().isEmpty());

        QVERIFY(rig.scan(0, 10));
        QCOMPARE(rig.bench->state.SelIndex, std::int16_t(1));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(3));
        QCOMPARE(m.LV->currentItem(), m.LV->topLevelItem(0));
        QVERIFY(m.LV->currentItem()->isSelected());
        QVERIFY(m.Command3->isEnabled() && m.Command4->isEnabled());
        QVERIFY(m.mnuAddress->isEnabled() && m.mnuTest->isEnabled());
        QCOMPARE(m.Command4->toolTip(), QString("测试"));

        rig.clickRow(1);
        m.mnuAddress->trigger();
        auto* config = qobject_cast<frmConfig*>(BenchOnLine::window("frmConfig"));
        QVERIFY(config);
        QCOMPARE(config->Text1->text(), QString("7"));
        config->close();
        QTRY_VERIFY(m.isEnabled());
    }

    void testDispatchesOnTheClickedRowsModel()
    {
        BenchOnLine rig({"1:W247", "2:W647", "10:W248"});
        QVERIFY(rig.scan(0, 10));
        frmComm& m = rig.main();

        rig.clickRow(2);
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(10));
        QTest::mouseClick(m.Command4, Qt::LeftButton);
        QCOMPARE(rig.messages.texts(), QStringList({"非常抱歉,测试软件中无此产品型号的测试功能,请与我们联系！谢谢！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("提示"));

        rig.clickRow(0);
        QTest::keyClick(m.LV, Qt::Key_Return); // Enter runs Test
        QWidget* w = rig.bench->registry().window(WindowId::Diagnost24);
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        // Shown again: the same window, brought to the front.
        QTest::mouseClick(m.Command4, Qt::LeftButton);
        QCOMPARE(rig.bench->registry().window(WindowId::Diagnost24), w);
        QCOMPARE(rig.bench->registry().windows().size(), 1);
        w->close();
    }

    // Every model code of the module windows and of the single-phase window opens its own
    // window, with no message.
    void eachModelOpensItsWindow()
    {
        // Several models share one kind of window, such as W247 and W257 on Diagnost24. Each row
        // pairs a model with the window its selection must open.
        const QList<QPair<QString, WindowId>> models{
            {"W247", WindowId::Diagnost24},   {"W257", WindowId::Diagnost24},   {"L247", WindowId::DiagnostML24},
            {"H257", WindowId::DiagnostML24}, {"H247", WindowId::DiagnostML24}, {"Q257", WindowId::DiagnostML24},
            {"Q657", WindowId::DiagnostMQ64}, {"N247", WindowId::DiagnostMN24}, {"D905", WindowId::DiagnostMD}};
        QStringList modules;
        // Addresses are given from 1 in table order, so that list row i is models[i]: the W257 at
        // index 1 becomes "2:W257" and appears in row 1.
        for (int i = 0; i < models.size(); ++i)
            modules << QStringLiteral("%1:%2").arg(i + 1).arg(models[i].first);
        BenchOnLine rig(modules);
        QVERIFY(rig.scan(1, int(models.size())));
        QCOMPARE(rig.main().LV->topLevelItemCount(), models.size());
        for (int i = 0; i < models.size(); ++i) {
            rig.clickRow(i);
            QCOMPARE(rig.bench->state.SelModel, models[i].first);
            QTest::mouseClick(rig.main().Command4, Qt::LeftButton);
            // The window of an earlier model of the same kind has been closed by now, so the
            // visibility check fails if the lookup returns that one instead of the new one.
            QWidget* w = rig.bench->registry().window(models[i].second);
            QVERIFY2(w && w->isVisible(), qPrintable(models[i].first));
            QCOMPARE(w->objectName(), QLatin1String(formName(models[i].second)));
            // A closed window stays in the registry, which is why the count after the loop equals
            // the number of models.
            w->close();
            QVERIFY(rig.waitIdle());
        }
        QVERIFY(rig.messages.shown.isEmpty());
        // A window for each module, the models of one window among them too.
        QCOMPARE(rig.bench->registry().windows().size(), models.size());
    }

    // The selection has to follow the current row and not just the mouse; otherwise Command4 would
    // act on the module chosen before the key press.
    void keyboardSelectsLikeAClick()
    {
        BenchOnLine rig({"1:W247", "2:W647"});
        QVERIFY(rig.scan(1, 2));
        rig.clickRow(0);
        QTest::keyClick(rig.main().LV, Qt::Key_Down);
        QTRY_COMPARE(rig.bench->state.ModuleAddr, std::int16_t(2));
        QCOMPARE(rig.bench->state.SelIndex, std::int16_t(2));
        QCOMPARE(rig.bench->state.SelModel, QString("W647"));
    }

    void aboutBox()
    {
        BenchOnLine rig;
        rig.main().mnuAbout->trigger();
        QWidget* about = BenchOnLine::window("frmabout");
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QString("关于我们!"));
        QCOMPARE(about->size(), QSize(twips(5115), twips(3405)));
        // Asked for again: the same box, brought to the front.
        rig.main().mnuAbout->trigger();
        QCOMPARE(BenchOnLine::shownCount("frmabout"), 1);
        QCOMPARE(BenchOnLine::window("frmabout"), about);
        about->close();
        // The box may go only once the event loop runs again after close(), so the check is
        // retried.
        QTRY_VERIFY(!BenchOnLine::window("frmabout"));
    }

    void vanishedDeviceIsReportedOnce()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.scan(1, 1));
        rig.clickRow(0);
        QTest::mouseClick(rig.main().Command4, Qt::LeftButton); // Diagnost24 polls every 200 ms
        QWidget* w = rig.bench->registry().window(WindowId::Diagnost24);
        // More than three requests show that polling is under way, so the loss hits a working
        // window and not one that is still starting.
        QTRY_VERIFY(rig.sim.requests().size() > 3);
        rig.sim.close(); // the adapter is pulled
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].title, QString("RX-M产品MODBUS协议测试软件V3.002"));
        // The reason is what the descriptor says now, not a stale error of an earlier call.
        QCOMPARE(rig.messages.shown[0].text, QStringLiteral("串口 %1 已断开：设备已断开").arg(rig.sim.slavePath()));
        QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Warning);
        QVERIFY(!rig.bench->port().portOpen());
        // The polls that follow end at once on the closed port, without a second report.
        QTest::qWait(800);
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(w->isVisible());
        w->close();
    }

    // A module listed at address 0: the window opened from its row polls it, but its energy
    // clear and calibration commands would reach every module on the line and are not sent.
    void commandsFromRow000AreNoBroadcast()
    {
        rxtest::ScriptedSlave slave;
        slave.answer = [](const QByteArray& request) {
            return request == scanFrame(0) ? withCrc(QByteArray::fromHex("000306000657383437")) : QByteArray();
        };
        BenchOnLine rig({}, slave.slavePath());
        QVERIFY(rig.scan(0, 0));
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("000(00H)"));
        rig.clickRow(0);
        QTest::mouseClick(rig.main().Command4, Qt::LeftButton);
        QWidget* w = rig.bench->registry().window(WindowId::Diagnost84);
        QVERIFY(w);
        QTRY_VERIFY(slave.requests.contains(pollFrame(0, 14)));
        rxtest::click(w->findChild<QPushButton*>("Command4")); // energy clear, asked first, Yes
        QTRY_COMPARE(rig.messages.shown.size(), 2);
        QCOMPARE(rig.messages.shown.takeFirst().text, QString("确定要清零模块 000(00H) 的电量吗？"));
        QTest::mouseClick(w->findChild<QRadioButton*>("Option1"), Qt::LeftButton); // debug mode
        for (const char* command : {"comi", "Comv", "Command7"})
            rxtest::click(w->findChild<QPushButton*>(command));
        QTRY_COMPARE(rig.messages.shown.size(), 4);
        for (const auto& m : rig.messages.shown)
            QCOMPARE(m.text, QString("地址0是广播地址，线上所有模块都会执行发往它的命令：命令没有发送！"));
        QVERIFY(rig.waitIdle());
        for (const QByteArray& r : slave.requests)
            QVERIFY2(r.size() > 1 && r[0] == 0 && r[1] == 0x03, r.toHex().constData()); // reads only
        QCOMPARE(w->findChild<QLabel*>("Labfhzj")->text(), QString("0"));
        w->close();
    }

    // An adapter pulled out and plugged in again: its stable name (as /dev/serial/by-id gives
    // one) leads to a new device, the bench opens it again by itself and the window polls on.
    void windowPollsAgainWhenTheDeviceIsBack()
    {
        RX_NEEDS_PTY();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath("usb-rs485-port0");
        BenchOnLine rig({"1:W247"}, name);
        QString why;
        QVERIFY2(rig.sim.setStableName(name, &why), qPrintable(why));
        QVERIFY(rig.scan(1, 1));
        rig.clickRow(0);
        QTest::mouseClick(rig.main().Command4, Qt::LeftButton);
        auto* w = qobject_cast<TestFrame*>(rig.bench->registry().window(WindowId::Diagnost24));
        QVERIFY(w);
        QTRY_VERIFY(!w->ui().Text3[1]->text().isEmpty()); // the voltage

        for (int loss = 1; loss <= 2; ++loss) {
            rig.sim.close();
            QTRY_COMPARE(rig.messages.shown.size(), loss);
            QCOMPARE(rig.messages.shown.last().text, QStringLiteral("串口 %1 已断开：设备已断开").arg(name));
            QVERIFY(!rig.bench->port().portOpen());
            QTRY_VERIFY(w->ui().Text3[1]->text().isEmpty());
            QVERIFY2(rig.sim.openPty(&why), qPrintable(why)); // a new pseudo-terminal behind the name
            rig.sim.clearRecords();
            QTRY_VERIFY_WITH_TIMEOUT(rig.sim.requests().size() >= 3, 10000);
            QVERIFY(rig.bench->port().portOpen());
            QTRY_VERIFY(!w->ui().Text3[1]->text().isEmpty());
            QCOMPARE(rig.messages.shown.size(), loss); // each loss reported once, the return not at all
        }
        QVERIFY(w->isVisible());
        w->close();
    }

    void exitEndsTheRun_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("menu") << false;
        QTest::newRow("close box") << true;
    }
    // Both ways out must end alike: one exit signal, the port closed, and the settings and main
    // windows gone.
    void exitEndsTheRun()
    {
        QFETCH(bool, closeBox);
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.scan(1, 1));
        rig.bench->showSettings();
        // The spy is connected before either way out is taken, since the signal has already been
        // counted by the time close() or trigger() returns.
        QSignalSpy exit(rig.bench.get(), &Bench::exitRequested);
        if (closeBox)
            rig.main().close();
        else
            rig.main().mnuExit->trigger();
        QCOMPARE(exit.count(), 1);
        QVERIFY(!rig.bench->port().portOpen());
        QVERIFY(!BenchOnLine::window("frmProper"));
        QVERIFY(!rig.main().isVisible());
    }
};

// The tests need a full QApplication for their widgets. The .moc include after this supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestFrmComm)
#include "tst_frmComm.moc"
