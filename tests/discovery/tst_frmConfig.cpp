/*
 * Drives the address dialog as a user would, on a bench whose serial line ends in simulated
 * modules. The usual path is a scan, a click on a list row, Command3 to open the dialog, input in
 * Text1 and Cbospeed, then Command1 to send. Afterwards the tests compare the frames that reached
 * the line, the message shown, the list row and ModuleAddr, which have to agree on where the
 * module is. Replies a simulated module would not give come from a ScriptedSlave instead.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/bench.h"
#include "app/frmComm.h"
#include "discovery/frmConfig.h"
#include "discovery/updown.h"
#include "link/frames.h"
#include "testsupport.h"

using namespace rx;
using rxtest::BenchOnLine;

namespace {

// A module's answer to the scan's read: address and speed code 9600, the model code.
QByteArray scanAnswer(int address, const QByteArray& model = "W247")
{
    // The byte count 6 covers the address, the speed code and four model characters, so a model of
    // another length would contradict it. With the three bytes in front and the CRC, the answer is
    // 11 bytes long.
    QByteArray body;
    body.append(char(address)).append(char(0x03)).append(char(6)).append(char(address)).append(char(6));
    return withCrc(body + model);
}

// Every success message begins with this line; a changed speed adds a second one that tells the
// user to change the port as well.
const QString kSucceeded = QStringLiteral("模块配置成功!");

} // namespace

// Each test builds its own BenchOnLine, so no list, selection or module address carries over from
// one test to the next.
class TestFrmConfig : public QObject {
    Q_OBJECT

    // A bench that has scanned first..last and has the list row `row` clicked.
    static frmConfig* openFor(BenchOnLine& rig, int first, int last, int row)
    {
        // The dialog works on the selected module, so a scan has to fill the list before a row can
        // be clicked. If the scan fails, the null result stops the caller at its QVERIFY.
        if (!rig.scan(first, last))
            return nullptr;
        rig.clickRow(row);
        // Drops the scan's own requests, so that sim.requests() later holds just what the dialog
        // sent. Tests with a ScriptedSlave have to clear that slave's list themselves.
        rig.sim.clearRecords();
        QTest::mouseClick(rig.main().Command3, Qt::LeftButton);
        return qobject_cast<frmConfig*>(BenchOnLine::window("frmConfig"));
    }
    static frmConfig* openFor(BenchOnLine& rig, int address) { return openFor(rig, address, address, 0); }

private slots:
    void configureNeedsASelection()
    {
        BenchOnLine rig;
        // Nothing was scanned or clicked, so there is no module to configure. The main window has
        // to stay enabled too: it is disabled while the dialog is open, and with no dialog to
        // close nothing would enable it again.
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

    // The dialog opens at the speed the module answers at, the port's, so that a new address
    // alone leaves the module's speed as it is.
    void writeAddressAndSpeed_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // Cbospeed when the dialog opens
        QTest::addColumn<QString>("speed"); // chosen; empty: as shown
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("row");
        // Both %1 are filled by a single arg(), so the speed the module now has and the speed to
        // set on the port cannot differ.
        const QString to = QStringLiteral("\n模块的波特率已改为%1，请在串口通讯设置中把串口也改为%1后再与它通讯。");
        // The body reads: module 01, function 10h, register 0020h, one register, two data bytes,
        // then the new address 01 and speed code 07 for 19200. The address and the code share one
        // register, so each write carries both, even when just one of them changes.
        QTest::newRow("keep 1, 19200") << "9600,n,8,1" << 1 << "1"
                                       << "9600"
                                       << "19200" << QByteArray::fromHex("011000200001020107")
                                       << kSucceeded + to.arg(19200) << "001(01H)";
        QTest::newRow("5 to 10") << "9600,n,8,1" << 5 << "10"
                                 << "9600"
                                 << "" << QByteArray::fromHex("051000200001020A06") << kSucceeded << "010(0AH)";
        QTest::newRow("port at 19200: the address only")
            << "19200,n,8,1" << 5 << "10"
            << "19200"
            << "" << QByteArray::fromHex("051000200001020A07") << kSucceeded << "010(0AH)";
        // Code 09 stands for 57600 and 07 for 19200; the code between them, 8, is the reserved
        // entry. An unchanged speed leaves the port advice out of the message.
        QTest::newRow("port at 57600") << "57600,e,8,1" << 5 << "6"
                                       << "57600"
                                       << "" << QByteArray::fromHex("051000200001020609") << kSucceeded << "006(06H)";
        QTest::newRow("port at 19200, module to 9600")
            << "19200,n,8,1" << 5 << "5"
            << "19200"
            << "9600" << QByteArray::fromHex("051000200001020506") << kSucceeded + to.arg(9600) << "005(05H)";
    }
    void writeAddressAndSpeed()
    {
        QFETCH(int, from);
        QFETCH(QString, port);
        BenchOnLine rig({QStringLiteral("%1:W247").arg(from)});
        QString why;
        // The port has to be set before the scan, because the dialog takes its opening speed from
        // the port.
        QVERIFY2(rig.bench->port().setSettings(port, &why), qPrintable(why));
        frmConfig* d = openFor(rig, from);
        QVERIFY(d);
        QTEST(d->Cbospeed->currentText(), "shown");
        QFETCH(QString, typed);
        QFETCH(QString, speed);
        rxtest::type(d->Text1, typed);
        if (!speed.isEmpty())
            d->Cbospeed->setCurrentIndex(d->Cbospeed->findText(speed));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        QFETCH(QByteArray, body);
        // Exactly one frame: a proper echo settles the matter, so no read follows the write.
        QCOMPARE(rig.sim.requests(), QList<QByteArray>({withCrc(body)}));
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QTEST(rig.messages.shown[0].text, "message");
        QCOMPARE(rig.messages.shown[0].title, QString("成功!"));
        QVERIFY(rig.main().isEnabled());
        QTEST(rig.main().LV->topLevelItem(0)->text(0), "row");
        QCOMPARE(int(rig.bench->state.ModuleAddr), typed.toInt());
        // The module now answers at its new address; the port keeps its speed.
        QVERIFY(rig.sim.module(std::uint8_t(typed.toInt())));
        // This holds for the rows that change the module's speed as well: the dialog does not
        // switch the port, it tells the user to do so.
        QCOMPARE(rig.bench->port().settings(), port);
    }

    // Only a module that answers at its new address moves in the list: its echo, or without
    // one its answer to the scan's read there. Otherwise the row and ModuleAddr stay, and the
    // message says where the module answered.
    void outcomeFollowsWhereTheModuleAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");      // to the write
        QTest::addColumn<QStringList>("answersAt"); // "address model" answering the read afterwards
        QTest::addColumn<QList<int>>("reads");      // the reads that follow the write
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("moved");
        const QByteArray echo = withCrc(QByteArray::fromHex("051000200001"));
        // The echo is six bytes and a two-byte CRC, so index 7 is the last CRC byte; inverting it
        // leaves everything else in the echo correct.
        QByteArray badCrc = echo;
        badCrc[7] = char(~badCrc[7]);
        const QString atOld = QStringLiteral("模块配置失败!\n模块仍在原地址 005(05H) 应答，配置没有生效。");
        const QString nowhere =
            QStringLiteral("模块配置失败!\n模块在新地址 009(09H) 和原地址 005(05H) 都没有应答，列表仍为原地址。");
        const QStringList old{"5 W247"};
        QTest::newRow("the echo") << echo << QStringList() << QList<int>() << kSucceeded << true;
        // A byte ahead of the echo is tolerated, whereas one after it, as in the row "one byte
        // more", is not: there the new and old addresses are read to find out.
        QTest::newRow("stray bytes first")
            << QByteArray::fromHex("FF") + echo << QStringList() << QList<int>() << kSucceeded << true;
        // A reply that already carries the new address does not count as the echo; success rests
        // on the read at 9 that follows.
        QTest::newRow("echo from the new address, answers there")
            << withCrc(QByteArray::fromHex("091000200001")) << QStringList{"9 W247"} << QList<int>{9} << kSucceeded
            << true;
        QTest::newRow("no echo, answers at the new address")
            << QByteArray() << QStringList{"9 W247"} << QList<int>{9} << kSucceeded << true;
        QTest::newRow("another function")
            << withCrc(QByteArray::fromHex("050300200001")) << old << QList<int>{9, 5} << atOld << false;
        QTest::newRow("another register")
            << withCrc(QByteArray::fromHex("051000210001")) << old << QList<int>{9, 5} << atOld << false;
        QTest::newRow("bad CRC") << badCrc << old << QList<int>{9, 5} << atOld << false;
        QTest::newRow("one byte more") << echo + '\0' << old << QList<int>{9, 5} << atOld << false;
        // 90h is function 10h with the high bit set, the Modbus form of a refusal. The dialog does
        // not stop at it but still reads both addresses before it reports.
        QTest::newRow("exception reply") << withCrc(QByteArray::fromHex("059002")) << old << QList<int>{9, 5} << atOld
                                         << false;
        // An answer at 9 is not enough, the model must match too. W647 is some other module there,
        // so the search goes on to 5, where the W247 is found unmoved.
        QTest::newRow("another model at the new address")
            << QByteArray() << QStringList{"9 W647", "5 W247"} << QList<int>{9, 5} << atOld << false;
        QTest::newRow("silent everywhere") << QByteArray() << QStringList() << QList<int>{9, 5} << nowhere << false;
    }
    void outcomeFollowsWhereTheModuleAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, answersAt);
        bool written = false;
        rxtest::ScriptedSlave slave;
        // The answers depend on whether the write has been seen. Before it, address 5 must answer
        // or the scan would find nothing to select; after it, just the addresses in answersAt do.
        // The lambda refers to written, reply and answersAt, all declared ahead of the slave and
        // so outliving it.
        slave.answer = [&](const QByteArray& request) {
            if (request == configFrame(5, 9, 6)) {
                written = true;
                return reply;
            }
            if (!written)
                return request == scanFrame(5) ? scanAnswer(5) : QByteArray();
            for (const QString& a : answersAt) {
                const QStringList p = a.split(' ');
                if (request == scanFrame(std::uint8_t(p[0].toInt())))
                    return scanAnswer(p[0].toInt(), p[1].toLatin1());
            }
            return QByteArray();
        };
        BenchOnLine rig({}, slave.slavePath());
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        slave.requests.clear();
        QSignalSpy moves(rig.bench.get(), &Bench::moduleReaddressed);
        rxtest::type(d->Text1, "9");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        // Three seconds is tighter than the usual five of QTRY_VERIFY. In the silent row the write
        // and two reads all go unanswered and still have to be over by then.
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmConfig"), 3000);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QTEST(rig.messages.shown[0].text, "message");
        QFETCH(bool, moved);
        QCOMPARE(rig.messages.shown[0].title, moved ? QString("成功!") : QString("失败!"));
        QVERIFY(rig.messages.shown[0].icon == (moved ? MessageBoxes::Icon::Information : MessageBoxes::Icon::Critical));
        // The write, then the scan's reads at the new address and at the old one, as one job.
        QFETCH(QList<int>, reads);
        QList<QByteArray> sent{configFrame(5, 9, 6)};
        for (int a : reads)
            sent << scanFrame(std::uint8_t(a));
        QCOMPARE(slave.requests, sent);
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), moved ? QString("009(09H)") : QString("005(05H)"));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(moved ? 9 : 5));
        // The signal tells others that a module moved from one address to another, so a failed
        // configuration must not emit it, and a successful one does so just once.
        QCOMPARE(moves.size(), moved ? 1 : 0);
        if (moved)
            QCOMPARE(moves[0], QVariantList({5, 9}));
        QVERIFY(rig.main().isEnabled());
    }

    void speedChangeWithoutAnAnswerSaysWhereToLook()
    {
        BenchOnLine rig({"5:W247"});
        frmConfig* d = openFor(rig, 5);
        QVERIFY(d);
        // Silenced only now, because the scan that opened the dialog needed the module's answer. A
        // silent module still records what it is sent.
        rig.sim.module(5)->faults.silent = true;
        d->Cbospeed->setCurrentIndex(d->Cbospeed->findText("19200"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmConfig"), 3000);
        // With a new speed silence proves nothing: the module may have obeyed and now be out of
        // reach at the port's speed. The message therefore names the way to find it again rather
        // than saying that nothing changed.
        QTRY_COMPARE(rig.messages.texts(),
                     QStringList({"模块配置失败!\n模块在地址 005(05H) "
                                  "没有应答。若模块已改用新的波特率，请把串口改为该波特率后重新搜索。"}));
        // The address stays, so it is asked once.
        QCOMPARE(rig.sim.requests(), QList<QByteArray>({configFrame(5, 5, 7), scanFrame(5)}));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(5));
    }

    // A rescan may give the selected row's number to another module: the relabel goes to the
    // row of the module that moved.
    void relabelGoesToTheModulesRow()
    {
        BenchOnLine rig({"3:W247", "5:W647"});
        QVERIFY(rig.scan(3, 5));
        // Selects address 5, the second row at this moment. After the rescan that position belongs
        // to 004, so a dialog that went by row number would configure the wrong module.
        rig.clickRow(1);
        rig.sim.addModule(4, "W847");
        QVERIFY(rig.scan(3, 5)); // 003, 004, 005: the second row is 004 now
        QSignalSpy moves(rig.bench.get(), &Bench::moduleReaddressed);
        QTest::mouseClick(rig.main().Command3, Qt::LeftButton);
        auto* d = qobject_cast<frmConfig*>(BenchOnLine::window("frmConfig"));
        QVERIFY(d);
        // RX-MW6-7 belongs to the W647 at address 5, which shows that the dialog still has the
        // module that was clicked, not the W847 now in its place.
        QCOMPARE(d->Label2->text(), QString("RX-MW6-7"));
        rxtest::type(d->Text1, "7");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        QStringList rows;
        for (int r = 0; r < rig.main().LV->topLevelItemCount(); ++r)
            rows << rig.main().LV->topLevelItem(r)->text(0);
        QCOMPARE(rows, QStringList({"003(03H)", "004(04H)", "007(07H)"}));
        // SelIndex counts from one: 3 is the third row, item 2 of the list, where the moved module
        // stands.
        QCOMPARE(rig.bench->state.SelIndex, std::int16_t(3));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(7));
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0], QVariantList({5, 7}));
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
        // Without an echo the dialog keeps waiting, which leaves time to cancel while the job is
        // under way.
        rig.sim.module(5)->faults.silent = true;
        rxtest::type(d->Text1, "9");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        // The frame must be on the line before the dialog is cancelled; an earlier Cancel would
        // test the other case, in which nothing is sent.
        QTRY_COMPARE(rig.sim.requests(), QList<QByteArray>({configFrame(5, 9, 6)}));
        QFETCH(QString, how);
        if (how == "cancel")
            QTest::mouseClick(d->Command2, Qt::LeftButton);
        else if (how == "close")
            d->close();
        else
            QTest::keyClick(d, Qt::Key_Escape);
        // The configuration finishes as without the Cancel: the reads, the message, the row.
        QTRY_VERIFY_WITH_TIMEOUT(!BenchOnLine::window("frmConfig"), 3000);
        QTRY_COMPARE(
            rig.messages.texts(),
            QStringList({"模块配置失败!\n模块在新地址 009(09H) 和原地址 005(05H) 都没有应答，列表仍为原地址。"}));
        // Both reads still follow. Once the write is out the module may have moved, and leaving
        // without asking could keep a wrong address in the list.
        QCOMPARE(rig.sim.requests(), QList<QByteArray>({configFrame(5, 9, 6), scanFrame(9), scanFrame(5)}));
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(5));
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), QString("005(05H)"));
        QVERIFY(rig.main().isEnabled());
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
        // One box was shown, hence one entry, and polling has to have gone on while it was up. A
        // message shown from within the job would hold the line and stop the other window.
        QCOMPARE(polledWhileUp, QList<bool>({true}));
    }

    // A frame to address 0 reaches every module on the line: 0 is no new address, and a module
    // listed at 0 is not written to at all. Nothing is sent and nothing changes.
    void refusedAddressSendsNothing_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString broadcast = QStringLiteral("地址0是广播地址，不能作为模块地址！");
        const QString range = QStringLiteral("模块地址应在1到255之间！");
        QTest::newRow("0") << 5 << "0" << broadcast;
        QTest::newRow("empty box") << 5 << "" << broadcast;
        // Text that is no number is read as 0, as is the empty box, so both get the broadcast
        // message rather than one about the range.
        QTest::newRow("mistyped") << 5 << "x9" << broadcast;
        QTest::newRow("256") << 5 << "256" << range;
        // The range check works on the whole number, before it is cut to a byte; otherwise 256
        // would turn into 0 and -3 into 253.
        QTest::newRow("negative") << 5 << "-3" << range;
        // The typed 9 is fine here. The refusal comes from the module's present address, which the
        // frame would be sent to.
        QTest::newRow("a module listed at 0")
            << 0 << "9"
            << "该模块的地址为0（广播地址），发往它的配置会改变线上所有模块，不能发送！";
    }
    void refusedAddressSendsNothing()
    {
        QFETCH(int, from);
        rxtest::ScriptedSlave slave;
        slave.answer = [from](const QByteArray& request) {
            return request == scanFrame(std::uint8_t(from)) ? scanAnswer(from) : QByteArray();
        };
        BenchOnLine rig({}, slave.slavePath());
        frmConfig* d = openFor(rig, from);
        QVERIFY(d);
        slave.requests.clear();
        QFETCH(QString, typed);
        rxtest::type(d->Text1, typed);
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QTEST(rig.messages.shown[0].text, "message");
        QCOMPARE(rig.messages.shown[0].title, QString("输入提示！"));
        QVERIFY(rig.waitIdle());
        // A frame that was merely queued would not show in the list yet, so the test lets the line
        // fall idle and waits a little longer before it claims that nothing was sent.
        QTest::qWait(50);
        QVERIFY(slave.requests.isEmpty());
        QVERIFY(BenchOnLine::window("frmConfig"));
        QCOMPARE(int(rig.bench->state.ModuleAddr), from);
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), rowText(from));
    }

    // Before a change that strands the module or puts two modules on one address, the dialog
    // asks, Cancel the default; Cancel sends nothing and leaves the dialog open.
    void asksBeforeARiskyChange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("go");
        QTest::addColumn<QByteArray>("frame");
        const QString reserved =
            QStringLiteral("地址250是Modbus保留的地址（248到255），模块可能无法在该地址上通讯。确定要设置吗？");
        const QString taken =
            QStringLiteral("模块列表中的 009(09H) 已使用该地址，两个模块使用同一地址会使通讯冲突。确定要设置吗？");
        const QString code8 = QStringLiteral(
            "“保留”（代码8）不是可用的波特率，串口无法设为该速度，模块改用它后将无法再通讯。确定要发送吗？");
        QTest::newRow("reserved address, Cancel") << "250"
                                                  << "9600" << reserved << false << QByteArray();
        QTest::newRow("reserved address, OK") << "250"
                                              << "9600" << reserved << true << configFrame(5, 250, 6);
        QTest::newRow("taken address, Cancel") << "9"
                                               << "9600" << taken << false << QByteArray();
        QTest::newRow("taken address, OK") << "9"
                                           << "9600" << taken << true << configFrame(5, 9, 6);
        // Address 5 stays as it is, so the question is about the speed alone. On OK the frame
        // really carries code 8.
        QTest::newRow("reserved speed, Cancel") << "5"
                                                << "保留" << code8 << false << QByteArray();
        QTest::newRow("reserved speed, OK") << "5"
                                            << "保留" << code8 << true << configFrame(5, 5, 8);
        // Address 5 is in the list, but as the module being configured, so it must not count as
        // taken.
        QTest::newRow("its own address is no question") << "5"
                                                        << "9600" << QString() << true << configFrame(5, 5, 6);
    }
    void asksBeforeARiskyChange()
    {
        BenchOnLine rig({"5:W247", "9:W647"});
        // The scan runs up to 9 so that the second module is in the list, which is where the
        // dialog looks for a taken address.
        frmConfig* d = openFor(rig, 5, 9, 0);
        QVERIFY(d);
        QFETCH(QString, typed);
        QFETCH(QString, speed);
        QFETCH(QString, question);
        QFETCH(bool, go);
        rxtest::type(d->Text1, typed);
        d->Cbospeed->setCurrentIndex(d->Cbospeed->findText(speed));
        // Has to be set before the click, because the question comes up while the click is being
        // handled.
        rig.messages.answers = {go ? MessageBoxes::Answer::Ok : MessageBoxes::Answer::Cancel};
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        if (!question.isEmpty()) {
            QVERIFY(!rig.messages.shown.isEmpty()); // asked at once, before anything is posted
            QCOMPARE(rig.messages.shown[0].text, question);
            QCOMPARE(rig.messages.shown[0].title, QString("地址设置"));
            QVERIFY(rig.messages.shown[0].icon == MessageBoxes::Icon::Warning);
            QVERIFY(rig.messages.shown[0].buttons == MessageBoxes::Buttons::OkCancelDefaultCancel);
        }
        QFETCH(QByteArray, frame);
        if (!go) {
            QVERIFY(rig.waitIdle());
            QTest::qWait(50);
            QVERIFY(rig.sim.requests().isEmpty());
            QCOMPARE(rig.messages.shown.size(), 1);
            QVERIFY(BenchOnLine::window("frmConfig"));
            QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(5));
            return;
        }
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        // One box for the result, and one more ahead of it if there was a question.
        QTRY_COMPARE(rig.messages.shown.size(), question.isEmpty() ? 1 : 2);
        // Compares just the beginning, since a changed speed adds its advice about the port.
        QVERIFY(rig.messages.shown.last().text.startsWith(kSucceeded));
        QCOMPARE(rig.sim.requests().value(0), frame);
        QCOMPARE(rig.main().LV->topLevelItem(0)->text(0), rowText(typed.toInt()));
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
        // The text is replaced behind the arrows' back: a step has to start from what the box
        // shows, not from a count of their own. 0 and 255 are the ends, with no wrap from one to
        // the other.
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
        // Cancel comes before Command1 here, so the typed 9 is dropped. Compare the Cancel after
        // the frame is out, which cannot take the write back.
        QTest::mouseClick(d->Command2, Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmConfig"));
        QVERIFY(rig.main().isEnabled());
        QTest::qWait(50);
        QVERIFY(rig.sim.requests().isEmpty());
        QCOMPARE(rig.bench->state.ModuleAddr, std::int16_t(5));
    }
};

// The tests click real widgets, so they need the full application object that QTEST_MAIN creates.
QTEST_MAIN(TestFrmConfig)
#include "tst_frmConfig.moc"
