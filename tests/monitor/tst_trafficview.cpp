#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "app/frmComm.h"
#include "link/frames.h"
#include "monitor/frmMonitor.h"
#include "monitor/trafficmodel.h"
#include "monitortest.h"
#include "platform/clock.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::monitor;
using rxtest::BenchOnLine;
using rxtest::click;
using rxtest::openMonitor;

namespace {

// Exchanges as the line reports them, each unlike the one before: its own time, reading and
// reply time; every seventh goes unanswered (its lines are red).
class Feed {
public:
    explicit Feed(Capture& capture) : m_capture(capture) {}

    void exchanges(int n)
    {
        for (int i = 0; i < n; ++i, ++m_count) {
            ExchangeRecord r;
            r.who = QStringLiteral("DiagnostMN24");
            r.frame = pollFrame(7, 1);
            r.frameHasCrc = true;
            r.threshold = 7;
            r.timeLimitMs = 300;
            r.sentNs = monotonicNs() + m_count * 100'000'000LL;
            r.lastSentNs = r.sentNs + 8'000'000;
            const bool silent = m_count % 7 == 6;
            if (!silent) {
                QByteArray reply = QByteArray::fromHex("070302");
                reply.append(char(m_count >> 8)).append(char(m_count));
                r.reply = withCrc(reply);
                r.lastReceivedNs = r.lastSentNs + 1'000'000 * (3 + m_count % 11);
            }
            r.takenNs = r.lastReceivedNs ? r.lastReceivedNs : r.lastSentNs + 300'000'000;
            r.outcome = silent ? ReplyOutcome::None : ReplyOutcome::Complete;
            m_capture.started(r);
            m_capture.ended(r);
        }
        m_capture.publish();
    }

private:
    Capture& m_capture;
    int m_count = 0;
};

// Lets every posted layout and repaint run.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// What the window shows of a widget, as painted so far, against the widget painted whole now.
bool shownAsPaintedWhole(QWidget* window, QWidget* w)
{
    settle();
    if (!w->isVisible())
        return true;
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage part = shown.copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    const QImage whole = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (part == whole)
        return true;
    qWarning("%s of %s painted otherwise than whole", w->metaObject()->className(), qPrintable(w->objectName()));
    return false;
}

bool listShownAsPaintedWhole(frmMonitor* m)
{
    QTableView* list = m->lstTraffic;
    return shownAsPaintedWhole(m, list->viewport()) && shownAsPaintedWhole(m, list->verticalScrollBar())
           && shownAsPaintedWhole(m, list->horizontalScrollBar());
}

// A plain table view over the same lines, set up as the monitor's list and scrolled where it
// is: laid out whole for every change, as Qt lays it out.
class Reference {
public:
    explicit Reference(QTableView* list) : m_list(list), m_delegate(*qobject_cast<TrafficModel*>(list->model()))
    {
        m_view.setModel(list->model());
        m_view.setItemDelegate(&m_delegate);
        m_view.setShowGrid(list->showGrid());
        m_view.setWordWrap(false);
        m_view.verticalHeader()->hide();
        m_view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view.verticalHeader()->setDefaultSectionSize(list->verticalHeader()->defaultSectionSize());
        m_view.horizontalHeader()->setStretchLastSection(true);
        for (int c = 0; c < kColumns; ++c)
            m_view.setColumnWidth(c, list->columnWidth(c));
        m_view.resize(list->size());
        m_view.show();
    }

