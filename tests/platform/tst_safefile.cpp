// The files the technician keeps, as SafeFile writes them: a full disk, a target that is a link
// or no regular file, a file not committed, the modes whatever the umask.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "csvread.h"
#include "platform/safefile.h"
#include "smallfs.h"

using namespace rx;
using rxtest::entries;

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void aFullDiskIsAFailureAndKeepsTheOlderFile_data();
    void aFullDiskIsAFailureAndKeepsTheOlderFile();
    void refusedTargets_data();
    void refusedTargets();
    void aFileNotCommittedLeavesNothing();
    void aFileKeptOpenGrowsUnderItsName();
    void modesWhateverTheUmask();
};

// On a full disk nothing is said written: the reason is the system's, no file of that name
// appears, an older one keeps its bytes, and no temporary file stays behind.
void TestSafeFile::aFullDiskIsAFailureAndKeepsTheOlderFile_data()
{
    QTest::addColumn<QByteArray>("older"); // none: no file there before
    QTest::addColumn<int>("size");
    QTest::newRow("a new file") << QByteArray() << 100000;
    QTest::newRow("over an older file") << QByteArray("the older certificate") << 100000;
    QTest::newRow("one byte over an older file") << QByteArray("older") << 1;
}

void TestSafeFile::aFullDiskIsAFailureAndKeepsTheOlderFile()
{
    QFETCH(QByteArray, older);
    QFETCH(int, size);
    rxtest::SmallFileSystem fs;
    if (!fs.mounted())
        QSKIP(qPrintable(fs.reason()));
    const QString target = fs.path("c.pdf");
    if (!older.isEmpty())
        put(target, older);
    QVERIFY(fs.fill());

    QString why;
    QVERIFY(!writeFileSafely(target, QByteArray(size, 'p'), &why));
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(fs.entries(), older.isEmpty() ? QStringList() : QStringList{"c.pdf"});
    if (!older.isEmpty())
        QCOMPARE(rxtest::fileBytes(target), older);

    // The file's own writes report it at once, and commit() refuses after them.
    SafeFile f(target);
    QVERIFY(f.open());
    QCOMPARE(f.write(QByteArray(size, 'p')), qint64(-1));
    QVERIFY(!f.commit());
    QCOMPARE(f.errorString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(fs.entries(), older.isEmpty() ? QStringList() : QStringList{"c.pdf"});
}

// A link at the target is never written through, whatever it points at, nor replaced; no
// folder, pipe or other thing that is not a regular file is written either.
void TestSafeFile::refusedTargets_data()
{
    QTest::addColumn<QString>("planted"); // link, dangling link, folder, pipe
    QTest::addColumn<QString>("reason");
    QTest::newRow("a link to a file") << "link"
                                      << "目标是符号链接，不经链接写入";
    QTest::newRow("a link to nothing yet") << "dangling link"
                                           << "目标是符号链接，不经链接写入";
    QTest::newRow("a folder") << "folder"
                              << "目标不是普通文件";
    QTest::newRow("a pipe") << "pipe"
                            << "目标不是普通文件";
}

void TestSafeFile::refusedTargets()
{
    QFETCH(QString, planted);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    if (planted.endsWith("link"))
        QSKIP(rxtest::kWindowsHasNoLinks);
    if (planted == "pipe")
        QSKIP(rxtest::kWindowsHasNoPipes);
#endif
    QTemporaryDir dir;
    const QString target = dir.filePath("B1-20250314-00001.csv");
    const QString victim = dir.filePath("victim");
    if (planted == "link") {
        put(victim, "not yours");
        QVERIFY(QFile::link(victim, target));
    } else if (planted == "dangling link") {
        QVERIFY(QFile::link(victim, target));
    } else if (planted == "folder") {
        QVERIFY(QDir().mkdir(target));
    } else {
#ifndef Q_OS_WIN
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
#endif
    }
    const QStringList before = entries(dir.path());

    QString why;
    QVERIFY(!writeFileSafely(target, "=cmd", &why));
    QCOMPARE(why, reason);
    QCOMPARE(entries(dir.path()), before);
    if (planted == "link")
        QCOMPARE(rxtest::fileBytes(victim), QByteArray("not yours"));
    if (planted.endsWith("link"))
        QCOMPARE(QFileInfo(target).symLinkTarget(), victim);

    QFile journal;
    QVERIFY(!openForAppend(journal, target, &why));
    QCOMPARE(why, reason);
    QCOMPARE(entries(dir.path()), before);
}

// A file dropped before commit() (a failed step, an early return) takes its temporary file with
// it and leaves the older file as it was; one committed replaces it whole.
void TestSafeFile::aFileNotCommittedLeavesNothing()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("report.json");
    put(target, "older");
    {
        SafeFile f(target);
        QVERIFY(f.open());
        QCOMPARE(f.write("newer, unfinished"), qint64(17));
        QCOMPARE(entries(dir.path()).size(), 2);
    }
    QCOMPARE(entries(dir.path()), QStringList{"report.json"});
    QCOMPARE(rxtest::fileBytes(target), QByteArray("older"));

    SafeFile f(target);
    QVERIFY(f.open());
    QCOMPARE(f.write("newer"), qint64(5));
    QCOMPARE(rxtest::fileBytes(target), QByteArray("older"));
    QVERIFY2(f.commit(), qPrintable(f.errorString()));
    QCOMPARE(rxtest::fileBytes(target), QByteArray("newer"));
    QCOMPARE(entries(dir.path()), QStringList{"report.json"});
}

