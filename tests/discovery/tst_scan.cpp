/*
 * Drives the application's real windows with synthetic clicks and keys against simulated Modbus
 * modules, and checks what a scan leaves behind: the rows of the module list, the message boxes
 * and the frames sent. A test builds its own bench, opens the range dialog, presses OK and lets
 * the event loop run until the scan window is gone. The simulated line records its requests, so a
 * test can tell which addresses were probed, in what order and how often. Faults set on a
 * simulated module before the scan starts make it answer late, short, long or garbled. The
 * fast-scan tests compare their result with a normal scan of the same line.
 */
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/frmComm.h"
#include "discovery/frmSearching.h"
#include "link/frames.h"
#include "sim/demo.h"
#include "testsupport.h"

using namespace rx;
using rxtest::BenchOnLine;

namespace {

// Joins columns 0, 1 and 4 with blanks and puts column 6 after a bar, so one QCOMPARE covers
// order, count and content. Columns 2, 3 and 5 are left out, and a change there goes unnoticed
// here.
QStringList rows(const frmComm& main)
{
    QStringList l;
    for (int i = 0; i < main.LV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = main.LV->topLevelItem(i);
        l << it->text(0) + QLatin1Char(' ') + it->text(1) + QLatin1Char(' ') + it->text(4) + QLatin1Char('|')
                 + it->text(6);
    }
    return l;
}

// Searches by object name, so renaming a button in a window breaks the tests at run time and not
// at compile time. The window passed in must not be null.
QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }

// Two digits make a byte: "018302" gives the three bytes 01 83 02, without a CRC.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Starts a scan of first..last and returns its window once the first probe is out.
QWidget* startScan(BenchOnLine& rig, int first, int last)
{
    rig.bench->showSearch();
    QWidget* dialog = BenchOnLine::window("frmSearch");
    // Text2 holds the first address and Text1 the last, against the order their numbers suggest.
    dialog->findChild<QLineEdit*>("Text2")->setText(QString::number(first));
    dialog->findChild<QLineEdit*>("Text1")->setText(QString::number(last));
    // The spy is attached before the click, since a probe sent while the click is still being
    // handled would otherwise be missed.
    QSignalSpy sent(&rig.bench->line(), &Line::frameSent);
    QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
    // Looks through all frames recorded so far and not just the newest, because another window
    // polling the same line may have sent its own before or after the probe.
    const auto probed = [&] {
        for (const QList<QVariant>& frame : sent)
            if (frame.value(0).toByteArray() == scanFrame(std::uint8_t(first)))
                return true;
        return false;
    };
    // After 3 s without the probe the result is null, so callers check it before they use the
    // window.
    if (!QTest::qWaitFor(probed, 3000))
        return nullptr;
    // Looked up after the wait, while the first probe is normally still in flight: an address
    // without a module keeps the scan there for the whole reply limit.
    return BenchOnLine::window("frmSearching");
}

// Runs the scan-range dialog with "快速搜索" ticked (and the margin typed, when given) and
// waits for the scan window to close.
bool fastScan(BenchOnLine& rig, int first, int last, const QString& margin = {})
{
    rig.bench->showSearch();
    QWidget* dialog = BenchOnLine::window("frmSearch");
    if (!dialog)
        return false;
    dialog->findChild<QLineEdit*>("Text2")->setText(QString::number(first));
    dialog->findChild<QLineEdit*>("Text1")->setText(QString::number(last));
    // The key toggles the box, so this relies on the dialog opening with it unticked, which
    // fastScanIsOffUntilTicked checks.
    QTest::keyClick(dialog->findChild<QCheckBox*>("CheFast"), Qt::Key_Space);
    // Tests for null, not for empty: the default argument leaves the dialog's own margin in place,
    // while an empty but non-null string would be typed in.
    if (!margin.isNull())
        dialog->findChild<QLineEdit*>("Text3")->setText(margin);
    QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
    // True means that no scan window is open, which also holds when OK was refused and none was
    // ever shown. Callers therefore check rows and requests as well.
    return QTest::qWaitFor([] { return !BenchOnLine::window("frmSearching"); }, 30000);
}

// The addresses of the scan frames sent, in order; other windows' frames left out.
QList<int> scanned(const rx::sim::VirtualLine& line)
{
    QList<int> l;
    // A scan frame is told from other reads by its length of 8 bytes, function 03 and 20H as the
    // low byte of the start register. The cast to quint8 matters above address 127: where char is
    // signed, C8H would otherwise come out as -56 instead of 200.
    for (const QByteArray& r : line.requests())
        if (r.size() == 8 && r[1] == 0x03 && r[3] == 0x20)
            l << quint8(r[0]);
    return l;
}

