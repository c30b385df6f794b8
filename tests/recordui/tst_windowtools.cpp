#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <limits>
#include <qcustomplot.h>

#include "app/registry.h"
#include "csvread.h"
#include "recordui/readingtools.h"
#include "recordui/trendplot.h"
#include "recordui/trendwindow.h"
#include "recordui/windowtools.h"
#include "testsupport.h"
#include "testwin/testframe.h"
#include "testwin/textforms.h"

using namespace rx;
using namespace rx::record;
using rxtest::answerFileDialog;
using rxtest::click;
using rxtest::csvCell;
using rxtest::csvTable;
using rxtest::fileBytes;
using rxtest::WindowRig;

// The record and the trend in the real test windows over the virtual line, reached as a
// technician reaches them: a poll's rows as the window showed them, the check's verdict with
// its red marks, the energy clear, a write error while the window polls; the trend's series
// growing with the polls; both in every window.

namespace {

// Presses a tool's shortcut in the window, as a technician whose window hides the control does.
void press(TestWindow* w, const char* tool)
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QAction* a = w->tool(QLatin1String(tool));
    QVERIFY(a);
    const QKeySequence keys = a->shortcut();
    QTest::keySequence(w, keys);
}

ReadingTools* toolsOf(TestWindow* w) { return w->findChild<ReadingTools*>("readingTools"); }

// A window on the virtual line, opened again as the bench opens it once the record and the
// trend have registered their tools, as the program does at its start.
struct ToolRig : WindowRig {
    template <class Module> ToolRig(Module module, const QString& model) : WindowRig(std::move(module), model)
    {
        for (TestTool& tool : readingTools(*bench))
            bench->addTool(std::move(tool));
        w->close();
        w = bench->registry().open(*bench, model, 1);
        if (!w || !QTest::qWaitForWindowExposed(w))
            qFatal("the window did not open again");
    }
};

} // namespace

class TestWindowTools : public QObject {
    Q_OBJECT
private slots:
    // 记录 by its shortcut on the single-phase window with the check on, a few polls, the energy
    // clear, 记录 again: the file holds what the window showed.
    void recordOfAWindow()
    {
        ToolRig rig(rxtest::settableModule("W247"), "W247");
        rig.module().setReg(0x10, 9900); // the voltage 1 % low at its 100 % point
        QTemporaryDir dir;
        TestWindow* w = rig.w;
        click(rig.ui().CheAutodata);
        QVERIFY(rig.waitPoll(2));
        press(w, kRecordTool);
        QVERIFY(!w->tool(kRecordTool)->isChecked());
        QVERIFY(answerFileDialog(w, dir.filePath("w247")));
        QVERIFY(w->tool(kRecordTool)->isChecked());
        QVERIFY(rig.waitPoll(3));
        click(rig.ui().Command4);
        QVERIFY(rig.waitPoll(2));
        const QStringList shown{rig.box(1), rig.box(2), rig.box(5)};
        press(w, kRecordTool);
        QVERIFY(!w->tool(kRecordTool)->isChecked());
        QVERIFY(rig.waitPoll(1));

        const QString path = dir.filePath("w247.csv");
        const QByteArray bytes = fileBytes(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF# RX-M Bench "));
        QVERIFY(bytes.contains("# 地址：001(01H)"));
        QVERIFY(bytes.contains("# 窗口：Diagnost24 RX-MW24(2)产品测试窗口"));
        const QList<QStringList> table = csvTable(fileBytes(path));
        QVERIFY2(table.size() >= 1 + 3 + 1, qPrintable(QString::number(table.size())));
        QCOMPARE(table[0].mid(7, 4), QStringList({"有功电量", "有功电量 标红", "无功电量", "无功电量 标红"}));
        int polls = 0, clears = 0, last = 0;
        for (int r = 1; r < table.size(); ++r) {
            if (csvCell(table, r, "类型") == "读数") {
                ++polls;
                last = r;
                QCOMPARE(csvCell(table, r, "窗口"), QString("Diagnost24"));
                QCOMPARE(csvCell(table, r, "型号"), QString("W247"));
                // Outside its band: marked.
                QVERIFY2(csvCell(table, r, "A相电压").endsWith("超标"), qPrintable(csvCell(table, r, "A相电压")));
                QCOMPARE(csvCell(table, r, "A相电压 标红"), QString("是"));
                QCOMPARE(csvCell(table, r, "电压线性点(%)"), QString("100"));
                QVERIFY(csvCell(table, r, "超标提示").contains("电压超标"));
            } else {
                ++clears;
                QCOMPARE(csvCell(table, r, "命令"), QString("电量清零"));
                QVERIFY(csvCell(table, r, "发送帧").startsWith("01 10 00 A7"));
                QVERIFY(!csvCell(table, r, "返回字节数").isEmpty());
            }
        }
        QVERIFY(polls >= 3);
        QCOMPARE(clears, 1);
        QCOMPARE((QStringList{csvCell(table, last, "A相电压"), csvCell(table, last, "A相电流"),
                              csvCell(table, last, "功率因数")}),
                 shown);
    }

    // The record's folder goes while the window polls: the record stops with a message and the
    // box unticks; polling goes on.
    void recordWriteError()
    {
        ToolRig rig(QString("W247"), "W247");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        press(rig.w, kRecordTool);
        QVERIFY(answerFileDialog(rig.w, dir.filePath("sub/r.csv")));
        QVERIFY(rig.waitPoll(2));
#ifdef Q_OS_WIN
        QSKIP("Windows removes no file that is open");
#endif
        QVERIFY(QDir(dir.filePath("sub")).removeRecursively());
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown[0].text.contains("无法写入"));
        QVERIFY(!rig.w->tool(kRecordTool)->isChecked());
        QVERIFY(rig.waitPoll(3));
        QCOMPARE(rig.messages.shown.size(), 1);

        // A window closed while its record's file is asked for records nothing.
        press(rig.w, kRecordTool);
        QFileDialog* d = nullptr;
        QTRY_VERIFY((d = rig.w->findChild<QFileDialog*>()) && d->isVisible());
        rig.w->close();
        QTRY_VERIFY(!rig.w->findChild<QFileDialog*>());
        QVERIFY(!toolsOf(rig.w)->recording());
    }

