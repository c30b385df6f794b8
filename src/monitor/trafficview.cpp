/*
 * Keeps a growing table cheap to redraw by comparing its present state with the one recorded at
 * the last whole layout. Row signals and overrides only take notes, in m_appendedFrom and
 * m_otherChange; the next doItemsLayout() reads and clears them, then either extends the vertical
 * range through layRows() or runs the base layout and records a new m_laid. The scroll bars work
 * alike on a smaller scale: sliderChange() sets the current Look against m_asked and asks for a
 * repaint of the difference.
 */
#include "monitor/trafficview.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace rx::monitor {

TrafficScrollBar::TrafficScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

// The style gives the slider's rectangle, so looks are compared in drawn pixels: a range growing
// from 10000 to 10001 may well leave the slider where it was, and then nothing is repainted. With
// minimum equal to maximum, both end flags are true.
TrafficScrollBar::Look TrafficScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this), size(),
            value() == minimum(), value() == maximum()};
}

void TrafficScrollBar::sliderChange(SliderChange change)
{
    const Look now = look();
    // Without an earlier look of the same size there is no span to work out, so the base class
    // repaints the whole bar.
    if (change == SliderOrientationChange || m_asked.slider.isNull() || now.size != m_asked.size) {
        QScrollBar::sliderChange(change);
        m_asked = now;
        return;
    }
    if (now.slider != m_asked.slider) {
        // Across the bar: a page the slider jumped over lies on its other side now. A style
        // may draw the slider's edge or shadow a little outside its rectangle.
        constexpr int kEdge = 4;
        // A slider going from 100..139 to 160..199 gives the span 100..199; with the edge added,
        // 108 pixels from 96 on are repainted.
        const QRect span = now.slider | m_asked.slider;
        update(orientation() == Qt::Vertical ? QRect(0, span.top() - kEdge, width(), span.height() + 2 * kEdge)
                                             : QRect(span.left() - kEdge, 0, span.width() + 2 * kEdge, height()));
    }
    if (now.atStart != m_asked.atStart || now.atEnd != m_asked.atEnd || now.slider != m_asked.slider) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine})
            update(style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, this));
    }
    m_asked = now;
}

void TrafficScrollBar::changeEvent(QEvent* e)
{
    // Another style or font may draw the slider elsewhere: the next change repaints it all.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange)
        m_asked = {};
    QScrollBar::changeEvent(e);
}

void TrafficScrollBar::resizeEvent(QResizeEvent* e)
{
    // A new size repaints it all.
    QScrollBar::resizeEvent(e);
    // Taken after the base handler, so that the next sliderChange() finds equal sizes and can
    // repaint in part again.
    m_asked = look();
}

TrafficView::TrafficView(QWidget* parent) : QTableView(parent)
{
    // The bars are replaced before the loop below, which has to rewire the new ones.
    setVerticalScrollBar(new TrafficScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TrafficScrollBar(Qt::Horizontal, this));
    // The scroll area lays its children out again on every change of a range; where its
    // handler cannot be found by name, it stays.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        // Queued, so that showOrHideBars() runs from the event loop, once the code that changed
        // the range has returned, and judges the range as it stands by then.
        if (QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars())))
            connect(bar, &QScrollBar::rangeChanged, this, &TrafficView::showOrHideBars, Qt::QueuedConnection);
    }
}

bool TrafficView::barWanted(const QScrollBar* bar, Qt::ScrollBarPolicy policy) const
{
    return policy == Qt::ScrollBarAlwaysOn
           || (policy == Qt::ScrollBarAsNeeded && bar->minimum() < bar->maximum() && !bar->sizeHint().isEmpty());
}

void TrafficView::showOrHideBars()
{
    // A style whose bars come and go by themselves keeps the scroll area's own way.
    const bool transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    const QScrollBar* vertical = verticalScrollBar();
    const QScrollBar* horizontal = horizontalScrollBar();
    // Wanted and hidden, or unwanted and shown: the two flags are equal just when the bar has to
    // change. Setting the margins to the values they already have is done for its side effect, a
    // new layout of the scroll area's children.
    if (transient || barWanted(vertical, verticalScrollBarPolicy()) == vertical->parentWidget()->isHidden()
        || barWanted(horizontal, horizontalScrollBarPolicy()) == horizontal->parentWidget()->isHidden())
        setViewportMargins(viewportMargins());
}

