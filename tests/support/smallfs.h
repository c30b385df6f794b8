#pragma once
// A small file system of a test's own, to run out of space on: a tmpfs mounted on a temporary
// folder and unmounted again at the end. Mounting needs the right to (root, as the tests run
// here and in CI); where it is not given, mounted() is false and reason() says why, for the
// test to skip with; Windows has none of it, and says so. Besides, what the tests of written
// files look at: a file's mode, what a folder holds, a umask of their own (POSIX only: Windows
// files have no mode bits, kWindowsHasNoModes is the reason for a test to skip with there).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace rxtest {

// Why a test of links at a file's name, of pipes or of modes cannot run on Windows.
inline constexpr const char* kWindowsHasNoLinks =
    "a link on Windows is a shortcut, or a symbolic link that needs a right the tests do not have";
inline constexpr const char* kWindowsHasNoPipes = "Windows has no named pipes in its file system";
inline constexpr const char* kWindowsHasNoModes = "Windows files have no POSIX mode bits and no umask";

// Every name in a folder, hidden ones and links too, in order.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifndef _WIN32
// A file's or folder's mode bits, a link's own; 0 where there is nothing.
inline unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// The umask of a test and the processes it starts, put back at its end.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    mode_t old;
};
#endif

class SmallFileSystem {
public:
    explicit SmallFileSystem(int kib = 512)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
#ifdef _WIN32
        (void)kib;
        m_reason = QStringLiteral("Windows has no tmpfs of a test's own to fill");
#else
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("rxtest", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0)
            m_reason =
                QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
#endif
    }
    ~SmallFileSystem()
    {
#ifndef _WIN32
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path(const QString& name = {}) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }

    // Takes every free byte (in a file named 'filler'): the next write runs out of space.
    bool fill() const
    {
#ifdef _WIN32
        return false;
#else
        const int fd =
            ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), std::size_t(block.size())) > 0) {
        }
        while (::write(fd, block.constData(), 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
#endif
    }

    // What the folder holds besides the filler.
    QStringList entries(const QString& folder = {}) const
    {
        QStringList names =
            QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

// Why a case cannot run here that writes onto the full file system ('full') or through a link
// planted at the file's name (otherwise); empty where it can.
inline QString cannotFillOrLink(bool full, const SmallFileSystem& fs)
{
    if (full)
        return fs.mounted() ? QString() : fs.reason();
#ifdef _WIN32
    return QString::fromLatin1(kWindowsHasNoLinks);
#else
    return {};
#endif
}

} // namespace rxtest
