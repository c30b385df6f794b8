#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/frmComm.h"
#include "link/frmProper.h"
#include "recordui/trendwindow.h"
#include "recordui/windowtools.h"
#include "testsupport.h"
#include "testwin/testframe.h"

// What the bench keeps between runs, read back by a bench made anew over the same settings
// store: the store of the platform (QSettings), in the tests' own home.

using namespace rx;
using rxtest::BenchOnLine;

namespace {

const QStringList kTwoModules{"1:W247", "2:W247"};

void choose(QComboBox* c, const QString& text)
{
    QVERIFY2(c->findText(text) >= 0, qPrintable(text));
    c->setCurrentIndex(c->findText(text));
}

QWidget* startedSearch(BenchOnLine& rig)
{
    rig.bench->start();
    return BenchOnLine::window("frmSearch");
}

QString text(QWidget* dialog, const char* box) { return dialog->findChild<QLineEdit*>(QLatin1String(box))->text(); }

// The test window of row 'row', opened as a technician opens it.
TestWindow* openRow(BenchOnLine& rig, int row)
{
    rig.clickRow(row);
    rxtest::click(rig.main().Command4);
    const QTreeWidgetItem* item = rig.main().LV->topLevelItem(row);
    const TestWindowKind* kind = rig.bench->registry().kindFor(item->text(1));
    TestWindow* w = kind ? rig.bench->registry().window(kind->id, leadingNumber(item->text(0))) : nullptr;
    return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

QLineEdit* voltageRange(TestWindow* w) { return qobject_cast<TestFrame*>(w)->ui().Text1; }

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

    QtSettingsStore store;

private slots:
    void init() { QSettings(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle).clear(); }

    void theStoreIsInTheTestsOwnHome()
    {
        store.save(kProgramTitle, "Scan", "First", "3");
#ifdef Q_OS_WIN
        QSKIP("Windows keeps the settings in the registry, which no test can give a home of its own");
#endif
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle).fileName();
        QVERIFY2(file.startsWith(QDir::homePath() + QLatin1String("/.qttest/")), qPrintable(file));
        QVERIFY(qEnvironmentVariable("HOME").contains(QLatin1String("rxtest-home-")));
    }

    // The speed and stop bits chosen in the settings dialog: the dialog shows them after a
    // restart and the port opens at them; the range scanned comes back in the scan dialog.
    void portAndScanRangeKeptAcrossARestart()
    {
        {
            BenchOnLine rig(kTwoModules, {}, &store);
            QWidget* search = startedSearch(rig);
            QVERIFY(search);
            QCOMPARE(text(search, "Text2"), QString("0"));
            QCOMPARE(text(search, "Text1"), QString("255"));
            rxtest::click(search->findChild<QPushButton*>("Cancel"));
            QVERIFY(rig.scan(1, 2));
            rig.bench->showSettings();
            auto* d = qobject_cast<frmProper*>(BenchOnLine::window("frmProper"));
            QVERIFY(d);
            QCOMPARE(d->cboSpeed->currentText(), QString("9600"));
            choose(d->cboSpeed, "19200");
            choose(d->cboStopBits, "2"); // an open pseudo-terminal takes no parity
            rxtest::click(d->cmdOK);
            QTRY_VERIFY(!BenchOnLine::window("frmProper"));
            rig.bench->exit();
        }
        BenchOnLine rig(kTwoModules, {}, &store);
        QWidget* search = startedSearch(rig);
        QVERIFY(search);
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.bench->port().settings(), QString("19200,n,8,2"));
        QCOMPARE(text(search, "Text2"), QString("1"));
        QCOMPARE(text(search, "Text1"), QString("2"));
        QTest::mouseClick(search->findChild<QPushButton*>("OK"), Qt::LeftButton);
        QTRY_VERIFY(!BenchOnLine::window("frmSearching"));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 2);
        QCOMPARE(rig.sim.baud(), 19200); // the terminal as the bench has set it
        rig.bench->showSettings();
        auto* d = qobject_cast<frmProper*>(BenchOnLine::window("frmProper"));
        QVERIFY(d);
        QCOMPARE(d->cboSpeed->currentText(), QString("19200"));
        QCOMPARE(d->cboStopBits->currentText(), QString("2"));
        QCOMPARE(d->cboPort->currentText(), QString("Com1"));
    }

    // What no longer makes sense falls back, each value told once the main window stands.
    void storedValuesThatNoLongerFitFallBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("told");
        QTest::newRow("device gone")
            << "CommPort"
            << "2"
