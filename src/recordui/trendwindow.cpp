/*
 * Builds the trend window of a test window and keeps its plot in step with a series of readings.
 * add() stores complete views in m_series even when nothing is painted, so a hidden or paused
 * window loses no data. Painting is a separate step that takes the whole series, the ticked
 * readings and the last automatic-check flag. When the column count or the span changes, the
 * series is told first, then the plot is reset, then drawn again.
 */
#include "recordui/trendwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "link/line.h"
#include "platform/platform.h"
#include "recordui/savefile.h"
#include "recordui/trendplot.h"

namespace rx::record {
namespace {

const QString kPause = QStringLiteral("暂停");
const QString kResume = QStringLiteral("继续");
constexpr int kDefaultSpanIndex = 1; // 5 minutes

QIcon swatch(const QColor& colour)
{
    QPixmap p(12, 12);
    p.fill(colour);
    return QIcon(p);
}

} // namespace

QString spanText(int minutes) { return QStringLiteral("%1 分钟").arg(minutes); }

// The readings are moved into m_series here, so the body must take them from m_series.readings(),
// not from the parameter. The starting span is 5 * 60 = 300 seconds and has to match the entry
// chosen in cboSpan below.
TrendWindow::TrendWindow(Line& line, MessageBoxes& messages, const QString& title, const QString& stem,
                         Readings readings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_line(line), m_messages(messages), m_stem(stem),
      m_series(std::move(readings), spanMinutes()[kDefaultSpanIndex] * 60)
{
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(title);
    // Closing deletes the window, so code that may run later has to hold it weakly, as save()
    // does.
    setAttribute(Qt::WA_DeleteOnClose);

    lstReadings = new QListWidget(this);
    lstReadings->setObjectName(QStringLiteral("lstReadings"));
    // It opens on a measured quantity (the first voltage), not on an energy counter.
    const std::size_t first = firstMeasured(m_series.readings());
    // The index k ties a reading to its row, its colour and its place in picked(), so the list
    // must keep the order of the series.
    for (std::size_t k = 0; k < m_series.readings().size(); ++k) {
        auto* item = new QListWidgetItem(swatch(readingColour(k)), m_series.readings()[k].name, lstReadings);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(k == first ? Qt::Checked : Qt::Unchecked);
    }
    lstReadings->setMaximumWidth(lstReadings->sizeHintForColumn(0) + 40);
    if (lstReadings->count() > 0)
        lstReadings->setCurrentRow(int(first));
    // Connected after the rows are ticked, so that filling the list does not call redraw() for
    // every row.
    connect(lstReadings, &QListWidget::itemChanged, this, &TrendWindow::redraw);

    cboSpan = new QComboBox(this);
    cboSpan->setObjectName(QStringLiteral("cboSpan"));
    for (int m : spanMinutes())
        cboSpan->addItem(spanText(m));
    cboSpan->setCurrentIndex(kDefaultSpanIndex);
    // Connected last: the first addItem() and the default choice both change the index, and
    // spanChosen() uses plot, which is still null here.
    connect(cboSpan, &QComboBox::currentIndexChanged, this, &TrendWindow::spanChosen);
    cmdPause = new QPushButton(kPause, this);
    cmdPause->setObjectName(QStringLiteral("cmdPause"));
    connect(cmdPause, &QPushButton::clicked, this, &TrendWindow::pauseOrResume);
    cmdSave = new QPushButton(QStringLiteral("保存图片"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    connect(cmdSave, &QPushButton::clicked, this, &TrendWindow::save);
    labCursor = new QLabel(this);
    labCursor->setObjectName(QStringLiteral("labCursor"));
    labCursor->setMinimumWidth(300);

    plot = new TrendPlot(m_series.readings(), this);
    connect(plot, &TrendPlot::cursorAt, labCursor, &QLabel::setText);

    auto* bar = new QHBoxLayout;
    auto* spanLabel = new QLabel(QStringLiteral("时间跨度："), this);
    spanLabel->setBuddy(cboSpan);
    bar->addWidget(spanLabel);
    bar->addWidget(cboSpan);
    bar->addWidget(cmdPause);
    bar->addWidget(cmdSave);
    bar->addWidget(labCursor, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(lstReadings);
    body->addWidget(plot, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(body, 1);
    resize(960, 560);
}

// One flag for each row, in the order of the series' readings.
std::vector<bool> TrendWindow::picked() const
{
    std::vector<bool> picks;
    for (int k = 0; k < lstReadings->count(); ++k)
        picks.push_back(lstReadings->item(k)->checkState() == Qt::Checked);
    return picks;
}

void TrendWindow::add(const QDateTime& at, const TickView& view, bool autoCheck)
{
    // An incomplete view is dropped whole: it leaves the check flag of the last complete one in
    // place too.
    if (!view.complete)
        return;
    m_autoCheck = autoCheck;
    // The series counts in seconds with the milliseconds as a fraction, so 1500 ms becomes 1.5.
    m_series.add(at.toMSecsSinceEpoch() / 1000.0, view);
    if (!m_paused && isVisible())
        plot->draw(m_series, picked(), m_autoCheck);
}

void TrendWindow::redraw()
{
    if (!m_paused && isVisible())
        plot->draw(m_series, picked(), m_autoCheck, true);
}

// Gives the series as many columns as the plot now has. An unchanged count returns early and
// spares the reset.
void TrendWindow::fitColumns()
{
    const int columns = plot->columns();
    if (columns == m_series.columns())
        return;
    m_series.setColumns(columns);
    plot->reset();
}

void TrendWindow::spanChosen()
{
    // The combo box gives -1 when nothing is chosen, which is taken as the first span. Index 2, 30
    // minutes, becomes 1800 seconds.
    m_series.setSpan(spanMinutes()[std::size_t(std::max(0, cboSpan->currentIndex()))] * 60);
    plot->reset();
    if (isVisible())
        plot->draw(m_series, picked(), m_autoCheck);
}

void TrendWindow::pauseOrResume()
{
    // What has come is on the plot before it stands still.
    plot->flush();
    // Flipped before redraw(), which tests it: on pausing redraw() does nothing, on resuming it
    // paints what the series gathered meanwhile.
    m_paused = !m_paused;
    cmdPause->setText(m_paused ? kResume : kPause);
    redraw();
}

void TrendWindow::save()
{
    const QString name = QStringLiteral("%1_趋势_%2.png")
                             .arg(m_stem, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The path may come back after the window has been closed and deleted; the QPointer is null by
    // then and the callback returns.
    QPointer<TrendWindow> self(this);
    askSaveFile(
        m_line, m_messages, {this, QStringLiteral("保存趋势图"), name, {QStringLiteral("PNG 图片 (*.png)")}},
        [self](const QString& path) {
            if (!self)
                return;
            self->plot->flush(); // the picture holds every reading that has come
            if (self->plot->plot()->savePng(path))
                return;
            self->m_line.afterJob(self, [self, path] {
                self->m_messages.warn(QStringLiteral("趋势"), QStringLiteral("无法保存图片 %1").arg(path));
            });
        },
        [] {});
}

void TrendWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The plot's own layout follows in the same pass; its width is known once that has run.
    QTimer::singleShot(0, this, [this] {
        // The columns are fitted first because the drawing that follows uses the series as divided
        // into them.
        fitColumns();
        redraw();
    });
}

void TrendWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // add() paints nothing while the window is hidden, so the plot may lag behind the series. It
    // starts afresh and is drawn from the series once the layout has run.
    plot->reset();
    QTimer::singleShot(0, this, [this] {
        fitColumns();
        redraw();
    });
}

} // namespace rx::record