// Kept open after commit(), the file takes further writes under its final name; once the disk
// is full a write fails and says so.
void TestSafeFile::aFileKeptOpenGrowsUnderItsName()
{
    rxtest::SmallFileSystem fs;
    if (!fs.mounted())
        QSKIP(qPrintable(fs.reason()));
    const QString target = fs.path("record.csv");
    SafeFile f(target);
    QVERIFY(f.open());
    QCOMPARE(f.write("heading\r\n"), qint64(9));
    QVERIFY(f.commit(SafeFile::After::KeepOpen));
    QVERIFY(f.isOpen());
    QCOMPARE(f.write("row 1\r\n"), qint64(7));
    QCOMPARE(rxtest::fileBytes(target), QByteArray("heading\r\nrow 1\r\n"));
    QVERIFY(fs.fill());
    QCOMPARE(f.write(QByteArray(8192, 'r')), qint64(-1));
    QCOMPARE(f.errorString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(fs.entries(), QStringList{"record.csv"});
}

// Under a umask of 077 the files are still 0644 and the folders made 0755; a folder that was
// there keeps its mode, a journal that was there too.
void TestSafeFile::modesWhateverTheUmask()
{
#ifdef Q_OS_WIN
    QSKIP(rxtest::kWindowsHasNoModes);
#else
    using rxtest::modeOf;
    QTemporaryDir dir;
    const rxtest::Umask mask(077);
    const QString kept = dir.filePath("kept");
    QVERIFY(QDir().mkdir(kept));
    QCOMPARE(modeOf(kept), 0700u);

    QString why;
    const QString folder = kept + "/certificates/2025";
    QVERIFY2(makeFolders(folder, &why), qPrintable(why));
    QCOMPARE(modeOf(kept), 0700u);
    QCOMPARE(modeOf(kept + "/certificates"), 0755u);
    QCOMPARE(modeOf(folder), 0755u);
    QVERIFY2(makeFolders(folder, &why), qPrintable(why));

    QVERIFY2(writeFileSafely(folder + "/c.pdf", "pdf", &why), qPrintable(why));
    QCOMPARE(modeOf(folder + "/c.pdf"), 0644u);
    QFile journal;
    QVERIFY2(openForAppend(journal, folder + "/monitor.log", &why), qPrintable(why));
    QCOMPARE(modeOf(folder + "/monitor.log"), 0644u);
    journal.close();

    put(folder + "/own.log", "mine");
    QVERIFY(QFile::setPermissions(folder + "/own.log", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY2(openForAppend(journal, folder + "/own.log", &why), qPrintable(why));
    QCOMPARE(modeOf(folder + "/own.log"), 0600u);

    put(folder + "/plain", "x");
    QVERIFY(!makeFolders(folder + "/plain", &why));
    QVERIFY2(why.contains("plain"), qPrintable(why));
#endif
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