// In address order, so the row of address n stands at index n - 1. Tests that drop rows by index
// depend on this.
const QStringList kDemoRows{"001(01H) W247 Analog Input|% of Full", "002(02H) W647 Analog Input|% of Full",
                            "003(03H) W847 Analog Input|% of Full", "004(04H) W947 Analog Input|% of Full",
                            "005(05H) L247 Analog Input|% of Full", "006(06H) Q657 Analog Input|% of Full",
                            "007(07H) N247 Analog Input|% of Full", "008(08H) D905 Analog Input|% of Full"};

} // namespace

// Functions ending in _data supply the rows for the test of the same name. The benches are local
// to the test functions, so list, port state and recorded requests start afresh with each row.
class TestScan : public QObject {
    Q_OBJECT
private slots:
    // Start-up goes straight to the range dialog with the full range 0 to 255 preset. Cancelling
    // it has to enable the main window again, or the program could not be used without a scan.
    void startUpShowsTheRangeDialogOverADisabledMainWindow()
    {
        BenchOnLine rig;
        rig.bench->start();
        QVERIFY(rig.main().isVisible());
        QVERIFY(!rig.main().isEnabled());
        QWidget* dialog = BenchOnLine::window("frmSearch");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("搜索"));
        QCOMPARE(dialog->findChild<QLineEdit*>("Text2")->text(), QString("0"));
        QCOMPARE(dialog->findChild<QLineEdit*>("Text1")->text(), QString("255"));
        QCOMPARE(dialog->findChild<QLabel*>("Label2(2)")->text(), QString("1"));
        QCOMPARE(dialog->findChild<QLabel*>("Label2(3)")->text(), QString("9600"));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 0);
        QVERIFY(!rig.bench->port().portOpen()); // the first scan opens it

        QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
        // The window may go away only once the event loop has run, so this polls instead of
        // checking once.
        QTRY_VERIFY(!BenchOnLine::window("frmSearch"));
        QVERIFY(rig.main().isEnabled());
        QCOMPARE(rig.main().LV->topLevelItemCount(), 0);
    }

    void escapeCancelsTheRangeDialog()
    {
        BenchOnLine rig;
        rig.bench->start();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!BenchOnLine::window("frmSearch"));
        QVERIFY(rig.main().isEnabled());
    }

    // Of the range 0 to 7, addresses 0, 5 and 7 have no module and 2, 4 and 6 answer wrongly,
    // which leaves 1 and 3 to be listed.
    void scanListsAnsweringModulesOnly()
    {
        BenchOnLine rig({"1:W247", "3:W647", "2:W847", "4:W947", "6:Q657"});
        rig.sim.module(2)->faults.extra = 1;     // 12 bytes
        rig.sim.module(4)->faults.truncate = 1;  // 10 bytes
        rig.sim.module(6)->faults.badCrc = true; // 11 bytes that are no answer
        rig.bench->start();
        QVERIFY(rig.scan(0, 7));
        QCOMPARE(rows(rig.main()),
                 QStringList({"001(01H) W247 Analog Input|% of Full", "003(03H) W647 Analog Input|% of Full"}));
        // Every address of the range was probed once, in order, 0 first.
        QList<QByteArray> expected;
        for (int a = 0; a <= 7; ++a)
            expected << scanFrame(std::uint8_t(a));
        // Comparing the whole list also shows that the normal scan does not ask again after a
        // damaged reply: eight addresses, eight frames.
        QCOMPARE(rig.sim.requests(), expected);
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.bench->port().portOpen());
    }

    void onlyTheGenuineAnswerListsAModule_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("rows");
        // Address 01, function 03, byte count 06, then six data bytes of which the last four are
        // the model in ASCII: 57 32 34 37 is "W247". With two CRC bytes this makes 11 bytes.
        const QByteArray good = withCrc(hex("010306010657323437"));
        const QStringList listed{"001(01H) W247 Analog Input|% of Full"};
        QTest::newRow("the answer") << good << listed;
        // The CRC is computed over the altered bytes here and in the next two rows, so it is valid
        // and the changed field alone must cause the refusal.
        QTest::newRow("from another address") << withCrc(hex("020306020657323437")) << QStringList();
        QTest::newRow("another function") << withCrc(hex("010406010657323437")) << QStringList();
        QTest::newRow("wrong byte count") << withCrc(hex("010305010657323437")) << QStringList();
        QByteArray badCrc = good;
        // Inverts the last CRC byte, so it is certain to differ. The cast is needed because ~
        // yields an int.
        badCrc[10] = char(~badCrc[10]);
        QTest::newRow("bad CRC") << badCrc << QStringList();
        // Position decides: one byte after the answer spoils it, while extra bytes ahead of it, as
        // in the last row, do not.
        QTest::newRow("one byte more") << good + '\0' << QStringList();
        QTest::newRow("one byte short") << good.left(10) << QStringList();
        // A Modbus exception sets the top bit of the function, so 03 becomes 83, followed by one
        // exception code. With the CRC it is five bytes long.
        QTest::newRow("exception reply") << withCrc(hex("018302")) << QStringList();
        // Leftovers of an earlier frame before the answer are not the answer's.
        QTest::newRow("stray bytes first") << hex("00FF") + good << listed;
    }
    void onlyTheGenuineAnswerListsAModule()
    {
        QFETCH(QByteArray, reply);
        rxtest::ScriptedSlave slave;
        // An empty array stands for silence. The lambda holds reply by reference, which is sound
        // as long as both live in this function.
        slave.answer = [&](const QByteArray& request) { return request == scanFrame(1) ? reply : QByteArray(); };
        BenchOnLine rig({}, slave.slavePath());
        QVERIFY(rig.scan(1, 1));
        // One request even for the refused replies: the probe is not repeated.
        QCOMPARE(slave.requests, QList<QByteArray>({scanFrame(1)}));
        QTEST(rows(rig.main()), "rows");
    }

    void lateReplyIsNoGhostAndHidesNoModule()
    {
        // Module 1 answers after the probe's limit, while address 2 is being probed; module 2
        // answers after those late bytes have come.
        BenchOnLine rig({"1:W247", "2:W647"});
        // The normal limit is 500 ms, so this answer comes about 150 ms into the probe of address
        // 2. Module 2 replies 300 ms into its own probe, after those bytes but well within its
        // limit. The scan must neither list module 1 for them nor let them spoil the answer of
        // module 2.
        rig.sim.module(1)->faults.lateMs = 650;
        rig.sim.module(2)->faults.lateMs = 300;
        QVERIFY(rig.scan(1, 2));
        QCOMPARE(rows(rig.main()), QStringList({"002(02H) W647 Analog Input|% of Full"}));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void escapeDoesNotEndTheScan()
    {
        // The module sits at the last address of the range, so its row proves that the scan ran to
        // the end after the key.
        BenchOnLine rig({"3:W247"});
        QWidget* w = startScan(rig, 0, 3);
        QVERIFY(w);
        QTest::keyClick(w, Qt::Key_Escape);
        // Lets a close that the key might have queued take effect before the window is looked for.
        QCoreApplication::processEvents();
        QVERIFY(BenchOnLine::window("frmSearching"));
        // It runs on to its last address.
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmSearching"), 5000);
        QCOMPARE(rows(rig.main()), QStringList({"003(03H) W247 Analog Input|% of Full"}));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void lostPortEndsTheScanAsStopDoes()
    {
        BenchOnLine rig;
        // Separate from the spy inside startScan, which is gone when that returns; this one goes
        // on counting until the end of the test.
        QSignalSpy sent(&rig.bench->line(), &Line::frameSent);
        QVERIFY(startScan(rig, 0, 255));
        rig.sim.close(); // the adapter is pulled during the first probe
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmSearching"), 2000);
        // The second box may follow the closing of the window, so the count is waited for. The
        // loss of the port is reported first, then the end of the scan.
        QTRY_COMPARE(rig.messages.shown.size(), 2);
        QCOMPARE(
            rig.messages.texts(),
            QStringList({QStringLiteral("串口 %1 已断开：设备已断开").arg(rig.sim.slavePath()), "没有搜索到模块!"}));
        QCOMPARE(rig.messages.shown[1].title, QString("停止搜索!"));
        // Just the first probe went out: once the port is lost, the remaining addresses are not
        // tried.
        QCOMPARE(sent.size(), 1);
        QVERIFY(rig.main().isEnabled());
    }

    void endMessagesLeaveTheLineFree_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("text");
        QTest::newRow("end of range") << false << "没有找到模块,请查明原因!";
        QTest::newRow("stop during a probe") << true << "没有搜索到模块!";
    }
    // A message box that held the line would starve the other windows for as long as it stays
    // open. Both ways to end without a module are covered, since each has its own text.
    void endMessagesLeaveTheLineFree()
    {
        QFETCH(bool, stop);
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.scan(1, 1)); // opens the port
        // Stands in for another window that polls module 1. It starts after the first scan because
        // that scan opens the port.
        rxtest::Poller other(rig.bench->line(), 1);
        QList<bool> polledWhileUp;
        rxtest::holdBoxesWhilePolling(rig.messages, other, &polledWhileUp);
        QWidget* w = startScan(rig, 20, 21);
        QVERIFY(w);
        if (stop)
            QTest::mouseClick(button(w, "Command1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.shown.isEmpty(), 5000);
        QTEST(rig.messages.shown[0].text, "text");
        // A single true entry means that one box was shown and that polling went on behind it.
        QCOMPARE(polledWhileUp, QList<bool>({true}));
    }

    void scanWindowShowsWhatItProbes()
    {
        BenchOnLine rig({"1:W247"});
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        // The first address keeps its preset 0, so the range is 0 to 3.
        dialog->findChild<QLineEdit*>("Text1")->setText("3");
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        // The cast gives access to the window's own members, and it yields null if another type of
        // window bears the name.
        auto* w = qobject_cast<frmSearching*>(BenchOnLine::window("frmSearching"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("搜索模块...."));
        QCOMPARE(w->Label1->text(), QString("\n\r        串  口： 1\n\r\n\r        波特率：9600"));
        QVERIFY(!rig.main().isEnabled());
        // Address 2 has no module, so its probe lasts the whole limit. That leaves the repeated
        // check enough time to see the label before it moves on.
        QTRY_COMPARE_WITH_TIMEOUT(w->Label3->text(), QString("2"), 3000);
        // At least, not exactly, 2: the scan keeps running between these checks.
        QVERIFY(w->Progress->value() >= 2);
        QVERIFY(w->TimeLeft->text().startsWith("剩余时间：约 "));
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmSearching"), 5000);
    }

    void nothingFoundInTheRange()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.scan(0, 1));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 1);
        // A new scan empties the list first, even when it then finds nothing.
        QVERIFY(rig.scan(10, 10));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 0);
        QCOMPARE(rig.sim.requests().size(), 3); // 0, 1, then exactly one address
        // The first scan found module 1 and showed no box, so this one belongs to the second scan.
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].title, QString("搜索模块失败!"));
        QCOMPARE(rig.messages.shown[0].text, QString("没有找到模块,请查明原因!"));
        QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Warning);
        QVERIFY(rig.main().isEnabled());
    }

    // Stop takes effect between probes, not within one: the scan ends after address 20, although
    // the range runs to 255.
    void stopBeforeAnyModule()
    {
        BenchOnLine rig;
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        dialog->findChild<QLineEdit*>("Text2")->setText("20");
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        QTRY_COMPARE(rig.sim.requests().size(), 1); // the first probe is out
        QWidget* w = BenchOnLine::window("frmSearching");
        QTest::mouseClick(button(w, "Command1"), Qt::LeftButton);
        // The probe in flight completes first; then the window closes with the message.
        QVERIFY(BenchOnLine::window("frmSearching"));
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QVERIFY(rig.waitIdle());
        // Time in which a wrongly continued scan would send its next probe; without the wait, the
        // count below would prove little.
        QTest::qWait(300);
        QCOMPARE(rig.sim.requests().size(), 1);
        QCOMPARE(rig.messages.texts(), QStringList({"没有搜索到模块!"}));
        QCOMPARE(rig.messages.shown[0].title, QString("停止搜索!"));
        QVERIFY(rig.main().isEnabled());
    }

    // A module that answers the probe under way when Stop is pressed still gets its row, and with
    // a row in the list the "nothing found" box stays away.
    void stopCompletesTheProbeInFlight()
    {
        BenchOnLine rig({"30:W247"});
        rig.sim.module(30)->faults.lateMs = 250; // within the 0.5 s limit
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        dialog->findChild<QLineEdit*>("Text2")->setText("30");
        dialog->findChild<QLineEdit*>("Text1")->setText("40");
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        QTRY_COMPARE(rig.sim.requests().size(), 1);
        QTest::mouseClick(button(BenchOnLine::window("frmSearching"), "Command1"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QCOMPARE(rows(rig.main()), QStringList({"030(1EH) W247 Analog Input|% of Full"}));
        QVERIFY(rig.messages.shown.isEmpty()); // something was found
        QCOMPARE(rig.sim.requests().size(), 1);
    }

    // Closing the window ends the scan as Stop does, but shows no message even though nothing was
    // found.
    void closeBoxEndsTheScanSilently()
    {
        BenchOnLine rig;
        rig.bench->showSearch();
        QTest::mouseClick(button(BenchOnLine::window("frmSearch"), "OK"), Qt::LeftButton);
        QTRY_COMPARE(rig.sim.requests().size(), 1);
        BenchOnLine::window("frmSearching")->close();
        QVERIFY(rig.waitIdle());
        QTest::qWait(300);
        QCOMPARE(rig.sim.requests().size(), 1);
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.main().isEnabled());
    }

    // One broken rule per row: upper bound, lower bound, order.
    void rangeMustFitAByteAndRunForward_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("last above 255") << "0"
                                        << "256";
        QTest::newRow("negative first") << "-1"
                                        << "5";
        QTest::newRow("backwards") << "9"
                                   << "8";
    }
    void rangeMustFitAByteAndRunForward()
    {
        BenchOnLine rig({"1:W247"});
        // Fills the list first, so that the last check can tell a refused range from a scan that
        // has emptied it.
        QVERIFY(rig.scan(1, 1));
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        QFETCH(QString, first);
        QFETCH(QString, last);
        dialog->findChild<QLineEdit*>("Text2")->setText(first);
        dialog->findChild<QLineEdit*>("Text1")->setText(last);
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        // Checked without waiting, so the refusal has to come within the click itself.
        QCOMPARE(rig.messages.texts(), QStringList({"搜索地址范围应在0到255之间，且起始地址不能大于结束地址！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("输入提示！"));
        QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Information);
        QVERIFY(BenchOnLine::window("frmSearch"));
        QVERIFY(!BenchOnLine::window("frmSearching"));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 1); // the list stays
    }

    void portThatCannotOpen()
    {
        // Declared ahead of the bench and therefore destroyed after it. The bench reports into
        // this very messages object, which is read below.
        rxtest::ScriptedMessages messages;
        rxtest::RecordingSettings settings;
        rxtest::FixedScreen screen;
        PortMap map;
        map.set(1, QStringLiteral("/dev/rxbench-missing"));
        Bench bench(map, {messages, settings, screen});
        bench.showSearch();
        QTest::mouseClick(button(BenchOnLine::window("frmSearch"), "OK"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QString("RX-M产品MODBUS协议测试软件V3.002"));
        QVERIFY(messages.shown[0].text.startsWith("无法打开串口 /dev/rxbench-missing："));
        // The reason after the prefix comes from outside the test and may vary, so it is merely
        // required not to be empty.
        QVERIFY(messages.shown[0].text.size() > QString("无法打开串口 /dev/rxbench-missing：").size());
        QVERIFY(messages.shown[0].icon == MessageBoxes::Icon::Warning);
        QVERIFY(bench.main()->isEnabled());
    }

    // QSerialPort reports a port locked by another program and one without access rights as the
    // same permission error. The program has to tell them apart, or it would send the user to
    // check group membership when another program is the cause.
    void portInUseIsNoPermissionProblem()
    {
        RX_NEEDS_PTY();
        BenchOnLine rig({"1:W247"});
        QSerialPort holder(rig.sim.slavePath()); // another program holds the port, locked
        QVERIFY(holder.open(QIODevice::ReadWrite));
        rig.bench->showSearch();
        QTest::mouseClick(button(BenchOnLine::window("frmSearch"), "OK"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QCOMPARE(rig.messages.texts(),
                 QStringList({QStringLiteral("无法打开串口 %1：串口正被其他程序使用").arg(rig.sim.slavePath())}));
        QVERIFY(!rig.bench->port().portOpen());
        // Once the other program lets go, the scan opens it.
        holder.close();
        QVERIFY(rig.scan(1, 1));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 1);
    }

    void deviceWithoutAccessIsAPermissionProblem()
    {
#ifndef Q_OS_UNIX
        QSKIP("a device's access rights are those of a Unix file");
#else
        RX_NEEDS_PTY();
        // The superuser is not bound by the mode bits, so removing them would not make the open
        // fail.
        if (::geteuid() == 0)
            QSKIP("the superuser opens any device");
        BenchOnLine rig({"1:W247"});
        const QByteArray path = QFile::encodeName(rig.sim.slavePath());
        // Keeps the mode so that it can be put back after the attempt; the mask 07777 there takes
        // the permission bits and drops the file type. The word struct is required because stat is
        // also the name of a function.
        struct stat st {};
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(::chmod(path.constData(), 0), 0);
        rig.bench->showSearch();
        QTest::mouseClick(button(BenchOnLine::window("frmSearch"), "OK"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        ::chmod(path.constData(), st.st_mode & 07777);
        QCOMPARE(
            rig.messages.texts(),
            QStringList({QStringLiteral("无法打开串口 %1：%2\n请确认当前用户属于拥有该设备的用户组（通常为 dialout）。")
                             .arg(rig.sim.slavePath(), QStringLiteral("没有访问该设备的权限"))}));
#endif
    }

    void deviceThatIsNoSerialPortSaysSo_data()
    {
        QTest::addColumn<QString>("device");
        // The first row is a real path; "file" is a marker that the test replaces with a file it
        // creates.
        QTest::newRow("character device") << "/dev/null";
        QTest::newRow("plain file") << "file";
    }

    // Neither the system's words for a failed terminal call nor English: what the device is.
    void deviceThatIsNoSerialPortSaysSo()
    {
#ifndef Q_OS_UNIX
        QSKIP("the devices of this case are those of a Unix system");
#else
        QFETCH(QString, device);
        QTemporaryDir dir;
        if (device == QLatin1String("file")) {
            // The file bears a serial port's name, so the message cannot have been chosen by name.
            // The directory outlives the rig, which is declared later.
            device = dir.filePath("ttyUSB0");
            QFile f(device);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        BenchOnLine rig({}, device);
        rig.bench->showSearch();
        QTest::mouseClick(button(BenchOnLine::window("frmSearch"), "OK"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QCOMPARE(rig.messages.texts(), QStringList({QStringLiteral("无法打开串口 %1：该设备不是串口").arg(device)}));
#endif
    }

    // Checks the wording alone, without opening a device. The last argument says whether access
    // was denied, and it adds the hint about the user group except on Windows, where there is no
    // such group.
    void openRefusalTexts()
    {
        QCOMPARE(openFailureText("/dev/ttyUSB0", "No such file or directory", false),
                 QString("无法打开串口 /dev/ttyUSB0：No such file or directory"));
        const QString denied = openFailureText("/dev/ttyUSB0", "Permission denied", true);
#ifdef Q_OS_WIN
        QCOMPARE(denied, QString("无法打开串口 /dev/ttyUSB0：Permission denied"));
#else
        QCOMPARE(denied, QString("无法打开串口 /dev/ttyUSB0：Permission denied\n"
                                 "请确认当前用户属于拥有该设备的用户组（通常为 dialout）。"));
#endif
    }

    // The margin field shows its preset 20 from the start but can be edited only once the box is
    // ticked.
    void fastScanIsOffUntilTicked()
    {
        BenchOnLine rig;
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        auto* fast = dialog->findChild<QCheckBox*>("CheFast");
        auto* margin = dialog->findChild<QLineEdit*>("Text3");
        QCOMPARE(fast->text(), QString("快速搜索"));
        QVERIFY(!fast->isChecked());
        QCOMPARE(margin->text(), QString("20"));
        QVERIFY(!margin->isEnabled());
        QTest::keyClick(fast, Qt::Key_Space);
        QVERIFY(fast->isChecked());
        QVERIFY(margin->isEnabled());
        // Everything still fits the dialog's client area.
        QVERIFY(dialog->layout()->minimumSize().height() <= dialog->height());
        QVERIFY(dialog->layout()->minimumSize().width() <= dialog->width());
    }

    // The fast scan lists what the normal scan lists. Addresses that answered are asked once;
    // an address whose reply began but was not its answer, or came after the fast limit, is
    // asked again by the second pass, after the whole range.
    void fastScanFindsWhatTheNormalScanFinds_data()
    {
        QTest::addColumn<QStringList>("faults"); // "address fault value"; "poll address": another window polls
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("again");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("demo line") << QStringList() << 0 << 12 << QList<int>() << kDemoRows;
        // At 9600 baud with a margin of 20 ms the fast limit is 44 ms. An answer after 300 ms
        // misses it but meets the normal limit of 500 ms, so the second pass can find the module.
        QTest::newRow("a slow module") << QStringList{"3 late 300"} << 0 << 12 << QList<int>{3} << kDemoRows;
        // No later probe follows that could catch the late bytes. They are noticed only because
        // the scan goes on listening after its last probe.
        QTest::newRow("a slow module last in the range")
            << QStringList{"8 late 300"} << 1 << 8 << QList<int>{8} << kDemoRows;
        QStringList rows = kDemoRows;
        // Removed from the highest index down, so that the lower ones still fit: 5, 3 and 1 are
        // addresses 6, 4 and 2. These faults persist in the second pass, so asking again does not
        // list the modules.
        rows.removeAt(5);
        rows.removeAt(3);
        rows.removeAt(1);
        QTest::newRow("short, long and garbled replies")
            << QStringList{"2 truncate 1", "4 extra 1", "6 badcrc 1"} << 0 << 12 << QList<int>{2, 4, 6} << rows;
        // The other window polls an address without a module: each of its exchanges holds the line
        // for its whole limit and takes whatever comes meanwhile.
        QTest::newRow("a slow module while another window polls")
            << QStringList{"poll 200", "5 late 300"} << 0 << 12 << QList<int>{5} << kDemoRows;
    }
    void fastScanFindsWhatTheNormalScanFinds()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<int>, again);
        BenchOnLine rig;
        rx::sim::addDemoModules(rig.sim);
        // Stays null except in the row that has a "poll" step.
        std::unique_ptr<rxtest::Poller> other;
        for (const QString& f : faults) {
            // "3 late 300" splits into address, fault and value. For "badcrc" the value merely
            // fills the third place, as that fault is a switch.
            const QStringList p = f.split(QLatin1Char(' '));
            if (p[0] == "poll") {
                other = std::make_unique<rxtest::Poller>(rig.bench->line(), std::uint8_t(p[1].toInt()));
                continue;
            }
            rx::sim::Faults& m = rig.sim.module(std::uint8_t(p[0].toInt()))->faults;
            const int value = p[2].toInt();
            if (p[1] == "late")
                m.lateMs = value;
            else if (p[1] == "truncate")
                m.truncate = value;
            else if (p[1] == "extra")
                m.extra = value;
            else if (p[1] == "badcrc")
                m.badCrc = true;
        }

        QVERIFY(fastScan(rig, first, last));
        // The poller goes first, since its exchanges could keep the line from falling idle and
        // would slow the normal scan below.
        other.reset();
        QVERIFY(rig.waitIdle());
        QTEST(rows(rig.main()), "rows");
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.main().isEnabled());
        const QList<int> sent = scanned(rig.sim);
        const int range = last - first + 1;
        // Guards the indexing that follows.
        QVERIFY(sent.size() >= range);
        for (int a = first; a <= last; ++a)
            QCOMPARE(sent[a - first], a); // the whole range first, in order
        // What comes after the first pass: for 0 to 12 that is the frames from the fourteenth on.
        const QList<int> secondPass = sent.mid(range);
        // Containment, not equality: late bytes cannot be pinned to one address, so silent
        // addresses that might have sent them may be asked again too.
        for (int a : again)
            QVERIFY2(secondPass.contains(a), qPrintable(QString::number(a)));
        for (const QString& row : rows(rig.main())) // a genuine answer is taken the first time
            QVERIFY2(again.contains(leadingNumber(row)) || !secondPass.contains(leadingNumber(row)), qPrintable(row));
        // The second pass also runs upwards through the addresses.
        QVERIFY(std::is_sorted(secondPass.begin(), secondPass.end()));

        // The normal scan of the same line.
        const QStringList fastRows = rows(rig.main());
        // The fast rows are copied before this, because a new scan empties the list.
        QVERIFY(rig.scan(first, last));
        QCOMPARE(rows(rig.main()), fastRows);
    }

    void marginReachesTheLimit_data()
    {
        QTest::addColumn<QString>("margin");
        // Expected frames by address: {1, 1} is one probe in each pass, {1} the first pass alone.
        QTest::addColumn<QList<int>>("scanned");
        // The module answers after 100 ms: past 24 ms, within 224 ms.
        QTest::newRow("no margin: the second pass finds it") << "0" << QList<int>{1, 1};
        QTest::newRow("200 ms: the first probe does") << "200" << QList<int>{1};
    }
    void marginReachesTheLimit()
    {
        BenchOnLine rig({"1:W247"});
        // With margin 0 this answer comes after the only fast probe has ended. It is heard while
        // listening, which sends address 1 into the second pass with the normal limit.
        rig.sim.module(1)->faults.lateMs = 100;
        QFETCH(QString, margin);
        QVERIFY(fastScan(rig, 1, 1, margin));
        QVERIFY(rig.waitIdle());
        QCOMPARE(rows(rig.main()), QStringList({"001(01H) W247 Analog Input|% of Full"}));
        QTEST(scanned(rig.sim), "scanned");
    }

    void marginMustBeWholeMilliseconds_data()
    {
        QTest::addColumn<QString>("margin");
        QTest::newRow("empty") << "";
        QTest::newRow("above 200") << "250";
        QTest::newRow("blank") << " ";
    }
    // The same text is tried twice: ignored while the box is unticked, refused once it is ticked.
    void marginMustBeWholeMilliseconds()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.scan(1, 1));
        QFETCH(QString, margin);
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        dialog->findChild<QLineEdit*>("Text1")->setText("1");
        dialog->findChild<QLineEdit*>("Text2")->setText("1");
        dialog->findChild<QLineEdit*>("Text3")->setText(margin);
        // Unticked, the margin is not read.
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QVERIFY(rig.messages.shown.isEmpty());

        rig.bench->showSearch();
        // Fetched again, because the dialog of the first half has closed and its pointer must not
        // be used any more.
        dialog = BenchOnLine::window("frmSearch");
        QTest::keyClick(dialog->findChild<QCheckBox*>("CheFast"), Qt::Key_Space);
        dialog->findChild<QLineEdit*>("Text3")->setText(margin);
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        QCOMPARE(rig.messages.texts(), QStringList({"余量应在0到200毫秒之间！"}));
        QCOMPARE(rig.messages.shown[0].title, QString("输入提示！"));
        QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Information);
        QVERIFY(BenchOnLine::window("frmSearch"));
        QVERIFY(!BenchOnLine::window("frmSearching"));
        // The row comes from the unticked scan just before; a refused margin must not empty the
        // list.
        QCOMPARE(rig.main().LV->topLevelItemCount(), 1); // the list stays
        QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
    }

    void stopEndsTheFastScan()
    {
        BenchOnLine rig;
        rig.bench->showSearch();
        QWidget* dialog = BenchOnLine::window("frmSearch");
        dialog->findChild<QLineEdit*>("Text2")->setText("20");
        QTest::keyClick(dialog->findChild<QCheckBox*>("CheFast"), Qt::Key_Space);
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
        QTRY_VERIFY(rig.sim.requests().size() >= 3); // probes follow each other without a tick
        QTest::mouseClick(button(BenchOnLine::window("frmSearching"), "Command1"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QVERIFY(rig.waitIdle());
        // Counted only after the line is idle, so that a probe in flight at the click is included.
        const qsizetype sent = rig.sim.requests().size();
        QTest::qWait(300);
        QCOMPARE(rig.sim.requests().size(), sent);
        // The range 20 to 255 has 236 addresses, so a smaller count shows that not even the first
        // pass was completed.
        QVERIFY(sent < 236);
        QCOMPARE(rig.messages.texts(), QStringList({"没有搜索到模块!"}));
        QVERIFY(rig.main().isEnabled());
    }

    // The selection stays with its module (address and model) through a rescan that finds it,
    // wherever its row then stands; when the rescan does not find it, the first row found is
    // selected in its place.
    void selectionFollowsItsModuleThroughARescan_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("selIndex");
        // The last column is the one-based row expected to be selected. With address 4 added the
        // rows are 1, 2, 4, 5, and address 5 moves from row 3 to row 4.
        QTest::newRow("a module more before it") << false << "add 4" << 4;
        // Module 3 is found by the second pass, after module 5 is already listed, yet its row goes
        // in ahead of it by address. The selection has to move from row 3 to row 4 with its
        // module.
        QTest::newRow("fast scan: a slow module found after it") << true << "add 3 late" << 4;
        QTest::newRow("not found") << false << "5 gone" << 1;
        // The address still answers but the model differs, so it counts as another module and the
        // selection falls back to row 1.
        QTest::newRow("another model at its address") << false << "5 other" << 1;
    }
    void selectionFollowsItsModuleThroughARescan()
    {
        QFETCH(bool, fast);
        QFETCH(QString, change);
        BenchOnLine rig({"1:W247", "2:W647", "5:L247"});
        QVERIFY(rig.scan(1, 5));
        // clickRow counts from 0 and SelIndex from 1: this is the third row, address 5.
        rig.clickRow(2);
        QCOMPARE(rig.bench->state.SelIndex, std::int16_t(3));
        if (change == "add 4")
            rig.sim.addModule(4, "W247");
        if (change == "add 3 late")
            rig.sim.addModule(3, "W847").faults.lateMs = 300;
        // Both changes of address 5 silence the L247 first. The W647 is added afterwards, so the
        // silence is set while the old module is the only one there.
        if (change.startsWith("5 "))
            rig.sim.module(5)->faults.silent = true;
        if (change == "5 other")
            rig.sim.addModule(5, "W647");
        QVERIFY(fast ? fastScan(rig, 1, 5) : rig.scan(1, 5));
        QVERIFY(rig.waitIdle());
        QTEST(int(rig.bench->state.SelIndex), "selIndex");
        const int at = rig.bench->state.SelIndex;
        // Address 5 is not first in the list in the cases where it is found, so row 1 means the
        // fallback. The check above has already ended the test for a row other than the expected 1
        // or 4.
        const bool found = at != 1;
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(found ? 5 : 1));
        QCOMPARE(rig.bench->state.SelModel, QString(found ? "L247" : "W247"));
        QCOMPARE(rig.main().LV->topLevelItem(at - 1)->text(0), QString(found ? "005(05H)" : "001(01H)"));
        QCOMPARE(rig.main().LV->currentItem(), rig.main().LV->topLevelItem(at - 1));
        // The buttons must be usable without another click on the list, in the fallback case as
        // well.
        QVERIFY(rig.main().Command4->isEnabled() && rig.main().Command3->isEnabled());
    }
};

// The tests show widgets, so they need the QApplication that this macro creates.
QTEST_MAIN(TestScan)
#include "tst_scan.moc"