void TrafficView::setModel(QAbstractItemModel* model)
{
    // Set before the base call, so that a layout run within it cannot take the short path.
    m_otherChange = true;
    QTableView::setModel(model);
    if (model) {
        // A new order or a move leaves the counts as they were, so frame() cannot show it; this
        // note is what sends the next layout down the whole path.
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { m_otherChange = true; });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { m_otherChange = true; });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] { m_otherChange = true; });
        connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { m_otherChange = true; });
        connect(model, &QAbstractItemModel::columnsMoved, this, [this] { m_otherChange = true; });
    }
}

TrafficView::Frame TrafficView::frame() const
{
    const QHeaderView* columns = horizontalHeader();
    const QHeaderView* rows = verticalHeader();
    return {viewport()->geometry(), maximumViewportSize(), columns->count(),  columns->length(),
            columns->height(),      !columns->isHidden(),  !rows->isHidden(), rows->defaultSectionSize(),
            layoutDirection(),      verticalScrollMode()};
}

bool TrafficView::overflows() const
{
    // One height is proved by the sum: 1000 rows of 20 are 20000 long, and a single row of 30
    // makes it 20010. An empty table has length 0 and does not overflow.
    const QHeaderView* rows = verticalHeader();
    return rows->hiddenSectionCount() == 0 && rows->length() == rows->count() * rows->defaultSectionSize()
           && rows->length() > maximumViewportSize().height();
}

bool TrafficView::rowsOnly() const
{
    // m_wholeLayout shuts the short path while the base layout runs, as m_laid is out of date
    // until it ends. The view must have overflowed before as well as now, since the step into
    // overflow can bring in the vertical bar.
    return !m_wholeLayout && m_laidOverflowed && verticalScrollMode() == ScrollPerItem && overflows()
           && frame() == m_laid;
}

void TrafficView::layRows()
{
    const QHeaderView* rows = verticalHeader();
    // The rows that fit in full, counted from the last one up.
    const int inView = std::clamp(viewport()->height() / rows->defaultSectionSize(), 1, rows->count());
    QScrollBar* bar = verticalScrollBar();
    // In whole rows, not pixels: 1000 rows of 20 in a viewport 410 high show 20 in full, so the
    // range is 0 to 980. Callers ask rowsOnly() first, because the division needs a row height and
    // the clamp at least one row.
    bar->setRange(0, rows->count() - inView);
    bar->setPageStep(inView);
    bar->setSingleStep(1);
    // Goes past QTableView on purpose: its version is the whole pass that this path saves.
    QAbstractItemView::updateGeometries();
}

void TrafficView::updateGeometries()
{
    if (rowsOnly()) {
        layRows();
        return;
    }
    QTableView::updateGeometries();
    // Recorded after the base call, which may itself change the viewport that frame() reads.
    m_laid = frame();
    m_laidOverflowed = overflows();
}

void TrafficView::doItemsLayout()
{
    // Without any appended row noted, the call came for some other reason and gets the whole
    // layout.
    const bool appendedOnly = !m_otherChange && m_appendedFrom >= 0;
    const int from = m_appendedFrom;
    // Both notes are cleared before any layout work, so a change noted while it runs is kept for
    // the next one.
    m_otherChange = false;
    m_appendedFrom = -1;
    if (appendedOnly && rowsOnly()) {
        layRows();
        // Below the rows that were there before, the viewport was empty.
        const int top = std::max(0, rowViewportPosition(from));
        // With a viewport 400 high and the first new row at 360, the lowest 40 pixels are
        // repainted; new rows wholly below the bottom edge need no repaint.
        if (top < viewport()->height())
            viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
        return;
    }
    m_wholeLayout = true;
    QTableView::doItemsLayout();
    m_wholeLayout = false;
    m_laid = frame();
    m_laidOverflowed = overflows();
}

void TrafficView::reset()
{
    m_otherChange = true;
    QTableView::reset();
}

void TrafficView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // An append is a top-level insertion that ends at the model's last row: rows 100 to 104 when
    // the model now counts 105. Further appends before the next layout keep the lowest start, so
    // one repaint covers them all.
    if (parent.isValid() || end != model()->rowCount() - 1)
        m_otherChange = true;
    else if (m_appendedFrom < 0 || start < m_appendedFrom)
        m_appendedFrom = start;
}

void TrafficView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    m_otherChange = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TrafficView::changeEvent(QEvent* e)
{
    // These can change how rows look while frame() stays equal, as a new palette does.
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange: m_otherChange = true; break;
    default: break;
    }
    QTableView::changeEvent(e);
}

} // namespace rx::monitor
