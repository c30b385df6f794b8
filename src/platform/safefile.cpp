#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

namespace rx {

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

#ifdef Q_OS_UNIX
QByteArray native(const QString& path) { return QFile::encodeName(path); }
#endif

// A descriptor for 'path'; on Windows through its UTF-16 name, so that any name opens.
int openNative(const QString& path, int flags, int mode = 0)
{
#ifdef Q_OS_UNIX
    return ::open(native(path).constData(), flags, mode);
#else
    return ::_wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), flags, mode);
#endif
}

#ifndef O_NOFOLLOW
constexpr int O_NOFOLLOW = 0;
#endif
#ifndef O_CLOEXEC
constexpr int O_CLOEXEC = 0;
#endif
#ifndef O_BINARY
constexpr int O_BINARY = 0;
#endif
#ifndef O_NONBLOCK
constexpr int O_NONBLOCK = 0;
#endif

// What stands at 'path' refused as a target: a link, a folder, a device, a pipe. Nothing there,
// or a regular file, is no refusal.
std::optional<QString> targetRefusal(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QString>(systemReason(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("目标是符号链接，不经链接写入");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("目标不是普通文件");
    return std::nullopt;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isShortcut() || info.isJunction())
        return QStringLiteral("目标是符号链接，不经链接写入");
    if (info.exists() && !info.isFile())
        return QStringLiteral("目标不是普通文件");
    return std::nullopt;
#endif
}

int syncDescriptor(int fd)
{
#ifdef Q_OS_UNIX
    return ::fsync(fd);
#else
    return ::_commit(fd);
#endif
}

qint64 sizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

bool replace(const QString& from, const QString& to, QString* why)
{
#ifdef Q_OS_UNIX
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        *why = systemReason(errno);
        return false;
    }
    // The rename itself on the disk too; a folder that cannot be synced still has the file.
    const int dir = ::open(native(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#else
    // Over an older file, and on the disk before it returns.
    const QString a = QDir::toNativeSeparators(from);
    const QString b = QDir::toNativeSeparators(to);
    if (!::MoveFileExW(reinterpret_cast<LPCWSTR>(a.utf16()), reinterpret_cast<LPCWSTR>(b.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = qt_error_string(int(::GetLastError()));
        return false;
    }
    return true;
#endif
}

} // namespace

SafeFile::SafeFile(const QString& target, QObject* parent) : QIODevice(parent), m_target(target) {}

SafeFile::~SafeFile() { close(); }

bool SafeFile::open(OpenMode mode)
{
    if (mode.testFlag(ReadOnly) || !mode.testFlag(WriteOnly)) {
        setErrorString(QStringLiteral("只能写入"));
        return false;
    }
    return open();
}

bool SafeFile::open()
{
    close();
    m_failed = false;
    m_committed = false;
    m_written = 0;
    if (const std::optional<QString> refused = targetRefusal(m_target))
        return fail(*refused);
    const QFileInfo target(m_target);
    const QString stem = target.absoluteDir().filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.'));
    // A name of our own, made exclusively: whatever stands at a name already taken (a link
    // planted there included) is never opened.
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const QString candidate = stem + QString::number(QRandomGenerator::system()->generate64(), 36);
        m_fd = openNative(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY, kFileMode);
        if (m_fd >= 0)
            m_temporary = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        return fail(QStringLiteral("无法在 %1 建立临时文件：%2").arg(target.absolutePath(), systemReason(errno)));
#ifdef Q_OS_UNIX
    if (::fchmod(m_fd, kFileMode) != 0)
        return fail(systemReason(errno));
#endif
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 SafeFile::readData(char*, qint64) { return -1; }

qint64 SafeFile::writeData(const char* data, qint64 size)
{
    if (m_failed || m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
#ifdef Q_OS_UNIX
        const ssize_t n = ::write(m_fd, data + done, std::size_t(size - done));
#else
        const int n = ::_write(m_fd, data + done, unsigned(std::min<qint64>(size - done, 1 << 30)));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(systemReason(n < 0 ? errno : ENOSPC));
            return -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

bool SafeFile::settle()
{
    if (m_failed)
        return false;
    if (m_fd < 0)
        return fail(QStringLiteral("文件未打开"));
    if (syncDescriptor(m_fd) != 0)
        return fail(systemReason(errno));
    if (sizeOf(m_fd) != m_written)
        return fail(QStringLiteral("磁盘上只有 %1 字节，应有 %2 字节").arg(sizeOf(m_fd)).arg(m_written));
    return true;
}

bool SafeFile::commit(After after)
{
    if (m_committed)
        return !m_failed;
    if (!settle())
        return false;
    // Looked at again: something put at the target meanwhile is refused as well. The rename
    // would replace a link, not write through it, but the technician asked for a file there.
    if (const std::optional<QString> refused = targetRefusal(m_target))
        return fail(*refused);
#ifndef Q_OS_UNIX
    // Windows renames no open file: it is closed first, and opened again under its final name
    // where it is kept open.
    ::close(m_fd);
    m_fd = -1;
#endif
    QString why;
    if (!replace(m_temporary, m_target, &why))
        return fail(why);
    m_temporary.clear();
    m_committed = true;
#ifndef Q_OS_UNIX
    if (after == After::KeepOpen) {
        m_fd = openNative(m_target, O_WRONLY | O_APPEND | O_BINARY);
        if (m_fd < 0)
            return fail(systemReason(errno));
    }
#endif
    if (after == After::Close)
        close();
    return true;
}

void SafeFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        QFile::remove(m_temporary);
        m_temporary.clear();
    }
    if (isOpen())
        QIODevice::close();
}

bool SafeFile::fail(const QString& reason)
{
    if (!m_failed)
        setErrorString(reason);
    m_failed = true;
    // Nothing of a failed file stays: its temporary file goes at once. A file already under its
    // final name (kept open after commit) stays where it is.
    if (!m_temporary.isEmpty()) {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        QFile::remove(m_temporary);
        m_temporary.clear();
    }
    return false;
}

bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* why)
{
    SafeFile file(path);
    if (file.open() && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *why = file.errorString();
    return false;
}

bool openForAppend(QFile& file, const QString& path, QString* why)
{
    if (const std::optional<QString> refused = targetRefusal(path)) {
        *why = *refused;
        return false;
    }
    // Made here (exclusively) or opened as it is, never through a link; a pipe put there
    // meanwhile does not hold the open up.
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_BINARY;
    int fd = openNative(path, flags | O_CREAT | O_EXCL, kFileMode);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = openNative(path, flags);
    if (fd < 0) {
        *why = systemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG) {
        *why = QStringLiteral("目标不是普通文件");
        ::close(fd);
        return false;
    }
#ifdef Q_OS_UNIX
    // A journal made now is readable by everyone; one that was there keeps its mode.
    if (made)
        ::fchmod(fd, kFileMode);
#endif
    file.setFileName(path);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool makeFolders(const QString& path, QString* why)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QFileInfo f(absolute); !f.exists() && !f.isSymLink(); f = QFileInfo(f.absolutePath())) {
        missing.prepend(f.absoluteFilePath());
        if (f.isRoot() || f.absolutePath() == f.absoluteFilePath())
            break;
    }
    for (const QString& folder : missing) {
#ifdef Q_OS_UNIX
        // The umask narrows what mkdir gives; a folder made here is set to its mode after.
        if (::mkdir(native(folder).constData(), kFolderMode) == 0)
            ::chmod(native(folder).constData(), kFolderMode);
        else if (errno != EEXIST) {
            *why = QStringLiteral("%1：%2").arg(folder, systemReason(errno));
            return false;
        }
#else
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir()) {
            *why = folder;
            return false;
        }
#endif
    }
    if (!QFileInfo(absolute).isDir()) {
        *why = QStringLiteral("%1 不是文件夹").arg(absolute);
        return false;
    }
    return true;
}

} // namespace rx
