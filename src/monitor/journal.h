#pragma once
#include <QFile>
#include <QObject>
#include <QTimer>

#include "monitor/traffic.h"

namespace rx::monitor {

class Capture;

// The journal: every line of the monitor written to a file as it is captured, in the text
// form, and handed to the system at least twice a second, so that what led up to a crash of
// the bench is in the file.
class Journal : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushMs = 500;

    explicit Journal(QObject* parent = nullptr);

    // Appends to the file, after a heading with the time it was opened.
    bool open(const QString& path, QString* why);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }

    void write(const TrafficLine& line, const TimeBase& time);

signals:
    // The file could not be written; the journal has closed it.
    void failed(const QString& why);

private:
    void flush();
    void fail();

    QFile m_file;
    QTimer m_flush;
};

// Writes the captured lines of a time range (ms since the capture began, both ends
// included) that the filter lets through, in the text form or as CSV (UTF-8 with a byte-order
// mark, for spreadsheet programs). The file is replaced only once it is whole.
bool saveLines(const QString& path, Format format, const Capture& capture, double fromMs, double toMs,
               const Filter& filter, QString* why);

} // namespace rx::monitor
