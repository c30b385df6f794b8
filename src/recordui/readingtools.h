#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "record/record.h"

class QAction;
class QWidget;

namespace rx {
class Line;
class MessageBoxes;
} // namespace rx

namespace rx::record {

class Recorder;
class TrendWindow;

// The record and the trend of one test window, behind the two actions the window shows:
// "记录" (checkable: ticked while the window records) and "趋势" (opens the window's trend, or
// brings it to the front). Fed every view the window shows and every command outcome, it
// hands them to the record while it records and to the trend while it is open; both are off
// until the technician turns them on.
class ReadingTools : public QObject {
    Q_OBJECT
public:
    // 'heading' says what the window is and shows at the moment it is asked: the record's
    // heading (its start is filled in) and the trend's readings and title.
    ReadingTools(Line& line, MessageBoxes& messages, QWidget* window, std::function<Heading()> heading);
    ~ReadingTools() override;

    QAction* recordAction() const { return m_record; }
    QAction* trendAction() const { return m_trend; }

    void viewShown(const TickView& view, bool autoCheck);
    void commandShown(const ShownCommand& command);
    // The window has closed and polls no more: the record ends and the trend closes.
    void windowClosed();

    Recorder& recorder() const { return *m_recorder; }
    // The trend window while it is open.
    TrendWindow* trend() const { return m_trendWindow; }

private:
    void recordToggled(bool on);
    void openTrend();

    Line& m_line;
    MessageBoxes& m_messages;
    QWidget* m_window;
    std::function<Heading()> m_heading;
    QAction* m_record;
    QAction* m_trend;
    Recorder* m_recorder;
    QPointer<TrendWindow> m_trendWindow;
};

} // namespace rx::record
