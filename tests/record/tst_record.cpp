/*
 * Writes records of readings through RecordFile and reads the bytes back as CSV, field by field.
 * singlePhaseHeading() and markedView() supply the fixed heading and poll that the tests share or
 * alter. The later tests make open() or write() fail through a full disk, a missing folder, a
 * removed file or a link. They expect a reason, a closed record and untouched older files.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "csvread.h"
#include "record/recordfile.h"
#include "smallfs.h"

using namespace rx;
using namespace rx::record;
using rxtest::csvCell;
using rxtest::csvTable;
using rxtest::fileBytes;
using rxtest::parseCsv;

// The record of readings written to a file and read back as CSV, and what it does when the
// file cannot be written.

namespace {

// The readings decide the record's columns, so tests that need other columns change a copy of this
// heading.
Heading singlePhaseHeading()
{
    Heading h;
    h.benchVersion = "3.0.2";
    h.port = "Com1（/dev/ttyUSB0）";
    h.settings = "9600,n,8,1";
    h.address = 5;
    h.model = "W247";
    h.window = "Diagnost24";
    h.caption = "RX-MW24(2)产品测试窗口";
    h.text1 = "220";
    h.text2 = "5";
    h.periodMs = 200;
    // The fixed offset of eight hours keeps the expected times the same in whatever zone the test
    // runs.
    h.start = QDateTime(QDate(2024, 5, 1), QTime(10, 30, 0, 125), Qt::OffsetFromUTC, 8 * 3600);
    // The number is the reading's index in the view's text3 and red: 5 for the power factor picks
    // text3[5], "+0.7071". Readings taken from labels have -1 and a label name instead.
    h.readings = {{"A相电压", 1, {}}, {"A相电流", 2, {}}, {"功率因数", 5, {}}};
    return h;
}

// A complete view whose voltage the check marked, with its message.
TickView markedView()
{
    TickView v;
    v.complete = true;
    v.text1 = "220";
    v.text2 = "5";
    v.text3[1] = "220.41超标";
    v.red[1] = true;
    v.text3[2] = "2.5003";
    v.text3[5] = "+0.7071";
    // These are indexes of test points, not values; the record writes them out as 100, 50 and 45.
    v.points = {0, 2, 2}; // 100 %, 50 %, 45°
    v.text5 = "A相电压超标, \"Ua\"\n";
    return v;
}

#ifdef Q_OS_UNIX
// Writes beyond a file size make the write fail, as a full disk does.
class FileSizeLimit {
public:
    // The limit holds for the whole process. SIGXFSZ would end the process by default, so it is
    // ignored first and the write that goes too far returns an error instead.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered: a process without privileges could not raise the hard
        // one again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the old signal handling returns, so no write in between can raise
    // a signal that ends the test.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
#endif

} // namespace

class TestRecord : public QObject {
    Q_OBJECT
private slots:
    void pollsCommandsAndHeading()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        RecordFile file;
        QString why;
        const Heading h = singlePhaseHeading();
        QVERIFY2(file.open(path, h, &why), qPrintable(why));

        // One period after the start: 10:30:00.125 plus 200 ms gives the 10:30:00.325 expected in
        // the first row.
        const QDateTime t0 = h.start.addMSecs(200);
        QVERIFY(file.write(ShownPoll{t0, markedView(), true}, &why));
        TickView unchecked = markedView();
        unchecked.red[1] = false;
        unchecked.text3[1] = "220.02";
        QVERIFY(file.write(ShownPoll{t0.addMSecs(200), unchecked, false}, &why));
        // write() still returns true for this view, since a poll without a reply is no error.
        TickView missed; // no reply: nothing is written
        QVERIFY(file.write(ShownPoll{t0.addMSecs(400), missed, true}, &why));
        const QByteArray frame = QByteArray::fromHex("05d30a31");
        // The reply is the sent frame with one more byte, 00, so the two frame columns cannot be
        // mixed up unnoticed and the byte count is 5.
        QVERIFY(file.write(ShownCommand{t0.addMSecs(600), "电压零点调试", frame, QByteArray::fromHex("05d30a3100"),
                                        "05 D3 0A 31 00", "5", "220", "5"},
                           &why));
        // Four writes but three rows, as the missed poll adds none.
        QCOMPARE(file.rows(), 3);

        const QByteArray bytes = fileBytes(path);
        // The file begins with the UTF-8 byte order mark, by which spreadsheet programs can tell
        // the encoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF# RX-M Bench 3.0.2\r\n"));
        // Drops the three bytes of the mark, then takes the nine comment lines that come before
        // the table.
        const QStringList comments = QString::fromUtf8(bytes.mid(3)).split("\r\n").mid(0, 9);
        QCOMPARE(comments,
                 QStringList({"# RX-M Bench 3.0.2", "# 串口：Com1（/dev/ttyUSB0） 9600,n,8,1", "# 地址：005(05H)",
                              "# 型号：W247", "# 窗口：Diagnost24 RX-MW24(2)产品测试窗口", "# 电压量程：220 V",
                              "# 电流量程：5 A", "# 发送周期：200 毫秒", "# 开始时间：2024-05-01T10:30:00.125+08:00"}));

        const QList<QStringList> table = csvTable(bytes);
        // The row of titles and the three written rows.
        QCOMPARE(table.size(), 4);
        // Polls and commands share one set of columns; each leaves empty what it has no value for.
        for (const QStringList& row : table)
            QCOMPARE(row.size(), table[0].size());
        // The checked poll: the readings as shown, the red mark, the points and Text5's message
        // with its comma, quotes and line break intact.
        QCOMPARE(csvCell(table, 1, "时间"), QString("2024-05-01T10:30:00.325+08:00"));
        QCOMPARE(csvCell(table, 1, "类型"), QString("读数"));
        QCOMPARE(csvCell(table, 1, "地址"), QString("5"));
        QCOMPARE(csvCell(table, 1, "型号"), QString("W247"));
        QCOMPARE(csvCell(table, 1, "窗口"), QString("Diagnost24"));
        QCOMPARE(csvCell(table, 1, "电压量程(V)"), QString("220"));
        QCOMPARE(csvCell(table, 1, "A相电压"), QString("220.41超标"));
        QCOMPARE(csvCell(table, 1, "A相电压 标红"), QString("是"));
        QCOMPARE(csvCell(table, 1, "A相电流"), QString("2.5003"));
        QCOMPARE(csvCell(table, 1, "A相电流 标红"), QString("否"));
        QCOMPARE(csvCell(table, 1, "功率因数"), QString("+0.7071"));
        QCOMPARE(csvCell(table, 1, "电压线性点(%)"), QString("100"));
        QCOMPARE(csvCell(table, 1, "电流线性点(%)"), QString("50"));
        QCOMPARE(csvCell(table, 1, "相位角测试点"), QString("45"));
        QCOMPARE(csvCell(table, 1, "超标提示"), QString("A相电压超标, \"Ua\"\n"));
        QCOMPARE(csvCell(table, 1, "命令"), QString());
        // With the check off, no points and no message.
        QCOMPARE(csvCell(table, 2, "A相电压"), QString("220.02"));
        QCOMPARE(csvCell(table, 2, "A相电压 标红"), QString("否"));
        QCOMPARE(csvCell(table, 2, "电压线性点(%)"), QString());
        QCOMPARE(csvCell(table, 2, "超标提示"), QString());
        // The command: its frame, reply, dump and count, no readings.
        QCOMPARE(csvCell(table, 3, "类型"), QString("命令"));
        QCOMPARE(csvCell(table, 3, "命令"), QString("电压零点调试"));
        QCOMPARE(csvCell(table, 3, "发送帧"), QString("05 D3 0A 31"));
        QCOMPARE(csvCell(table, 3, "返回帧"), QString("05 D3 0A 31 00"));
        QCOMPARE(csvCell(table, 3, "调试返回值"), QString("05 D3 0A 31 00"));
        QCOMPARE(csvCell(table, 3, "返回字节数"), QString("5"));
        QCOMPARE(csvCell(table, 3, "A相电压"), QString());
    }

    // A window without ranges or test points: its label readings, empty range fields, and
    // only the points its check chooses.
    void labelsAndPartialPoints()
    {
        Heading h = singlePhaseHeading();
        h.text1 = h.text2 = QString();
        h.readings = {{"输入1", -1, "LabKGL1(0)"}, {"输入2", -1, "LabKGL1(1)"}};
        // Switches off two of the three point columns. The view below still carries indexes for
        // them, and these must not show up.
        h.currentPoints = h.phasePoints = false;
        TickView v;
        v.complete = true;
        v.labels = {{"LabKGL1(0)", "1"}, {"LabKGL1(1)", "0"}};
        // Each column has its own scale: voltage point 1 is written as 50, while in the test above
        // it was current point 2 that gave 50.
        v.points = {1, 2, 3};
        const QStringList titles = columnTitles(h);
        // Fields stand in the order of the titles, so a title's index finds its field.
        const QStringList fields = pollFields(h, {h.start, v, true});
        QCOMPARE(fields.size(), titles.size());
        QCOMPARE(fields[titles.indexOf("输入1")], QString("1"));
        QCOMPARE(fields[titles.indexOf("输入2")], QString("0"));
        QCOMPARE(fields[titles.indexOf("输入1 标红")], QString("否"));
        QCOMPARE(fields[titles.indexOf("电压线性点(%)")], QString("50"));
        QCOMPARE(fields[titles.indexOf("电流线性点(%)")], QString());
        QCOMPARE(fields[titles.indexOf("相位角测试点")], QString());
        // With both ranges empty the heading leaves out their lines altogether.
        QVERIFY(!headingLines(h).join('\n').contains("量程"));
    }

    void names()
    {
        // A window's caption becomes a column title without its closing colon, ASCII or
        // full-width, and without spaces around it.
        QCOMPARE(readingName("A相电压:"), QString("A相电压"));
        QCOMPARE(readingName(" 频率： "), QString("频率"));
        // Model, address padded to three digits, date and time; an empty model is replaced by 模块.
        QCOMPARE(defaultFileName("W247", 5, QDateTime(QDate(2024, 5, 1), QTime(9, 3, 7))),
                 QString("W247_005_20240501-090307.csv"));
        QCOMPARE(defaultFileName("", 12, QDateTime(QDate(2024, 5, 1), QTime(9, 3, 7))),
                 QString("模块_012_20240501-090307.csv"));
    }

    // A file that cannot be created or written stops the record with the reason; nothing more
    // is written to it.
    void writeErrors_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("full device") << "full";
        QTest::newRow("disk full after a row") << "limit";
        QTest::newRow("file removed") << "removed";
        QTest::newRow("folder removed") << "folder";
        QTest::newRow("no such folder") << "nofolder";
    }
    void writeErrors()
    {
        QFETCH(QString, how);
#ifndef Q_OS_UNIX
        if (how == "full" || how == "limit")
            QSKIP("a full disk is made with /dev/full and a file size limit, which only Unix has");
        if (how == "removed" || how == "folder")
            QSKIP("Windows removes no file that is open");
#endif
        QTemporaryDir dir;
        QString path = dir.filePath("sub/r.csv");
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        if (how == "full")
            path = "/dev/full";
        if (how == "nofolder")
            path = dir.filePath("none/r.csv");
        RecordFile file;
        QString why;
        const Heading h = singlePhaseHeading();
        // In these two cases open() itself must fail; in the others one row is written before the
        // trouble starts.
        const bool atOpen = how == "full" || how == "nofolder";
        QCOMPARE(file.open(path, h, &why), !atOpen);
        if (atOpen) {
            QVERIFY(!why.isEmpty());
            QVERIFY(!file.isOpen());
            return;
        }
        const ShownPoll poll{h.start, markedView(), true};
        QVERIFY(file.write(poll, &why));
        bool written = false;
        if (how == "limit") {
#ifdef Q_OS_UNIX
            // Leaves room for 10 more bytes. The time alone, as in 2024-05-01T10:30:00.125+08:00,
            // takes 29, so the next row cannot fit. The limit ends with this block, before the
            // checks below report anything.
            FileSizeLimit limit(QFileInfo(path).size() + 10);
            written = file.write(poll, &why);
#endif
        } else {
            // On Unix an open file can still be written after its name is gone, so a successful
            // system write proves nothing here: the record has to notice that the file has left
            // its place.
            if (how == "removed")
                QVERIFY(QFile::remove(path));
            else
                QVERIFY(QDir(dir.filePath("sub")).removeRecursively());
            written = file.write(poll, &why);
        }
        QVERIFY(!written);
        QVERIFY2(!why.isEmpty(), qPrintable(how));
        QVERIFY(!file.isOpen());
        // A failed write closes the record for good: the second attempt is refused too, and the
        // count stays at the one row written before.
        QString again;
        QVERIFY(!file.write(poll, &again));
        QCOMPARE(file.rows(), 1);
    }

    // What stands at the record's name stays as it was when the record cannot begin: an older
    // record on a full disk, a link planted there (and the file it points at).
    void whatStandsAtItsNameIsKept_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("an older record on a full disk") << true;
        QTest::newRow("a link at its name") << false;
    }
    void whatStandsAtItsNameIsKept()
    {
        QFETCH(bool, full);
        rxtest::SmallFileSystem fs;
        // A reason that is not empty means this machine cannot set up the case, and the row is
        // skipped.
        if (const QString why = rxtest::cannotFillOrLink(full, fs); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString folder = full ? fs.path() : dir.path();
        const QString path = QDir(folder).filePath("r.csv");
        // On the full disk the older file stands at the record's own name; in the other case it is
        // the file the link points at.
        const QString older = full ? path : dir.filePath("victim");
        QFile f(older);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("older rows") == 10);
        f.close();
        // The disk is filled only now, as the older file needed room first.
        if (full)
            QVERIFY(fs.fill());
        else
            QVERIFY(QFile::link(older, path));

        RecordFile file;
        QString why;
        QVERIFY(!file.open(path, singlePhaseHeading(), &why));
        QCOMPARE(why, full ? QString::fromLocal8Bit(std::strerror(ENOSPC)) : QString("目标是符号链接，不经链接写入"));
        QVERIFY(!file.isOpen());
        // For the link this reads the file it points at, which shows that nothing was written
        // through it.
        QCOMPARE(rxtest::fileBytes(older), QByteArray("older rows"));
        // The folder must hold just what was there before, with no temporary file left over.
        const QStringList left = full ? fs.entries() : rxtest::entries(folder);
        QCOMPARE(left, full ? QStringList{"r.csv"} : QStringList({"r.csv", "victim"}));
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
