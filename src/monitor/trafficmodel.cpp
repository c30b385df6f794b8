#include "monitor/trafficmodel.h"

#include <QBrush>
#include <QFontDatabase>

namespace rx::monitor {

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
    case Qt::DisplayRole:
        return cellText(l, index.column(), m_capture.time());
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
        switch (index.column()) {
        case ColTime: case ColCount: case ColThreshold: case ColLimit: case ColReply:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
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

void TrafficModel::setPaused(bool on)
{
    m_paused = on;
    if (!on)
        takeUpTo(m_capture.publishedEnd());
}

} // namespace rx::monitor