    // 记录 and 趋势 stand as a check box and a button where the window gives them room, in view
    // or (below the clock in the debug band) out of view at opening; they are always the
    // window's actions, in its context menu and on their shortcuts.
    void controls_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("inView");
        QTest::newRow("frequency") << "N247" << true;
        QTest::newRow("switch inputs") << "D905" << true;
        QTest::newRow("single-phase") << "W247" << false;
    }
    void controls()
    {
        QFETCH(QString, model);
        QFETCH(bool, inView);
        ToolRig rig(model, model);
        TestWindow* w = rig.w;
        QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(w->actions().contains(w->tool(kRecordTool)));
        QVERIFY(w->actions().contains(w->tool(kTrendTool)));
        auto* box = w->findChild<QCheckBox*>(kRecordTool);
        auto* button = w->findChild<QPushButton*>(kTrendTool);
        QVERIFY(box && button);
        if (!inView) {
            QVERIFY(!rxtest::whollyInView(box));
            QVERIFY(!rxtest::whollyInView(button));
            return;
        }
        QVERIFY(rxtest::whollyInView(box));
        QVERIFY(rxtest::whollyInView(button));
        QTemporaryDir dir;
        // On the box itself: a check box takes a click on its mark and its caption.
        const auto clickBox = [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
        clickBox();
        QVERIFY(!box->isChecked());
        QVERIFY(answerFileDialog(w, dir.filePath("r.csv")));
        QVERIFY(box->isChecked());
        QVERIFY(rig.waitPoll(2));
        clickBox();
        QVERIFY(!box->isChecked());
        QVERIFY(csvTable(fileBytes(dir.filePath("r.csv"))).size() >= 2);
        click(button);
        QVERIFY(toolsOf(w)->trend() && toolsOf(w)->trend()->isVisible());
    }

    // The trend's value axis names the unit the window shows beside the reading: the frequency
    // window's Hz, or KHz once that is chosen.
    void trendTakesTheWindowsUnit_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("label");
        QTest::newRow("Hz") << "OptHz"
                            << "读数（Hz）";
        QTest::newRow("KHz") << "OptKHz"
                             << "读数（KHz）";
    }
    void trendTakesTheWindowsUnit()
    {
        QFETCH(QString, option);
        QFETCH(QString, label);
        ToolRig rig("N247", "N247");
        auto* unit = rig.w->findChild<QRadioButton*>(option);
        QVERIFY(unit);
        click(unit);
        QVERIFY(rig.waitPoll(1));
        rig.w->tool(kTrendTool)->trigger();
        TrendWindow* trend = toolsOf(rig.w)->trend();
        QVERIFY(trend && trend->isVisible());
        QVERIFY(rig.waitPoll(2));
        QTRY_COMPARE(trend->plot->plot()->axisRect()->axis(QCPAxis::atLeft)->label(), label);
    }

    // Every window opens with its tool strip across the top, above the designed client area, in
    // full view at the opening size: the bench's tools, the automatic check's switch where the
    // window has one in sight, and the code buttons that stand past its right edge.
    void toolStripInView_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("tools");
        const QStringList reading{kRecordTool, kTrendTool};
        const QStringList guided = QStringList{"cmdWizard"} + reading;
        const QStringList checked = guided + QStringList{"autoCheckTool"};
        const QStringList codes{"codeButtonsTool"};
        QTest::newRow("W247") << "W247" << checked + codes;
        QTest::newRow("W647") << "W647" << checked + codes;
        QTest::newRow("W847") << "W847" << checked + codes;
        QTest::newRow("W947") << "W947" << reading + codes;
        QTest::newRow("L247") << "L247" << checked;
        QTest::newRow("Q657") << "Q657" << reading;
        QTest::newRow("N247") << "N247" << reading;
        QTest::newRow("D905") << "D905" << guided;
    }
    void toolStripInView()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, tools);
        ToolRig rig(model, model);
        TestWindow* w = rig.w;
        QToolBar* strip = w->toolStrip();
        QVERIFY(strip);
        QCOMPARE(strip->parentWidget(), w);
        QCOMPARE(strip->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(strip->height() > 0);
        QCOMPARE(strip->geometry(), QRect(0, 0, w->width(), w->toolStripHeight()));
        // The designed client area lies whole under it.
        auto* canvas = w->findChild<QWidget*>("Canvas", Qt::FindDirectChildrenOnly);
        QVERIFY(canvas);
        QCOMPARE(canvas->pos(), QPoint(0, strip->height()));
        QCOMPARE(w->clientArea(), QRect(0, strip->height(), w->width(), w->height() - strip->height()));
        QStringList names;
        for (QAction* a : strip->actions()) {
            names << a->objectName();
            QWidget* button = strip->widgetForAction(a);
            QVERIFY2(button && button->isVisible(), qPrintable(a->objectName()));
            QVERIFY2(rxtest::whollyInView(button), qPrintable(a->objectName()));
            QVERIFY2(!a->icon().isNull() && !a->text().isEmpty(), qPrintable(a->objectName()));
        }
        QCOMPARE(names, tools);
        // Nothing of the strip overflows into its extension menu.
        for (QToolButton* b : strip->findChildren<QToolButton*>())
            if (b->objectName() == QLatin1String("qt_toolbar_ext_button"))
                QVERIFY(b->isHidden());
    }

    // The 记录 box, its action and the strip's button never disagree, whichever starts the
    // record: a screen reader's toggle of the box starts it as a click does.
    void recordBoxFollowsItsAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("screen reader's toggle") << "toggle";
        QTest::newRow("the strip's button") << "strip";
    }
    void recordBoxFollowsItsAction()
    {
        QFETCH(QString, how);
        ToolRig rig("W247", "W247");
        TestWindow* w = rig.w;
        auto* box = w->findChild<QCheckBox*>(kRecordTool);
        QAction* action = w->tool(kRecordTool);
        QVERIFY(box && action);
        QTemporaryDir dir;
        auto toggle = [&] {
            if (how == "toggle") {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
                QVERIFY(face && face->actionInterface());
                QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            } else {
                click(w->toolStrip()->widgetForAction(action));
            }
        };
        toggle();
        QVERIFY(!box->isChecked() && !action->isChecked()); // ticked only once a file records
        QVERIFY(answerFileDialog(w, dir.filePath("r.csv")));
        QVERIFY(box->isChecked() && action->isChecked() && toolsOf(w)->recording());
        QVERIFY(rig.waitPoll(2));
        toggle();
        QVERIFY(!box->isChecked() && !action->isChecked() && !toolsOf(w)->recording());
        QVERIFY(csvTable(fileBytes(dir.filePath("r.csv"))).size() >= 2);
    }

    // The strip's automatic check is CheAutodata's switch, either way: the strip switches the
    // check on as the box does, the box's click shows on the strip, and both are off limits in
    // debug mode (on the four-wire window, whose mode can be switched).
    void autoCheckOnTheStrip()
    {
        ToolRig rig("W847", "W847");
        auto* w = qobject_cast<TestFrame*>(rig.w);
        QVERIFY(w);
        QAction* a = w->toolStrip()->findChild<QAction*>("autoCheckTool");
        if (!a)
            for (QAction* each : w->toolStrip()->actions())
                if (each->objectName() == "autoCheckTool")
                    a = each;
        QVERIFY(a && a->isCheckable());
        QCheckBox* box = w->ui().CheAutodata;
        QVERIFY(!box->isChecked() && !a->isChecked() && !w->ui().Fravolt->isEnabled());
        click(w->toolStrip()->widgetForAction(a));
        QVERIFY(box->isChecked() && a->isChecked());
        QVERIFY(w->ui().Fravolt->isEnabled()); // the check itself switched on
        click(box);
        QVERIFY(!box->isChecked() && !a->isChecked() && !w->ui().Fravolt->isEnabled());
        w->ui().Option1->click(); // debug mode
        QVERIFY(!box->isEnabled() && !a->isEnabled());
        w->ui().Option2->click();
        QVERIFY(box->isEnabled() && a->isEnabled());
    }

    // The four-wire window's code buttons past its right edge are reached from the strip's menu,
    // which presses the button itself: in debug mode its code goes into the command box.
    void codeButtonsPastTheEdge()
    {
        ToolRig rig("W847", "W847");
        auto* w = qobject_cast<TestFrame*>(rig.w);
        QVERIFY(w);
        QAction* commands = nullptr;
        for (QAction* each : w->toolStrip()->actions())
            if (each->objectName() == "codeButtonsTool")
                commands = each;
        QVERIFY(commands && commands->menu());
        QMenu* menu = commands->menu();
        QStringList past, listed;
        std::vector<QPushButton*> codes = w->ui().codeButtons;
        codes.push_back(w->ui().Com40);
        for (QPushButton* b : codes)
            if (b->mapTo(w, QPoint(b->width(), 0)).x() > w->width())
                past << b->text();
        for (QAction* a : menu->actions())
            listed << a->text();
        QVERIFY(!past.isEmpty());
        QCOMPARE(listed, past);
        w->ui().Option1->click();
        QAction* last = menu->actions().constLast();
        emit menu->aboutToShow();
        QVERIFY(last->isEnabled());
        w->ui().checkoutsendtxt->setText("6C");
        last->trigger(); // "400000" appended, as the button does
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("6C400000"));
    }

    // In every window: both tools, reached by their shortcuts; the trend's series grows with the
    // polls, with the figures the window shows; closing the window closes its trend.
    void trendOfEveryWindow_data() { rxtest::modelPerWindowRows(); }
    void trendOfEveryWindow()
    {
        QFETCH(QString, model);
        ToolRig rig(model, model);
        TestWindow* w = rig.w;
        QVERIFY(w->tool(kRecordTool) && w->tool(kRecordTool)->isCheckable());
        QCOMPARE(w->tool(kRecordTool)->text(), QString("记录"));
        QCOMPARE(w->tool(kTrendTool)->text(), QString("趋势"));
        press(w, kTrendTool);
        ReadingTools* tools = toolsOf(w);
        QVERIFY(tools);
        TrendWindow* trend = tools->trend();
        QVERIFY(trend);
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        QVERIFY(!trend->series().readings().empty());
        // It opens on one measured quantity: a voltage where the window has one, never an energy.
        const std::vector<bool> picks = trend->picked();
        QCOMPARE(std::count(picks.begin(), picks.end(), true), 1);
        const Readings& all = trend->series().readings();
        const QString on = all[std::size_t(std::find(picks.begin(), picks.end(), true) - picks.begin())].name;
        const bool voltage =
            std::any_of(all.begin(), all.end(), [](const Reading& r) { return r.name.contains("电压"); });
        QVERIFY2(voltage ? on.contains("电压") : !on.contains("电量"), qPrintable(on));
        // Each poll adds its figures at its time (a column of equal figures keeps one).
        const Reading& first = trend->series().readings()[0];
        double before = std::numeric_limits<double>::lowest();
        for (int k = 0; k < 3; ++k) {
            QVERIFY(rig.waitPoll(1));
            const Series& values = trend->series().values(0);
            QVERIFY(!values.empty());
            QVERIFY(trend->series().latest() > before);
            before = trend->series().latest();
            QCOMPARE(values.points().back().t, before);
            const QString shown = first.box >= 0 ? rig.box(first.box) : w->findChild<QLabel*>(first.label)->text();
            QCOMPARE(values.points().back().v, numericValue(shown));
        }
        press(w, kTrendTool);
        QCOMPARE(tools->trend(), trend);
        w->close();
        QTRY_VERIFY(!tools->trend());
    }
};

QTEST_MAIN(TestWindowTools)
#include "tst_windowtools.moc"