    // The list scrolled as far as the plain view, and showing what it shows.
    bool agrees()
    {
        settle();
        QScrollBar* vertical = m_view.verticalScrollBar();
        const QScrollBar* listed = m_list->verticalScrollBar();
        if (listed->value() == listed->maximum())
            m_view.scrollToBottom();
        else
            vertical->setValue(listed->value());
        m_view.horizontalScrollBar()->setValue(m_list->horizontalScrollBar()->value());
        m_view.selectionModel()->select(m_list->selectionModel()->selection(), QItemSelectionModel::ClearAndSelect);
        settle();
        if (vertical->maximum() != listed->maximum() || vertical->pageStep() != listed->pageStep()
            || vertical->value() != listed->value()
            || m_view.verticalHeader()->offset() != m_list->verticalHeader()->offset()) {
            qWarning("laid out otherwise: range %d, page %d, at %d, offset %d against %d, %d, %d, %d",
                     listed->maximum(), listed->pageStep(), listed->value(), m_list->verticalHeader()->offset(),
                     vertical->maximum(), vertical->pageStep(), vertical->value(), m_view.verticalHeader()->offset());
            return false;
        }
        if (m_list->viewport()->grab().toImage() != m_view.viewport()->grab().toImage()) {
            qWarning("the list shows otherwise than a plain view");
            return false;
        }
        return true;
    }

private:
    QTableView* m_list;
    TrafficDelegate m_delegate;
    QTableView m_view;
};

// The area of what a widget was asked to repaint.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget* w) { w->installEventFilter(this); }
    qint64 area = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                area += qint64(r.width()) * r.height();
        return false;
    }
};

qint64 areaOf(const QWidget* w) { return qint64(w->width()) * w->height(); }

} // namespace

// The list of the monitor takes its lines in batches, painting what each batch changes: what
// it shows must be what it shows when painted whole.
class TestTrafficView : public QObject {
    Q_OBJECT
private slots:
    void batchesShowAsTheWholeList()
    {
        RX_SKIP_UNDER_WINE("its fonts are not those of Windows");
        BenchOnLine rig;
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        QTableView* list = m->lstTraffic;
        QScrollBar* vertical = list->verticalScrollBar();
        QScrollBar* horizontal = list->horizontalScrollBar();
        Feed feed(m->capture());
        Reference plain(list);

        // Fewer lines than the list holds, then more: it overflows and follows the newest.
        feed.exchanges(3);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        feed.exchanges(20);
        QVERIFY(vertical->maximum() > 0);
        QCOMPARE(vertical->value(), vertical->maximum());
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        for (int batch = 0; batch < 4; ++batch) {
            feed.exchanges(3 + batch * 4);
            QCOMPARE(vertical->value(), vertical->maximum());
            QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        }

        // Scrolled up and to the right: new lines change the bar only.
        vertical->setValue(5);
        horizontal->setValue(horizontal->maximum());
        QVERIFY(horizontal->value() > 0);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        feed.exchanges(6);
        QCOMPARE(vertical->value(), 5);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());

        // Back at the newest line, still to the right, a row selected, some lines red.
        vertical->setValue(vertical->maximum());
        list->selectionModel()->select(list->model()->index(list->model()->rowCount() - 3, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        feed.exchanges(9);
        QCOMPARE(vertical->value(), vertical->maximum());
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());

        // A page down at a time, then lines while the view stands one line short of the end.
        horizontal->setValue(0);
        vertical->setValue(0);
        for (int i = 0; i < 3; ++i) {
            vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        }
        vertical->setValue(vertical->maximum() - 1);
        feed.exchanges(2);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());

