#include "monitor/trafficmodel.h"

#include <QBrush>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace rx::monitor {
namespace {

// The numbers stand right-aligned.
bool rightAligned(int column)
{
    return column == ColTime || column == ColCount || column == ColThreshold || column == ColLimit
           || column == ColReply;
}

} // namespace

TrafficModel::TrafficModel(Capture& capture, QObject* parent)
    : QAbstractTableModel(parent), m_capture(capture), m_seen(capture.firstSeq()),
      m_fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    // The start of the published range is ignored: m_seen already says where to go on, also after
    // a pause.
    connect(&m_capture, &Capture::published, this, [this](quint64, quint64 to) {
        if (!m_paused)
            takeUpTo(to);
    });
    connect(&m_capture, &Capture::dropped, this, &TrafficModel::drop);
    connect(&m_capture, &Capture::cleared, this, [this] {
        beginResetModel();
        m_rows.clear();
        m_seen = m_capture.firstSeq();
        endResetModel();
    });
    takeUpTo(m_capture.publishedEnd());
}

int TrafficModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TrafficModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TrafficLine& l = lineAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return cellText(l, index.column(), m_capture.time());
    case Qt::ToolTipRole:
        if (index.column() == ColTime)
            return m_capture.time().wall(l.ns).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (index.column() == ColVerdict || index.column() == ColWho)
            return cellText(l, index.column(), m_capture.time());
        return {};
    case Qt::ForegroundRole:
        if (l.error && l.direction != Direction::Sent)
            return QBrush(Qt::red);
        return {};
    case Qt::FontRole:
        if (index.column() == ColBytes)
            return m_fixed;
        return {};
    case Qt::TextAlignmentRole:
        return int((rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return columnTitles().at(section);
    return {};
}

void TrafficModel::takeUpTo(quint64 end)
{
    std::vector<quint64> taken;
    // Lines may have left the ring since m_seen was set, so the walk starts no earlier than
    // firstSeq().
    for (quint64 s = std::max(m_seen, m_capture.firstSeq()); s < end; ++s)
        if (m_filter.passes(m_capture.line(s)))
            taken.push_back(s);
    // Moves on even when the filter passed nothing, or those lines would be examined again with
    // the next block.
    m_seen = std::max(m_seen, end);
    if (taken.empty())
        return;
    const int first = int(m_rows.size());
    // The last row is inclusive: with 10 rows and 2 taken, 10 to 11 are announced. An empty block
    // has no such range, hence the return above.
    beginInsertRows({}, first, first + int(taken.size()) - 1);
    m_rows.insert(m_rows.end(), taken.begin(), taken.end());
    endInsertRows();
}

void TrafficModel::drop(quint64 before)
{
    m_seen = std::max(m_seen, before);
    // m_rows ascends, so the search finds the first row to keep: with 'before' at 100, rows for
    // 97, 99 and 103 lose the first two.
    const auto gone = std::lower_bound(m_rows.begin(), m_rows.end(), before);
    const int n = int(gone - m_rows.begin());
    if (n == 0)
        return;
    beginRemoveRows({}, 0, n - 1);
    m_rows.erase(m_rows.begin(), gone);
    endRemoveRows();
}

// Stops at m_seen and not at the published end: a paused list must not show newer lines because
// its filter changed.
void TrafficModel::rebuild()
{
    // The lines already looked at are looked at again through the new filter.
    const quint64 end = m_seen;
    beginResetModel();
    m_rows.clear();
    for (quint64 s = m_capture.firstSeq(); s < end; ++s)
        if (m_filter.passes(m_capture.line(s)))
            m_rows.push_back(s);
    endResetModel();
}

void TrafficModel::setFilter(const Filter& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

TrafficDelegate::TrafficDelegate(const TrafficModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_cells(2000)
{
}

void TrafficDelegate::drawOnce(Cell& cell, QPointF at, QRgb background, const QPainter& like) const
{
    // Two pixels around the text's box for glyphs that reach past it; the image stands on whole
    // pixels and the text in it where it stands in the cell, to the fraction of a pixel, so
    // that its glyphs come out as drawn in the cell itself.
    constexpr int kMargin = 2;
    // For 'at' (3, 2.5) the image starts at (1, 0) and the text stands in it at (2, 2.5).
    const QPoint whole(int(std::floor(at.x())) - kMargin, int(std::floor(at.y())) - kMargin);
    const QPointF inImage = at - QPointF(whole);
    const QSizeF size = cell.text.size();
    // The caller must have checked that 'like' paints on a QImage; the cast relies on it.
    const auto* device = static_cast<const QImage*>(like.paintEngine()->paintDevice());
    QImage image(int(std::ceil(inImage.x() + size.width())) + kMargin,
                 int(std::ceil(inImage.y() + size.height())) + kMargin, device->format());
    // Without the device's resolution a font sized in points could come out in another size.
    image.setDotsPerMeterX(device->dotsPerMeterX());
    image.setDotsPerMeterY(device->dotsPerMeterY());
    image.fill(background);
    QPainter p(&image);
    p.setFont(like.font());
    p.setPen(like.pen());
    p.drawStaticText(inImage, cell.text);
    p.end();
    cell.drawn = std::move(image);
    cell.drawnOn = background;
    cell.at = whole;
}

void TrafficDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    constexpr int kPad = 3;
    const TrafficLine& l = m_model.lineAt(index.row());
    const int column = index.column();
    const QFont& font = column == ColBytes ? m_model.fixedFont() : option.font;
    const int width = std::max(0, option.rect.width() - 2 * kPad);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (!selected && l.error && l.direction != Direction::Sent)
        colour = Qt::red;
    Key key{column, width, option.rect.height(), colour.rgba(), cellText(l, column, m_model.time())};
    if (key.text.isEmpty())
        return;
    Cell* cell = m_cells.object(key);
    if (!cell) {
        cell = new Cell;
        cell->text.setText(key.text);
        cell->text.setTextFormat(Qt::PlainText);
        cell->text.prepare(QTransform(), font);
        if (cell->text.size().width() > width) { // laid out again only when it does not fit
            cell->text.setText(QFontMetrics(font).elidedText(key.text, Qt::ElideRight, width));
            cell->text.prepare(QTransform(), font);
        }
        m_cells.insert(key, cell);
    }
    // A number 30 wide in a cell 80 wide starts at 80 - 1 - 3 - 30 = 46.
    const QSizeF size = cell->text.size();
    // Relative to the cell: the same for every cell of this key.
    const QPointF at(rightAligned(column) ? option.rect.width() - 1 - kPad - size.width() : kPad,
                     (option.rect.height() - size.height()) / 2);
    if (painter->font() != font)
        painter->setFont(font);
    if (painter->pen().color() != colour)
        painter->setPen(colour);

    // The plain background the view has painted beneath, on an image of one of the usual
    // formats, with nothing but a move from the cell to the device.
    const QBrush& base = option.palette.brush(QPalette::Base);
    const QPaintDevice* device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    // An image holds the text on one opaque colour at whole device pixels, so selection, hover,
    // scaling, a fractional offset or translucency would make it differ from direct drawing. The
    // device type checked here is also what allows the cast to QImage below.
    const bool plain = !selected && !(option.state & QStyle::State_MouseOver)
                       && !(option.features & QStyleOptionViewItem::Alternate) && base.style() == Qt::SolidPattern
                       && base.color().alpha() == 255 && device && device->devType() == QInternal::Image
                       && device->devicePixelRatio() == 1 && painter->transform().type() <= QTransform::TxTranslate
                       && painter->transform().dx() == std::floor(painter->transform().dx())
                       && painter->transform().dy() == std::floor(painter->transform().dy())
                       && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() == 1;
    const QImage::Format format = plain ? static_cast<const QImage*>(device)->format() : QImage::Format_Invalid;
    // 'uses' counts only draws that could use an image, as && stops before it otherwise. The first
    // such draw goes on to drawStaticText(), the second makes the image, and later ones copy it
    // while it still fits.
    if ((format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) && ++cell->uses >= 2) {
        const QRgb background = base.color().rgba();
        if (cell->drawn.isNull() || cell->drawnOn != background || cell->drawn.format() != format) {
            // Taken out first, since inserting over an existing key deletes the old object, here
            // the same one. Going in again sets the new cost: an image of 100 by 20 pixels at 4
            // bytes each is 8000 bytes, 7 whole kilobytes, so 8.
            cell = m_cells.take(key);
            drawOnce(*cell, at, background, *painter);
            const qsizetype kilobytes = cell->drawn.sizeInBytes() / 1024;
            m_cells.insert(key, cell, 1 + kilobytes);
        }
        painter->drawImage(option.rect.topLeft() + cell->at, cell->drawn);
        return;
    }
    painter->drawStaticText(option.rect.topLeft() + at, cell->text);
}

void TrafficModel::setPaused(bool on)
{
    // Pausing needs only the flag, which the handler of published() checks; resuming appends what
    // was published since m_seen in one block.
    m_paused = on;
    if (!on)
        takeUpTo(m_capture.publishedEnd());
}

} // namespace rx::monitor
