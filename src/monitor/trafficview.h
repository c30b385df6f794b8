#pragma once
#include <QScrollBar>
#include <QTableView>

namespace rx::monitor {

// A scroll bar that repaints only what a change of its range, page or value moves: the span
// from where the slider was to where it is now, and the arrows when the slider moves or comes
// to an end or leaves it (a style may draw an arrow disabled there). All else that a style
// draws of a scroll bar, the groove and the pages beside the slider, looks the same wherever
// the slider stands. A whole repaint of a bar as tall as the list has the raster engine hand
// each line and fill of it to its worker threads and wait for them.
class TrafficScrollBar : public QScrollBar {
public:
    explicit TrafficScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Look {
        QRect slider;
        QSize size;
        bool atStart = false;
        bool atEnd = false;
    };
    Look look() const;

    Look m_asked; // what the last repaint asked for; a null slider: repaint it all
};

// The monitor's list: a table view that takes rows appended at its end without laying itself
// out again. Laying out the scroll area's children raises both scroll bars over the list again
// and so repaints them and all beneath them; a whole layout of the view does that and repaints
// every row in view besides. Lines coming in only lengthen the vertical range and add rows
// below the last. So while the rows have one height, the view overflows and nothing but the
// number of rows changed since the last whole layout, the view sets the vertical range and
// repaints the new rows only; and a changed range lays the scroll area out only when a bar
// comes or goes, which is all that laying it out then could change. Anything else (rows
// removed, a reset, a new size, font or style) lays the view out as ever.
class TrafficView : public QTableView {
public:
    explicit TrafficView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void reset() override;

protected:
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void changeEvent(QEvent* e) override;

private:
    // What a whole layout depends on but for the number of rows.
    struct Frame {
        QRect viewport;
        QSize maximum;
        int columns = 0;
        int width = 0; // of the columns
        int headerHeight = 0;
        bool headerShown = false;
        bool rowHeaderShown = false;
        int rowHeight = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        ScrollMode rowScroll = ScrollPerItem;
        bool operator==(const Frame&) const = default;
    };
    Frame frame() const;
    // The rows have one height and more of them than the viewport holds.
    bool overflows() const;
    // The last whole layout stands but for the number of rows.
    bool rowsOnly() const;
    // The vertical range for the rows there are now, as a whole layout sets it.
    void layRows();
    // After a change of a bar's range: lays the scroll area out when a bar is to come or go.
    void showOrHideBars();
    bool barWanted(const QScrollBar* bar, Qt::ScrollBarPolicy policy) const;

    Frame m_laid;
    bool m_laidOverflowed = false;
    bool m_wholeLayout = false; // in the base layout: its geometries too are whole
    int m_appendedFrom = -1;    // the first row appended since the last layout; -1: none
    bool m_otherChange = true;  // the rows changed otherwise since the last layout
};

} // namespace rx::monitor