        // A filter, emptied and filled again.
        click(m->cheErrors);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        click(m->cheErrors);
        feed.exchanges(4);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        click(m->cmdClear);
        feed.exchanges(2);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
        feed.exchanges(30);
        QVERIFY(listShownAsPaintedWhole(m) && plain.agrees());
    }

    void theRingLettingGoOfLines()
    {
        // Lines leave the ring at the top as new ones come at the bottom, in one batch.
        BenchOnLine rig;
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        Feed feed(m->capture());
        feed.exchanges(Capture::kLines / 2 - 10);
        QVERIFY(listShownAsPaintedWhole(m));
        quint64 first = m->capture().firstSeq();
        feed.exchanges(15);
        QVERIFY(m->capture().firstSeq() > first);
        QCOMPARE(m->model().rowCount(), int(m->capture().size()));
        QVERIFY(listShownAsPaintedWhole(m));
        // Scrolled up, the rows in view are other lines now.
        QScrollBar* vertical = m->lstTraffic->verticalScrollBar();
        vertical->setValue(5);
        QVERIFY(listShownAsPaintedWhole(m));
        first = m->capture().firstSeq();
        feed.exchanges(Capture::kLines / 200 + 10);
        QVERIFY(m->capture().firstSeq() > first);
        QCOMPARE(vertical->value(), 5);
        QVERIFY(listShownAsPaintedWhole(m));
    }

    void aCellDrawnAgainIsCopied()
    {
        BenchOnLine rig;
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        QTableView* list = m->lstTraffic;
        Feed feed(m->capture());
        feed.exchanges(8); // the seventh unanswered: red lines
        settle();
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        const QColor base = option.palette.color(QPalette::Base);
        // A cell painted at 'at' in an image of the list's background or another.
        auto painted = [&](TrafficDelegate& delegate, const QModelIndex& index, QPoint at, const QColor& ground) {
            const QSize cell(list->columnWidth(index.column()), list->rowHeight(index.row()));
            QImage image(cell + QSize(40, 20), QImage::Format_RGB32);
            image.fill(ground);
            option.rect = QRect(at, cell);
            QPainter p(&image);
            delegate.paint(&p, option, index);
            p.end();
            return image.copy(option.rect.adjusted(-3, -3, 3, 3));
        };
        int texts = 0;
        for (int row = 0; row < m->model().rowCount(); ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const QModelIndex index = m->model().index(row, column);
                if (index.data().toString().isEmpty())
                    continue;
                ++texts;
                TrafficDelegate delegate(m->model());
                const QImage first = painted(delegate, index, QPoint(3, 4), base);
                const QImage again = painted(delegate, index, QPoint(3, 4), base);
                const QImage elsewhere = painted(delegate, index, QPoint(21, 13), base);
                QVERIFY2(again == first, qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
                QVERIFY2(elsewhere == first, qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
                // Copied with the background it was drawn on: on another, the copy shows.
                TrafficDelegate other(m->model());
                const QImage drawn = painted(other, index, QPoint(3, 4), Qt::green);
                QVERIFY(painted(other, index, QPoint(3, 4), Qt::green) != drawn);
            }
        }
        QVERIFY(texts > 8 * 2 * 5);
    }

    void aBatchRepaintsItsRowsOnly()
    {
        BenchOnLine rig;
        frmMonitor* m = openMonitor(rig);
        QVERIFY(m);
        QTableView* list = m->lstTraffic;
        Feed feed(m->capture());
        feed.exchanges(40);
        settle();
        PaintedArea rows(list->viewport());
        PaintedArea vertical(list->verticalScrollBar());
        PaintedArea horizontal(list->horizontalScrollBar());

        // Following the newest line: the four new rows come in at the bottom.
        feed.exchanges(2);
        settle();
        QVERIFY(rows.area > 0);
        QVERIFY2(rows.area <= 5 * list->rowHeight(0) * qint64(list->viewport()->width()),
                 qPrintable(QString::number(rows.area)));
        QVERIFY2(vertical.area < areaOf(list->verticalScrollBar()) / 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(vertical.area).arg(areaOf(list->verticalScrollBar()))));
        QCOMPARE(horizontal.area, 0);

        // Scrolled away from it: nothing in view changes.
        list->verticalScrollBar()->setValue(3);
        settle();
        rows.area = vertical.area = horizontal.area = 0;
        feed.exchanges(2);
        settle();
        QCOMPARE(rows.area, 0);
        QCOMPARE(horizontal.area, 0);
        QVERIFY(vertical.area < areaOf(list->verticalScrollBar()) / 2);
    }
};

QTEST_MAIN(TestTrafficView)
#include "tst_trafficview.moc"
