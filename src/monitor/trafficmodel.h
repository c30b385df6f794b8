#pragma once
#include <QAbstractTableModel>
#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <deque>

#include "monitor/capture.h"
#include "monitor/traffic.h"

namespace rx::monitor {

// The list of the monitor over the capture's ring: the lines the filter lets through, taken
// in as the capture publishes them (rows appended in blocks, never a reset for new lines).
// Paused, it takes in nothing new until resumed, and then all that came meanwhile; lines that
// leave the ring leave the list at once, paused or not.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TrafficModel(Capture& capture, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setFilter(const Filter& filter);
    const Filter& filter() const { return m_filter; }
    void setPaused(bool on);
    bool paused() const { return m_paused; }

    const TrafficLine& lineAt(int row) const { return m_capture.line(m_rows[std::size_t(row)]); }
    const TimeBase& time() const { return m_capture.time(); }
    const QFont& fixedFont() const { return m_fixed; }

private:
    void takeUpTo(quint64 end);
    void drop(quint64 before);
    void rebuild();

    Capture& m_capture;
    Filter m_filter;
    bool m_paused = false;
    quint64 m_seen;             // the lines before it have been looked at for the list
    std::deque<quint64> m_rows; // the line of each row
    QFont m_fixed;
};

// Paints the list's cells with each text laid out once: the list repaints what it shows as it
// follows the newest line, and most cells say what the cells above them say (who, N, T, the
// outcome). Laying them out again each time would cost more than all the rest of the monitor.
class TrafficDelegate : public QStyledItemDelegate {
public:
    explicit TrafficDelegate(const TrafficModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TrafficModel& m_model;
    mutable QCache<QString, QStaticText> m_cells; // by column, width and text
};

} // namespace rx::monitor
