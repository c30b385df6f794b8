/*
 * Keeps a CSV record growing on disk row by row. Opening writes the heading and column titles and
 * commits them under the final name with the file kept open; each later row is then appended
 * through the same SafeFile. Any failure passes through fail(), which hands over the reason and
 * closes the record, so further rows are refused until it is opened again.
 */
#include "record/recordfile.h"

#include "platform/csv.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace rx::record {

bool RecordFile::open(const QString& path, const Heading& heading, QString* why)
{
    close();
    m_heading = heading;
    m_rows = 0;
    m_file = std::make_unique<SafeFile>(path);
    if (!m_file->open())
        return fail(m_file->errorString(), why);
    QString head;
    for (const QString& line : headingLines(heading))
        head += line + QStringLiteral("\r\n");
    head += csvLine(columnTitles(heading));
    const QByteArray bytes = kUtf8Bom + head.toUtf8();
    // Until this commit an older file at the path stays untouched; a failure before the rename
    // drops only the temporary file.
    if (m_file->write(bytes) != bytes.size() || !m_file->commit(SafeFile::After::KeepOpen))
        return fail(m_file->errorString(), why);
    return true;
}

void RecordFile::close()
{
    if (m_file)
        m_file->close();
}

bool RecordFile::write(const ShownPoll& poll, QString* why)
{
    // An incomplete poll counts as success but adds no row and leaves m_rows alone.
    if (!poll.view.complete)
        return true;
    if (!writeLine(csvLine(pollFields(m_heading, poll)), why))
        return false;
    ++m_rows;
    return true;
}

bool RecordFile::write(const ShownCommand& command, QString* why)
{
    if (!writeLine(csvLine(commandFields(m_heading, command)), why))
        return false;
    ++m_rows;
    return true;
}

bool RecordFile::writeLine(const QString& line, QString* why)
{
    if (!isOpen())
        return fail(QStringLiteral("文件未打开"), why);
    // Written straight to the system, without a buffer of ours.
    const QByteArray bytes = line.toUtf8();
    if (m_file->write(bytes) != bytes.size())
        return fail(m_file->errorString(), why);
    // Checked after the write because writing to a deleted but open file still succeeds on Unix.
    if (!stillThere())
        return fail(QStringLiteral("文件已被删除"), why);
    return true;
}

bool RecordFile::fail(const QString& reason, QString* why)
{
    *why = reason;
    close();
    return false;
}

// A file removed while it is open (or its folder removed) takes rows that nobody will ever
// read: its last link is gone.
bool RecordFile::stillThere() const
{
#ifdef Q_OS_UNIX
    struct stat st {};
    // Zero links means deleted; a renamed file keeps its link and passes. If fstat itself fails,
    // the file is taken as present.
    return ::fstat(m_file->handle(), &st) != 0 || st.st_nlink > 0;
#else
    return QFile::exists(m_file->fileName());
#endif
}

} // namespace rx::record
