#pragma once
#include <QString>
#include <memory>

#include "platform/safefile.h"
#include "record/record.h"

namespace rx::record {

// The record's file: UTF-8 with a byte-order mark, the heading's comment lines, the column
// titles, then a row for each complete poll and each command. An older file of that name is
// replaced only once the new one's heading is on the disk, and never through a link (see
// SafeFile); the rows then go to it under its own name. Every row is handed to the
// system as soon as it is written, so a crash of the bench or a pulled cable loses at most
// the row in progress. A write that fails, or a file that is no longer there (removed, or its
// folder removed), closes the file: the call returns false with the reason and nothing more
// is written.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Creates the file (an existing one is replaced) and writes its heading.
    bool open(const QString& path, const Heading& heading, QString* why);
    void close();
    bool isOpen() const { return m_file && m_file->isOpen(); }
    QString path() const { return m_file ? m_file->fileName() : QString(); }
    const Heading& heading() const { return m_heading; }

    // A poll's row; an incomplete poll writes nothing and succeeds.
    bool write(const ShownPoll& poll, QString* why);
    bool write(const ShownCommand& command, QString* why);
    // Rows written since the file was opened.
    int rows() const { return m_rows; }

private:
    bool writeLine(const QString& line, QString* why);
    bool fail(const QString& reason, QString* why);
    bool stillThere() const;

    std::unique_ptr<SafeFile> m_file;
    Heading m_heading;
    int m_rows = 0;
};

} // namespace rx::record