#ifdef Q_OS_UNIX
            << "上次使用的串口 Com2 现在不可用（/dev/rxbench-no-such-device：设备不存在），改用 "
               "Com1（%1）。";
#else
            << "上次使用的串口 Com2 现在不可用（/dev/rxbench-no-such-device: 系统中没有这个串口），改用 "
               "Com1（%1）。";
#endif
        QTest::newRow("no port number") << "CommPort"
                                        << "x"
                                        << "上次使用的串口 Comx 现在不可用（不是端口号），改用 Com1（%1）。";
        QTest::newRow("no settings text")
            << "Settings"
            << "fast"
            << "上次保存的串口参数 fast 无法使用（无效的串口参数：fast），改用 9600,n,8,1。";
        QTest::newRow("flow control") << "Handshaking"
                                      << "7"
                                      << "上次保存的流量控制 7 无法使用，改用 None。";
    }

    void storedValuesThatNoLongerFitFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, told);
        store.save(kProgramTitle, "Properties", key, value);
        // Not a range of addresses: the default range.
        store.save(kProgramTitle, "Scan", "First", "9");
        store.save(kProgramTitle, "Scan", "Last", "300");
        BenchOnLine rig(kTwoModules, {}, &store);
        QWidget* search = startedSearch(rig);
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.messages.texts(), QStringList{told.contains("%1") ? told.arg(rig.sim.slavePath()) : told});
        QCOMPARE(rig.bench->port().commPort(), 1);
        QCOMPARE(rig.bench->port().settings(), QString("9600,n,8,1"));
        QCOMPARE(rig.bench->port().handshaking(), 0);
        QCOMPARE(text(search, "Text2"), QString("0"));
        QCOMPARE(text(search, "Text1"), QString("255"));
        // The bench works at the fallback.
        rxtest::click(search->findChild<QPushButton*>("Cancel"));
        QVERIFY(rig.scan(1, 2));
        QCOMPARE(rig.main().LV->topLevelItemCount(), 2);
    }

    // A window opens where it was left, unless that place is off the screen now.
    void windowPlacesKeptAcrossARestart()
    {
        QPoint history(130, 90);
        {
            BenchOnLine rig({}, {}, &store);
            rig.main().mnuHistory->trigger();
            QWidget* w = BenchOnLine::window("frmHistory");
            QVERIFY(w);
            w->move(history);
            rig.main().move(40, 30);
            rig.bench->exit();
        }
        {
            BenchOnLine rig({}, {}, &store);
            rig.bench->start();
            QCOMPARE(rig.main().pos(), QPoint(40, 30));
            rig.main().mnuHistory->trigger();
            QWidget* w = BenchOnLine::window("frmHistory");
            QVERIFY(w);
            QCOMPARE(w->pos(), history);
            w->move(1900, 1000); // on a screen of 1920 x 1080, too little of it to hold
            w->close();
        }
        BenchOnLine rig({}, {}, &store);
        rig.main().mnuHistory->trigger();
        QWidget* w = BenchOnLine::window("frmHistory");
        QVERIFY(w);
        QCOMPARE(w->frameGeometry().topLeft(), rxtest::centredTopLeft(w));
    }

    // A test window opens where a window of its model was last left, and one of another model
    // where it opens the first time; two of one model open side by side, not on one another.
    void testWindowPlacesKeptByModel()
    {
        const QPoint left(210, 160);
        QPoint firstPlace;
        {
            BenchOnLine rig({"1:W247", "2:W647"}, {}, &store);
            QVERIFY(rig.scan(1, 2));
            TestWindow* w = openRow(rig, 1);
            QVERIFY(w);
            firstPlace = w->pos();
            w->close();
            w = openRow(rig, 0);
            QVERIFY(w);
            QVERIFY(left != w->pos());
            w->move(left);
            rig.bench->exit();
        }
        BenchOnLine rig({"1:W247", "2:W647", "3:W247"}, {}, &store);
        QVERIFY(rig.scan(1, 3));
        TestWindow* first = openRow(rig, 0);
        QVERIFY(first);
        QCOMPARE(first->pos(), left);
        TestWindow* other = openRow(rig, 1);
        QVERIFY(other);
        QCOMPARE(other->pos(), firstPlace);
        TestWindow* second = openRow(rig, 2);
        QVERIFY(second);
        QVERIFY(second->pos() != left);
    }

    // The ranges typed in a module's window come back in that module's window, not in the
    // window of another module of the same model.
    void rangesKeptByModuleAcrossARestart()
    {
        QString standard;
        {
            BenchOnLine rig(kTwoModules, {}, &store);
            QVERIFY(rig.scan(1, 2));
            TestWindow* w = openRow(rig, 0);
            QVERIFY(w);
            standard = voltageRange(w)->text();
            rxtest::type(voltageRange(w), "250");
            w->close();
            // Its next opening in this run shows them too.
            w = openRow(rig, 0);
            QVERIFY(w);
            QCOMPARE(voltageRange(w)->text(), QString("250"));
            rxtest::type(voltageRange(w), "380");
            rig.bench->exit(); // the end of the run hides it without closing it
        }
        QVERIFY(standard != QLatin1String("380"));
        BenchOnLine rig(kTwoModules, {}, &store);
        QVERIFY(rig.scan(1, 2));
        TestWindow* first = openRow(rig, 0);
        QVERIFY(first);
        QCOMPARE(voltageRange(first)->text(), QString("380"));
        first->close();
        TestWindow* second = openRow(rig, 1);
        QVERIFY(second);
        QCOMPARE(voltageRange(second)->text(), standard);
    }

    // The trend opens at the span and the readings last chosen on a trend of its kind.
    void trendChoiceKeptAcrossARestart()
    {
        auto trendOf = [](BenchOnLine& rig) -> record::TrendWindow* {
            rig.bench->addReadingTools(); // as the program's start adds them
            TestWindow* w = openRow(rig, 0);
            if (!w || !w->tool(QLatin1String(record::kTrendTool)))
                return nullptr;
            w->tool(QLatin1String(record::kTrendTool))->trigger();
            auto* trend = qobject_cast<record::TrendWindow*>(BenchOnLine::window("frmTrend"));
            return trend && QTest::qWaitForWindowExposed(trend) ? trend : nullptr;
        };
        auto ticked = [](const record::TrendWindow* trend) {
            QList<int> rows;
            for (int i = 0; i < trend->lstReadings->count(); ++i)
                if (trend->lstReadings->item(i)->checkState() == Qt::Checked)
                    rows << i;
            return rows;
        };
        QString firstSpan;
        QList<int> firstTicked;
        {
            BenchOnLine rig(kTwoModules, {}, &store);
            QVERIFY(rig.scan(1, 2));
            record::TrendWindow* trend = trendOf(rig);
            QVERIFY(trend);
            QVERIFY(trend->lstReadings->count() >= 3);
            firstSpan = trend->cboSpan->currentText();
            firstTicked = ticked(trend);
            trend->cboSpan->setCurrentIndex(trend->cboSpan->findText(record::spanText(30)));
            for (int i = 0; i < trend->lstReadings->count(); ++i)
                trend->lstReadings->item(i)->setCheckState(i == 1 || i == 2 ? Qt::Checked : Qt::Unchecked);
            trend->close();
            rig.bench->exit();
        }
        QVERIFY(firstSpan != record::spanText(30));
        QVERIFY(firstTicked != QList<int>({1, 2}));
        BenchOnLine rig(kTwoModules, {}, &store);
        QVERIFY(rig.scan(1, 2));
        record::TrendWindow* trend = trendOf(rig);
        QVERIFY(trend);
        QCOMPARE(trend->cboSpan->currentText(), record::spanText(30));
        QCOMPARE(ticked(trend), QList<int>({1, 2}));
    }
};

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
