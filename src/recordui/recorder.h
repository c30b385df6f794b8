#pragma once
#include <QFileDialog>
#include <QObject>
#include <QPointer>

#include "record/recordfile.h"

namespace rx {
class Line;
class MessageBoxes;
} // namespace rx

namespace rx::record {

// The record of one test window's readings, as its "记录" switch runs it: starting asks for the
// file (named after the module and the time), a poll or command the window showed is written
// as a row while it records, and a file that cannot be written ends the record with a message.
// The window's polling never waits on it: the dialog waits without holding the line, and a
// question or message goes up only once the job in progress on the line has ended.
class Recorder : public QObject {
    Q_OBJECT
public:
    Recorder(Line& line, MessageBoxes& messages, QObject* parent = nullptr);

    // Asks for the file over 'parent' and starts recording to it; the heading's start is when
    // the file is made.
    // recordingChanged(true) follows once the file is written, recordingChanged(false) when the
    // technician cancels or the file cannot be made.
    void start(QWidget* parent, Heading heading);
    // Ends the record, or the question of its file while that is still up.
    void stop();
    bool recording() const { return m_file.isOpen(); }
    const RecordFile& file() const { return m_file; }

    void poll(const ShownPoll& poll);
    void command(const ShownCommand& command);

signals:
    void recordingChanged(bool on);

private:
    void open(const QString& path, Heading heading);
    void failed(const QString& why);
    void later(std::function<void()> then);

    Line& m_line;
    MessageBoxes& m_messages;
    RecordFile m_file;
    bool m_asking = false;
    QPointer<QFileDialog> m_dialog;
};

// The title of the record's messages.
QString recordTitle();

} // namespace rx::record
