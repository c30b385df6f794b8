/*
 * Drives the traffic monitor window by mouse and keyboard while a simulated module is being
 * polled, and compares what it shows and saves with the capture behind it. Each test builds its
 * own rig, opens the monitor from the main window's menu and lets polls supply the traffic.
 * Captured lines reach the list in batches, so the checks either retry until a batch has come or
 * publish one themselves. A paused list stands still while the capture goes on, and several tests
 * lean on that difference.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/frmComm.h"
#include "link/frames.h"
#include "monitor/frmMonitor.h"
#include "monitortest.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::monitor;
using rxtest::answerFileDialog;
using rxtest::BenchOnLine;
using rxtest::click;
using rxtest::openMonitor;
using rxtest::type;
using rxtest::WindowRig;

namespace {

// Clicks a row of the list as a user does, with the modifiers given.
void clickRow(QTableView* view, int row, Qt::KeyboardModifiers modifiers = {})
{
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view itself. The row has to be scrolled into view, or the point falls outside the visible
    // part.
    const QRect r = view->visualRect(view->model()->index(row, ColWho));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, r.center());
}

// Splits a saved file into its non-empty lines. A file that cannot be opened gives an empty list,
// so a retrying caller may ask before the file is there.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    // The byte order mark would otherwise stick to the first line and spoil its comparison with
    // the expected heading.
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.mid(3);
    return QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The monitor window driven as a technician does, on the offscreen platform.
class TestFrmMonitor : public QObject {
    Q_OBJECT
private slots:
    // Checks the menu entry, the headings and that one window serves repeated openings: triggering
    // the entry again raises the window that exists, and closing it merely hides it.
    void menuEntryOpensOneWindow()
    {
        BenchOnLine rig;
        QAction* entry = rig.main().mnuTraffic;
        QCOMPARE(entry->text(), QString("通讯监视(&W)"));
        QVERIFY(entry->isEnabled());
        QMenu* config = rig.main().menuBar()->actions().at(1)->menu();
        QVERIFY(config->actions().contains(entry));
        QCOMPARE(rig.main().menuBar()->actions().at(1)->text(), QString("配置操作(&C)"));

        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        QCOMPARE(m->windowTitle(), QString("通讯监视"));
        QCOMPARE(m->tabs->tabText(0), QString("报文"));
        QCOMPARE(m->tabs->tabText(1), QString("统计"));
        QStringList headers;
        for (int c = 0; c < kColumns; ++c)
            headers << m->lstTraffic->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({"时间(ms)", "方向", "来源", "字节", "字节数", "N", "T(ms)", "应答(ms)", "结果", "判定"}));
        QVERIFY(rig.main().isEnabled()); // modeless

        // With the main window in front, the second trigger has something to do: it must bring the
        // monitor forward without making another.
        rig.main().activateWindow();
        entry->trigger();
        QCOMPARE(BenchOnLine::shownCount("frmMonitor"), 1);
        QTRY_COMPARE(QApplication::activeWindow(), m);
        // Closed, it comes back as it was: the capture went on meanwhile.
        m->close();
        QVERIFY(!m->isVisible());
        entry->trigger();
        // The same pointer as before the close shows that the window was kept and not built anew.
        QCOMPARE(BenchOnLine::window("frmMonitor"), m);
    }

    // Walks one list through pause, the four filters, copying and clearing. The steps build on
    // each other: each filter is undone before the full list is counted, and the rows counted at
    // the pause serve as the measure later on.
    void pauseFilterAndCopy()
    {
        WindowRig rig("W247", "W247");
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        QTableView* list = m->lstTraffic;
        // An exchange gives two lines, the frame and its reply, so six rows stand for about three
        // polls.
        QTRY_VERIFY(list->model()->rowCount() >= 6);
        QCOMPARE(list->model()->index(0, ColWho).data().toString(), rig.w->windowTitle());
        QVERIFY(m->labCount->text().startsWith(QString("共 ")));
        QVERIFY(m->labCount->text().endsWith(QString("显示 %1 行").arg(list->model()->rowCount())));
        // The newest line is in view.
        QTRY_VERIFY(list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum());

        click(m->cmdPause);
        QCOMPARE(m->cmdPause->text(), QString("继续(&P)"));
        const int frozen = list->model()->rowCount();
        const QString firstRow = list->model()->index(0, ColBytes).data().toString();
        QVERIFY(rig.waitPoll(3));
        // Waits longer than one publishing interval, so that a batch falls due during the pause;
        // an unchanged row count then means the list held it back.
        QTest::qWait(Capture::kPublishMs + 50);
        QCOMPARE(list->model()->rowCount(), frozen);
        QVERIFY(int(m->capture().size()) > frozen + 4); // captured all the same
        click(m->cmdPause);
        QCOMPARE(m->cmdPause->text(), QString("暂停(&P)"));
        // No wait comes before this check: ending the pause must itself fetch the lines that were
        // missed. The unchanged first row shows that they were appended.
        QVERIFY(list->model()->rowCount() > frozen + 4);
        QCOMPARE(list->model()->index(0, ColBytes).data().toString(), firstRow);

        // Another address: nothing of module 1.
        type(m->txtAddress, "9");
        QCOMPARE(m->txtAddress->value(), 9);
        QCOMPARE(list->model()->rowCount(), 0);
        QTest::keyClick(m->txtAddress, Qt::Key_Home);
        type(m->txtAddress, "0");
        // One step below 0 the box shows its word for all addresses, so address 0 stays a choice
        // of its own.
        QTest::keyClick(m->txtAddress, Qt::Key_Down);
        QCOMPARE(m->txtAddress->text(), QString("全部"));
        QVERIFY(list->model()->rowCount() > frozen);

        // Errors only: the silent polls, frame and all.
        rig.module().faults.silent = true;
        // Polls are awaited on both sides of the fault's end, so the silent exchanges are over
        // before the errors are listed.
        QVERIFY(rig.waitPoll(2));
        rig.module().faults.silent = false;
        QVERIFY(rig.waitPoll(2));
        click(m->cheErrors);
        QTRY_VERIFY(list->model()->rowCount() >= 2);
        for (int r = 0; r < list->model()->rowCount(); ++r)
            QVERIFY(m->model().lineAt(r).error);
        // Row 0 is the unanswered frame and row 1 the line for its missing reply, which carries
        // the outcome.
        QCOMPARE(list->model()->index(1, ColOutcome).data().toString(), QString("无应答"));
        QCOMPARE(list->model()->index(1, ColOutcome).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        m->cboFunction->setFocus();
        QTest::keyClick(m->cboFunction, Qt::Key_Down); // 03: the polls are reads
        QCOMPARE(m->cboFunction->currentData().toInt(), 0x03);
        QVERIFY(list->model()->rowCount() >= 2);
        click(m->cheWrites); // and no poll is a write
        QCOMPARE(list->model()->rowCount(), 0);
        // The writes and errors boxes and the function choice go back to their starting state
        // here; a filter left on would make the count below fall short.
        click(m->cheWrites);
        click(m->cheErrors);
        QTest::keyClick(m->cboFunction, Qt::Key_Up);
        QTest::qWait(Capture::kPublishMs + 50);
        // Publishing by hand right before the comparison leaves no batch pending, and since no
        // events run in between, the two counts cannot drift apart.
        m->capture().publish();
        // Nothing was dropped on the way: every line published is listed again (a poll whose
        // reply is still on its way is not published yet).
        QCOMPARE(list->model()->rowCount(), int(m->capture().publishedEnd() - m->capture().firstSeq()));

        // Two lines selected, copied with Ctrl+C as the text form.
        click(m->cmdPause); // the rows stay where they are while they are clicked
        clickRow(list, 0);
        clickRow(list, 1, Qt::ShiftModifier);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), 2);
        QCOMPARE(copied[0], formatLine(m->model().lineAt(0), m->capture().time(), Format::Text));
        QCOMPARE(copied[1], formatLine(m->model().lineAt(1), m->capture().time(), Format::Text));
        // Emptied first, so the text found afterwards comes from the button and not from the
        // earlier Ctrl+C.
        QApplication::clipboard()->clear();
        click(m->cmdCopy);
        QCOMPARE(QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts), copied);

        click(m->cmdClear);
        QCOMPARE(list->model()->rowCount(), 0);
        QCOMPARE(m->capture().size(), std::size_t(0));
    }

    // Follows the journal from its file dialog to its end, then saves a time range as CSV and
    // replaces that file with a longer range.
    void saveARangeAndKeepAJournal()
    {
        WindowRig rig("W247", "W247");
        QTemporaryDir dir;
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);

        click(m->cheJournal);
        const QString journal = dir.filePath("traffic.log");
        QVERIFY(answerFileDialog(m, journal));
        QVERIFY(m->cheJournal->isChecked());
        QCOMPARE(m->labJournal->text(), QDir::toNativeSeparators(journal));
        QVERIFY(rig.waitPoll(3));
        // Three polls make six traffic lines; the other two leave room for what the journal writes
        // besides them.
        QTRY_VERIFY(fileLines(journal).size() >= 2 + 6); // written out within the flush interval
        click(m->cheJournal);
        QVERIFY(!m->journal().isOpen());
        // Counted after the journal is closed, when nothing is left in its buffer, so further
        // polls must leave the number as it is.
        const int journalled = int(fileLines(journal).size());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(int(fileLines(journal).size()), journalled);
        // A journal whose file is not chosen is not kept.
        click(m->cheJournal);
        QFileDialog* d = nullptr;
        // The dialog appears with a delay, so the search is repeated; the assignment inside the
        // condition keeps the pointer for the key press that follows.
        QTRY_VERIFY((d = m->findChild<QFileDialog*>()) && d->isVisible());
        QTest::keyClick(d, Qt::Key_Escape);
        QTRY_VERIFY(!m->findChild<QFileDialog*>());
        QVERIFY(!m->cheJournal->isChecked());

        // The range from the second poll on, as CSV.
        m->capture().publish();
        QTRY_VERIFY(m->model().rowCount() >= 6);
        // If the rows run reply, sent, reply, sent, row 2 is a reply and the loop moves on to 3;
        // if they start with a sent frame, row 2 is already the second poll.
        int second = 2; // the monitor may have opened during a poll: its first line a reply
        while (m->model().lineAt(second).direction != Direction::Sent)
            ++second;
        const double from = m->capture().time().ms(m->model().lineAt(second).ns);
        // Rounded down to the tenth that is typed: a line at 1234.56 ms gives 1234.5, while
        // ordinary rounding would give 1234.6 and leave out the very line the range should start
        // with.
        type(m->txtFrom, QString::number(std::floor(from * 10) / 10, 'f', 1));
        QCOMPARE(m->txtTo->text(), QString("末尾"));
        click(m->cmdSave);
        const QString csv = dir.filePath("range");
        // The name is given without a suffix; the chosen CSV filter has to add it, as the next
        // line reads range.csv.
        QVERIFY(answerFileDialog(m, csv, QStringLiteral("CSV 文件 (*.csv)")));
        const QStringList lines = fileLines(csv + ".csv");
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[0], headerLine(Format::Csv));
        for (const QString& l : lines.mid(1))
            QVERIFY(l.section(QLatin1Char(','), 0, 0).toDouble() >= std::floor(from * 10) / 10);
        // Field 4 is the bytes column, after time, clock time, direction and source. The first
        // saved line must be the poll itself, not the reply before it.
        QCOMPARE(lines[1].section(QLatin1Char(','), 4, 4), hexSpaced(pollFrame(1, 10)));

        // Saved again under the same name, after the technician agrees to replace it.
        type(m->txtFrom, "0");
        click(m->cmdSave);
        QVERIFY(answerFileDialog(m, csv + ".csv"));
        QVERIFY(rig.waitIdle());
        QTRY_COMPARE(rig.messages.texts().value(0), QString("文件 %1 已存在，要替换它吗？").arg(csv + ".csv"));
        // Starting at 0 takes in the lines before the second poll, so a longer file proves that
        // the old one was really replaced.
        QVERIFY(fileLines(csv + ".csv").size() > lines.size());
    }

    // Makes a known mix of silent and answered polls and reads the counters table by column
    // number: 1 exchanges, 2 complete, 5 no answer, 10 the median.
    void countersTab()
    {
        WindowRig rig("W247", "W247");
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        rig.module().faults.silent = true;
        QVERIFY(rig.waitPoll(2));
        rig.module().faults.silent = false;
        QVERIFY(rig.waitPoll(3));
        QTabBar* bar = m->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(m->tabs->currentIndex(), 1);
        QTableWidget* t = m->lstCounters;
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QString("交换"));
        QCOMPARE(t->item(0, 0)->text(), QString("1 (01H)"));
        // Two silent and three answered polls make five exchanges. The lower bounds for the single
        // outcomes allow for a poll that was under way when the fault was switched.
        QVERIFY(t->item(0, 1)->text().toInt() >= 5);
        QVERIFY(t->item(0, 5)->text().toInt() >= 1); // no answer
        QVERIFY(t->item(0, 2)->text().toInt() >= 2); // complete
        QVERIFY(!t->item(0, 10)->text().isEmpty());  // a median
        // Every heading shows whole.
        for (int c = 0; c < t->columnCount(); ++c) {
            const QString heading = t->horizontalHeaderItem(c)->text();
            QVERIFY2(t->columnWidth(c) >= t->horizontalHeader()->fontMetrics().horizontalAdvance(heading),
                     qPrintable(heading));
        }
        const std::size_t lines = m->capture().size();
        click(m->cmdReset);
        QCOMPARE(t->rowCount(), 0);
        // Not an exact comparison, because polling goes on and the capture may have grown since
        // the count was taken.
        QVERIFY(m->capture().size() >= lines); // the list stays
        QVERIFY(rig.waitPoll(1));
        QTRY_COMPARE(t->rowCount(), 1); // counted again within a second
    }
};

QTEST_MAIN(TestFrmMonitor)
#include "tst_frmMonitor.moc"
