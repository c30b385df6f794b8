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

// Paints the list's cells with each text laid out once, and drawn once: the list repaints what
// it shows as it follows the newest line, and most cells say what cells above them say (who,
// N, T, the outcome, the verdict, a poll's request). A text drawn a second time on the list's
// plain background is copied from an image of its first drawing there, not drawn glyph by
// glyph again; selected, hovered or otherwise painted cells are drawn as ever.
class TrafficDelegate : public QStyledItemDelegate {
public:
    explicit TrafficDelegate(const TrafficModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A cell's text for one column, cell size and colour.
    struct Key {
        int column = 0;
        int width = 0;
        int height = 0;
        QRgb colour = 0;
        QString text;
        bool operator==(const Key&) const = default;
    };

private:
    struct Cell {
        QStaticText text;
        int uses = 0;
        QImage drawn; // the text on the background 'drawnOn', once it has been drawn twice
        QRgb drawnOn = 0;
        QPoint at; // where the image stands against the cell's top left corner
    };
    // Draws the cell's text into its image on 'background', as 'like' would draw it at 'at'
    // in the cell.
    void drawOnce(Cell& cell, QPointF at, QRgb background, const QPainter& like) const;

    const TrafficModel& m_model;
    // Each cell costs one, and one more for each kilobyte of its image: some 2000 texts (a few
    // screens of the list; the texts seen again and again, the frames, callers and limits,
    // stay), or a megabyte or two of images of the texts drawn most. Most texts (the times,
    // the readings) are drawn on one line only: a larger cache fills with them, and the
    // memory it takes grows for minutes.
    mutable QCache<Key, Cell> m_cells;
};

inline size_t qHash(const TrafficDelegate::Key& k, size_t salt = 0)
{
    return qHashMulti(salt, k.column, k.width, k.height, k.colour, k.text);
}

} // namespace rx::monitor
