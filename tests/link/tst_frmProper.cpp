/*
 * Drives the port settings dialog by mouse clicks and then compares its widgets, the port's own
 * state and what the test rig recorded as saved settings and shown messages. A dialog test builds
 * a rig, has the bench show the dialog, picks entries and presses OK or Cancel. An accepted OK
 * applies the values to the port, stores five of them and closes the window; a refused one shows a
 * message, stores nothing and leaves window and port as they were. OK's outcome is looked at after
 * the line has gone idle, so waiting comes before checking.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/frmComm.h"
#include "link/frmProper.h"
#include "link/portstore.h"
#include "link/serialcontrol.h"
#include "testsupport.h"

using namespace rx;
using rxtest::BenchOnLine;

// The serial ports the system lists that stand behind none of Com1..Com4 of the tests' line.
QList<QSerialPortInfo> listedBeyondCom()
{
    // The two exclusions match devices the tests map behind the fixed entries. With two other
    // ports listed, the dialog should hold 4 + 2 = 6 entries. The system's order is kept, which
    // systemPortsListed relies on when it takes the first one.
    QList<QSerialPortInfo> beyond;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (!info.systemLocation().startsWith(QLatin1String("/dev/pts/"))
            && info.systemLocation() != QLatin1String("/dev/rxbench-no-such-device"))
            beyond << info;
    return beyond;
}

class TestFrmProper : public QObject {
    Q_OBJECT

    static frmProper* open(BenchOnLine& rig)
    {
        // Going through the bench instead of constructing the dialog includes the bench's own
        // handling of an already open one. The cast gives null when no window of this type is
        // there.
        rig.bench->showSettings();
        return qobject_cast<frmProper*>(BenchOnLine::window("frmProper"));
    }
    // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) then clears
    // the selection. A misspelt entry therefore does not fail here but in a later comparison.
    static void choose(QComboBox* c, const QString& text) { c->setCurrentIndex(c->findText(text)); }
    // True means that the line went idle in time, not that the settings were accepted: the refusal
    // tests get true as well. Whether the window is still there tells the two apart.
    static bool okAndWait(BenchOnLine& rig, frmProper* d)
    {
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        return rig.waitIdle();
    }

private slots:
    void loadsThePortsSettings()
    {
        BenchOnLine rig;
        frmProper* d = open(rig);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QString("串口通讯设置"));
        QCOMPARE(d->cboPort->currentText(), QString("Com1"));
        QCOMPARE(d->cboSpeed->currentText(), QString("9600"));
        QCOMPARE(d->cboDataBits->currentText(), QString("8"));
        QCOMPARE(d->cboParity->currentText(), QString("None"));
        QCOMPARE(d->cboStopBits->currentText(), QString("1"));
        // The button's index is the handshaking number: clicking optFlow[2] in the next test makes
        // handshaking() return 2.
        QVERIFY(d->optFlow[0]->isChecked());
        QCOMPARE(d->cboSpeed->count(), 6);
        QCOMPARE(d->cboPort->count(), 4 + int(listedBeyondCom().size()));
        // The device behind each entry, without changing the entry texts.
        QCOMPARE(d->cboPort->itemData(0, Qt::ToolTipRole).toString(), rig.sim.slavePath());
        d->close();
    }

    void okAppliesInOrderAndStores()
    {
        BenchOnLine rig;
        frmProper* d = open(rig);
        choose(d->cboSpeed, "4800");
        choose(d->cboParity, "Even");
        choose(d->cboDataBits, "8");
        choose(d->cboStopBits, "2");
        QTest::mouseClick(d->optFlow[2], Qt::LeftButton);
        QVERIFY(okAndWait(rig, d));
        // Turns the event loop until the window is gone. From here d is stale; it is assigned anew
        // before its next use.
        QTRY_VERIFY(!BenchOnLine::window("frmProper"));
        // The parts are speed, parity letter, data bits and stop bits, so 4800, Even, 8 and 2
        // become "4800,e,8,2".
        QCOMPARE(rig.bench->port().settings(), QString("4800,e,8,2"));
        QCOMPARE(rig.bench->port().handshaking(), 2);
        // Checked before the loop, because a failing comparison leaves the test and so keeps the
        // indexes 0 to 4 within the list.
        QCOMPARE(rig.settings.written.size(), 5);
        // The order is part of the expectation, as entry i is compared with write i. Device is
        // stored empty here because Com1 is identified by its number; a port from the system's
        // list is stored by its device instead.
        const QStringList keys{"Settings", "CommPort", "Device", "Handshaking", "Echo"};
        const QStringList values{"4800,e,8,2", "1", "", "2", "False"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(rig.settings.written[i].app, QString("RX-M产品MODBUS协议测试软件V3.002"));
            QCOMPARE(rig.settings.written[i].section, QString("Properties"));
            QCOMPARE(rig.settings.written[i].key, keys[i]);
            QCOMPARE(rig.settings.written[i].value, values[i]);
        }
        // Opened again, the dialog shows what the port now reports.
        d = open(rig);
        QCOMPARE(d->cboSpeed->currentText(), QString("4800"));
        QCOMPARE(d->cboParity->currentText(), QString("Even"));
        QCOMPARE(d->cboStopBits->currentText(), QString("2"));
        QVERIFY(d->optFlow[2]->isChecked());
        // OK without a change still writes all the values.
        rig.settings.written.clear();
        QVERIFY(okAndWait(rig, d));
        QCOMPARE(rig.settings.written.size(), 5);
        QCOMPARE(rig.settings.value("Echo"), QString("False"));
    }

    void changingThePortClosesIt()
    {
        BenchOnLine rig({"1:W247"});
        // The port has to be open first, so that finding it closed after OK shows that the change
        // of port closed it.
        QVERIFY(rig.scan(1, 1));
        QVERIFY(rig.bench->port().portOpen());
        frmProper* d = open(rig);
        choose(d->cboPort, "Com3");
        QVERIFY(okAndWait(rig, d));
        QTRY_VERIFY(!BenchOnLine::window("frmProper"));
        QCOMPARE(rig.bench->port().commPort(), 3);
        QVERIFY(!rig.bench->port().portOpen()); // closed, and not reopened
        QCOMPARE(rig.settings.value("CommPort"), QString("3"));
        // The next scan opens Com3.
        QVERIFY(rig.scan(1, 1));
        QVERIFY(rig.bench->port().portOpen());
        // One entry and not two: what the first scan found does not add up with the second.
        QCOMPARE(rig.main().LV->topLevelItemCount(), 1);
    }

    // Beside Com1..Com4 the dialog lists the machine's own serial ports by name and description;
    // one chosen is the port, and is the port again at the next start.
    void systemPortsListed()
    {
        const QList<QSerialPortInfo> beyond = listedBeyondCom();
        if (beyond.isEmpty())
            QSKIP("this machine lists no serial port");
        BenchOnLine rig;
        frmProper* d = open(rig);
        QStringList entries;
        for (int i = 0; i < d->cboPort->count(); ++i)
            entries << d->cboPort->itemText(i);
        // The fixed entries keep the indexes 0 to 3, so the system's own ports begin at 4.
        QCOMPARE(entries.mid(0, 4), QStringList({"Com1", "Com2", "Com3", "Com4"}));
        // A port without a description is listed by its name alone; otherwise the description
        // follows in full-width brackets, as in "ttyS0（text）".
        for (const QSerialPortInfo& info : beyond) {
            const QString text = info.description().isEmpty()
                                     ? info.portName()
                                     : QStringLiteral("%1（%2）").arg(info.portName(), info.description());
            QVERIFY2(entries.contains(text), qPrintable(text + " not in " + entries.join(", ")));
        }
        const QSerialPortInfo chosen = beyond.first();
        // The device as the bench opens it: the port's name on Windows (COM1), its path elsewhere.
#ifdef Q_OS_WIN
        const QString device = chosen.portName();
#else
        const QString device = chosen.systemLocation();
#endif
        // Index 4 is the first entry after Com1..Com4 and should be beyond.first(). The tooltip
        // comparison confirms that before the rest of the test builds on it.
        d->cboPort->setCurrentIndex(4);
        QCOMPARE(d->cboPort->itemData(4, Qt::ToolTipRole).toString(), device);
        QVERIFY(okAndWait(rig, d));
        QTRY_VERIFY(!BenchOnLine::window("frmProper"));
        QCOMPARE(rig.bench->port().device(), device);
        QCOMPARE(rig.settings.value("Device"), device);
        // The next start: a port of a bench made anew, from what was stored.
        SerialControl next{PortMap()};
        QCOMPARE(restorePort(next, rig.settings), QStringList());
        QCOMPARE(next.device(), device);
    }

    void missingDeviceIsRefused()
    {
        BenchOnLine rig;
        frmProper* d = open(rig);
        choose(d->cboPort, "Com2"); // mapped to a device that does not exist
        QVERIFY(okAndWait(rig, d));
        // A refusal keeps the dialog and the choice in it, so the user can correct it, while the
        // port stays on number 1.
        QVERIFY(BenchOnLine::window("frmProper"));
        QCOMPARE(d->cboPort->currentText(), QString("Com2"));
        QCOMPARE(rig.bench->port().commPort(), 1);
        QCOMPARE(rig.messages.shown.size(), 1);
#ifdef Q_OS_UNIX
        QCOMPARE(rig.messages.shown[0].text, QString("/dev/rxbench-no-such-device：设备不存在"));
#else
        QCOMPARE(rig.messages.shown[0].text, QString("/dev/rxbench-no-such-device: 系统中没有这个串口"));
#endif
        QVERIFY(rig.settings.written.isEmpty());
    }

    void valuesThePlatformCannotSet_data()
    {
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QString>("stopBits");
        QTest::addColumn<int>("flow");
        QTest::addColumn<QString>("named");
        // Each row departs from 8 data bits, 1 stop bit and no handshaking in one respect, so the
        // message can be checked for naming exactly that value.
        QTest::newRow("4 data bits") << "4"
                                     << "1" << 0 << "4 位数据位";
#ifndef Q_OS_WIN
        QTest::newRow("1.5 stop bits") << "8"
                                       << "1.5" << 0 << "1.5 位停止位"; // Windows sets them
#endif
        QTest::newRow("RTS/CTS and XON/XOFF") << "8"
                                              << "1" << 3 << "Handshaking 3";
    }
    void valuesThePlatformCannotSet()
    {
        BenchOnLine rig;
        frmProper* d = open(rig);
        QFETCH(QString, dataBits);
        QFETCH(QString, stopBits);
        QFETCH(int, flow);
        choose(d->cboDataBits, dataBits);
        choose(d->cboStopBits, stopBits);
        QTest::mouseClick(d->optFlow[flow], Qt::LeftButton);
        QVERIFY(okAndWait(rig, d));
        QVERIFY(BenchOnLine::window("frmProper"));
        QCOMPARE(rig.messages.shown.size(), 1);
        QFETCH(QString, named);
        QVERIFY2(rig.messages.shown[0].text.contains(named), qPrintable(rig.messages.shown[0].text));
        QVERIFY(rig.settings.written.isEmpty());
        // Nothing is applied in part: the port still reports the settings it started with.
        QCOMPARE(rig.bench->port().settings(), QString("9600,n,8,1"));
    }

    void parityOnAnOpenPseudoTerminalIsRefused()
    {
        RX_NEEDS_PTY();
        BenchOnLine rig({"1:W247"});
        // The scan opens the port, because the refusal under test concerns a port that is already
        // open.
        QVERIFY(rig.scan(1, 1));
        frmProper* d = open(rig);
        choose(d->cboParity, "Even");
        QVERIFY(okAndWait(rig, d));
        QVERIFY(BenchOnLine::window("frmProper"));
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.shown[0].text.contains("奇偶校验 E"), qPrintable(rig.messages.shown[0].text));
        QCOMPARE(rig.bench->port().settings(), QString("9600,n,8,1"));
        // The port still works at its old settings.
        QVERIFY(rig.scan(1, 1));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 1);
    }

    void refusalLeavesTheLineFree()
    {
        BenchOnLine rig({"1:W247"});
        QVERIFY(rig.scan(1, 1));
        rxtest::Poller other(rig.bench->line(), 1);
        QList<bool> polledWhileUp;
        // Polling by another party has to get through while the message box is up. One box is
        // expected, hence a list with a single true.
        rxtest::holdBoxesWhilePolling(rig.messages, other, &polledWhileUp);
        frmProper* d = open(rig);
        choose(d->cboDataBits, "4");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(polledWhileUp, QList<bool>({true}));
        QVERIFY(BenchOnLine::window("frmProper"));
    }

    void oneDialogAtATime()
    {
        BenchOnLine rig;
        QTest::mouseClick(rig.main().Command2, Qt::LeftButton);
        auto* first = qobject_cast<frmProper*>(BenchOnLine::window("frmProper"));
        QVERIFY(first);
        // Marks the first dialog: a replacement made from the port would show 9600 instead.
        choose(first->cboSpeed, "1200");
        QTest::mouseClick(rig.main().Command2, Qt::LeftButton);
        rig.main().mnuSettings->trigger();
        QCOMPARE(BenchOnLine::shownCount("frmProper"), 1);
        // The one in front is the first, with what was chosen in it.
        QCOMPARE(BenchOnLine::window("frmProper"), first);
        QCOMPARE(first->cboSpeed->currentText(), QString("1200"));
        first->close();
        QTRY_VERIFY(!BenchOnLine::window("frmProper"));
        // Closed, it is made afresh from the port.
        rig.bench->showSettings();
        auto* again = qobject_cast<frmProper*>(BenchOnLine::window("frmProper"));
        QVERIFY(again);
        // The 1200 was never confirmed, so it went with the closed dialog.
        QCOMPARE(again->cboSpeed->currentText(), QString("9600"));
    }

    void cancelChangesNothing()
    {
        BenchOnLine rig;
        frmProper* d = open(rig);
        choose(d->cboSpeed, "1200");
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmProper"));
        // The choice of 1200 lived in the combo box alone until OK, so Cancel has nothing to undo.
        QCOMPARE(rig.bench->port().settings(), QString("9600,n,8,1"));
        QVERIFY(rig.settings.written.isEmpty());
    }

    void settingsStoreKeepsTheValuesForTheUser()
    {
        QtSettingsStore store;
        store.save(kProgramTitle, "Properties", "Settings", "4800,e,8,2");
        store.save(kProgramTitle, "Properties", "Echo", "False");
        // Read back through a separate QSettings with the title as organization and no application
        // name. Section and key join with a slash: "Properties" and "Echo" give "Properties/Echo".
        QSettings read(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle);
        QCOMPARE(read.value("Properties/Settings").toString(), QString("4800,e,8,2"));
        QCOMPARE(read.value("Properties/Echo").toString(), QString("False"));
    }
};

// Widgets need a QApplication, which this macro sets up. The moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFrmProper)
#include "tst_frmProper.moc"
