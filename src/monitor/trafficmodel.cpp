#include "monitor/trafficmodel.h"

#include <QBrush>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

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
    for (quint64 s = std::max(m_seen, m_capture.firstSeq()); s < end; ++s)
        if (m_filter.passes(m_capture.line(s)))
            taken.push_back(s);
    m_seen = std::max(m_seen, end);
    if (taken.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(taken.size()) - 1);
    m_rows.insert(m_rows.end(), taken.begin(), taken.end());
    endInsertRows();
}

void TrafficModel::drop(quint64 before)
{
    m_seen = std::max(m_seen, before);
    const auto gone = std::lower_bound(m_rows.begin(), m_rows.end(), before);
    const int n = int(gone - m_rows.begin());
    if (n == 0)
        return;
    beginRemoveRows({}, 0, n - 1);
    m_rows.erase(m_rows.begin(), gone);
    endRemoveRows();
}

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
    : QStyledItemDelegate(parent), m_model(model), m_cells(4000)
{
}

void TrafficDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    constexpr int kPad = 3;
    const TrafficLine& l = m_model.lineAt(index.row());
    const int column = index.column();
    const QFont& font = column == ColBytes ? m_model.fixedFont() : option.font;
    const int width = std::max(0, option.rect.width() - 2 * kPad);
    const QString text = cellText(l, column, m_model.time());
    const QString key = QStringLiteral("%1 %2 ").arg(column).arg(width) + text;
    QStaticText* cell = m_cells.object(key);
    if (!cell) {
        cell = new QStaticText(text);
        cell->setTextFormat(Qt::PlainText);
        cell->prepare(QTransform(), font);
        if (cell->size().width() > width) { // laid out again only when it does not fit
            cell->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
            cell->prepare(QTransform(), font);
        }
        m_cells.insert(key, cell);
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (!selected && l.error && l.direction != Direction::Sent)
        colour = Qt::red;
    const QSizeF size = cell->size();
    const qreal x = rightAligned(column) ? option.rect.right() - kPad - size.width() : option.rect.left() + kPad;
    const qreal y = option.rect.top() + (option.rect.height() - size.height()) / 2;
    if (painter->font() != font)
        painter->setFont(font);
    if (painter->pen().color() != colour)
        painter->setPen(colour);
    painter->drawStaticText(QPointF(x, y), *cell);
}

void TrafficModel::setPaused(bool on)
{
    m_paused = on;
    if (!on)
        takeUpTo(m_capture.publishedEnd());
}

} // namespace rx::monitor
