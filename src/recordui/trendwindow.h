#pragma once
#include <QDateTime>
#include <QWidget>
#include <vector>

#include "record/series.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace rx {
class Line;
class MessageBoxes;
} // namespace rx

namespace rx::record {

class TrendPlot;

// The trend of a test window's readings: the readings to plot, the span (the last 1, 5, 30
// or 60 minutes), pause and resume, the time and value under the cursor, and the plot saved as
// a PNG picture. It is fed the views the window shows; while paused it goes on keeping them
// and shows them when resumed.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // 'stem' begins the picture's file name ("W247_001").
    TrendWindow(Line& line, MessageBoxes& messages, const QString& title, const QString& stem, Readings readings,
                QWidget* parent = nullptr);

    // A view the window showed, and whether its automatic check was on.
    void add(const QDateTime& at, const TickView& view, bool autoCheck);

    const TrendSeries& series() const { return m_series; }
    bool paused() const { return m_paused; }
    std::vector<bool> picked() const;

    // Controls.
    QListWidget* lstReadings = nullptr; // the readings, ticked to plot
    QComboBox* cboSpan = nullptr;       // "1 分钟" … "60 分钟"
    QPushButton* cmdPause = nullptr;    // "暂停" / "继续"
    QPushButton* cmdSave = nullptr;     // "保存图片"
    QLabel* labCursor = nullptr;        // the read-out under the cursor
    TrendPlot* plot = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void spanChosen();
    void pauseOrResume();
    void save();
    void redraw();
    void fitColumns();

    Line& m_line;
    MessageBoxes& m_messages;
    QString m_stem;
    TrendSeries m_series;
    bool m_paused = false;
    bool m_autoCheck = false;
};

// The caption of the span entry of m minutes ("5 分钟").
QString spanText(int minutes);

} // namespace rx::record
