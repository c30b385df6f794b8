#pragma once
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace rx {

// A file the technician keeps (a certificate, a JSON report, an export), written so that
// nothing is ever reported saved that is not:
// - the bytes go to a temporary file beside the target, created exclusively and never through
//   a link, written without a buffer, every write checked, synced to the disk and its size
//   verified before it takes the target's name; a full disk is a failure with its reason;
// - a target that is a symbolic link or anything but a regular file is refused, never
//   written through;
// - until commit() the target, or the older file of that name, stays as it was; a file not
//   committed (a failed write, an early return) takes its temporary file with it;
// - the file is readable by everyone (0644) whatever the umask.
// Writes that fail are sticky: commit() refuses and errorString() gives the first reason.
class SafeFile : public QIODevice {
    Q_OBJECT
public:
    explicit SafeFile(const QString& target, QObject* parent = nullptr);
    ~SafeFile() override;

    // Creates the temporary file; false with errorString() when the target is refused or the
    // folder cannot take it.
    bool open();
    // The device's own open, for writing only: the same as open().
    bool open(OpenMode mode) override;
    // Writes what is still to write to the disk and checks its size; false on the first fault.
    // commit() does this itself; a caller that replaces several files at once settles each
    // before it commits any.
    bool settle();
    // Settles the file and renames it over the target. With KeepOpen the file stays open under
    // its final name for further writes (a record that grows row by row).
    enum class After { Close, KeepOpen };
    bool commit(After after = After::Close);

    QString fileName() const { return m_target; }
    int handle() const { return m_fd; }

    bool isSequential() const override { return true; }
    // Closes the file; one not committed is dropped, its target untouched.
    void close() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(const QString& reason);

    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_committed = false;
};

// The whole of 'bytes' into 'path' through a SafeFile; false with the reason.
bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* why);

// Opens 'file' on 'path' for appending (a journal that goes on across sessions), created 0644
// if it is not there; a link or anything but a regular file is refused. False with the reason.
bool openForAppend(QFile& file, const QString& path, QString* why);

// Makes 'path' and the folders above it that are missing, each 0755 whatever the umask; folders
// already there stay as they are. False with the reason.
bool makeFolders(const QString& path, QString* why);

// The mode of the files and folders the program makes for the technician to keep.
inline constexpr unsigned kFileMode = 0644;
inline constexpr unsigned kFolderMode = 0755;

} // namespace rx
