#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "record/record.h"

class QWidget;

namespace rx {
class Line;
class MessageBoxes;
} // namespace rx

namespace rx::record {

class Recorder;
class TrendWindow;

// The record and the trend of one test window, as its "记录" box and "趋势" button run them.
// Fed every view the window shows and every command outcome, it hands them to the record while
// it records and to the trend while it is open; both are off until the technician turns them
// on, and both end when the window closes.
class ReadingTools : public QObject {
    Q_OBJECT
public:
    // 'heading' says what the window is and shows at the moment it is asked: the record's
    // heading (its start is filled in) and the trend's readings and title.
    // 'made' (may be empty) is told of the trend window as it is made.
    ReadingTools(Line& line, MessageBoxes& messages, QWidget* window, std::function<Heading()> heading,
                 std::function<void(TrendWindow&)> made = {});
    ~ReadingTools() override;

    // "记录" ticked or unticked: a record starts once a file is chosen (recordingChanged(true)),
    // or ends.
    void setRecording(bool on);
    bool recording() const;
    // "趋势": the window's trend, opened or brought to the front.
    void openTrend();

    void viewShown(const TickView& view);
    void commandShown(const ShownCommand& command);
    // The window has closed and polls no more.
    void windowClosed();

    Recorder& recorder() const { return *m_recorder; }
    // The trend window while it is open.
    TrendWindow* trend() const { return m_trendWindow; }

signals:
    // Whether the window records, whenever that changes: the box follows it.
    void recordingChanged(bool on);

private:
    Line& m_line;
    MessageBoxes& m_messages;
    QWidget* m_window;
    std::function<Heading()> m_heading;
    std::function<void(TrendWindow&)> m_made;
    Recorder* m_recorder;
    QPointer<TrendWindow> m_trendWindow;
};

// Whether a view is one the automatic check judged: the check was on for it.
bool checkedView(const TickView& view);

} // namespace rx::record
