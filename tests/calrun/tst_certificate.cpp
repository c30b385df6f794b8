/*
 * Builds run records by hand, without the run engine, and checks what the certificate writers make
 * of them. sampleRun fills a record from a built-in plan and a table of readings, with measured
 * working out each value; switchRun and the unfinished case then alter such a record. The CSV is
 * parsed back into rows and cells, while the PDF goes to a temporary folder and is inspected with
 * the external pdfinfo and pdftotext. The exact figures expected in csvReadsBack follow from the
 * tables and offsets here, so they have to change together.
 */
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "calrun/certificate.h"
#include "calrun/plan.h"
#include "csvread.h"
#include "link/frames.h"
#include "testwin/windows.h"

using namespace rx;
using namespace rx::calrun;
using rxtest::parseCsv;

// The certificate made from a run's record: its CSV read back, and its PDF's pages and text as
// pdftotext extracts them.

namespace {

// One quantity a window shows, with the value expected at the rated point and the tolerance
// allowed on either side of it, both in the reading's unit.
struct Reading {
    const char* name;
    const char* unit;
    double expected;
    double band;
};

// The voltage and current bands are 0.16% of the expected value (220 x 0.0016 = 0.352). The active
// power band is 0.35% (1100 x 0.0035 = 3.85), and the reactive power takes the same band because
// its own expected value is 0.
const std::vector<Reading> kSinglePhase{{"A相电压", "V", 220, 0.352},    {"A相电流", "A", 5, 0.008},
                                        {"总有功功率", "W", 1100, 3.85}, {"总无功功率", "var", 0, 3.85},
                                        {"功率因数", "", 1, 0.0035},     {"频率", "Hz", 55, 6}};
// Three phases triple the power and with it the band: 3300 x 0.0035 = 11.55. Ten readings a point
// instead of six make the table long enough to need a second page.
const std::vector<Reading> kFourWire{{"A相电压", "V", 220, 0.352},     {"A相电流", "A", 5, 0.008},
                                     {"B相电压", "V", 220, 0.352},     {"B相电流", "A", 5, 0.008},
                                     {"C相电压", "V", 220, 0.352},     {"C相电流", "A", 5, 0.008},
                                     {"总有功功率", "W", 3300, 11.55}, {"总无功功率", "var", 0, 11.55},
                                     {"功率因数", "", 1, 0.0035},      {"频率", "Hz", 55, 6}};

// Makes a settled measurement of five polls. The offset is a fraction of each reading's band, so
// one figure suits volts and watts alike. The reading at index 'failing' is put three bands off
// and fails; the default of -1 matches no index.
Measurement measured(const std::vector<Reading>& readings, const QDateTime& at, double offset, int failing = -1)
{
    Measurement m{at, 5, true, {}};
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const Reading& r = readings[k];
        const double off = int(k) == failing ? 3 * r.band : offset * r.band;
        ReadingResult x;
        x.name = r.name;
        x.unit = r.unit;
        x.expected = r.expected;
        x.value = r.expected + off;
        x.shown = QString::number(x.value);
        x.band = r.band;
        // The sign is kept, so a value below the expected one gives a negative percentage.
        x.deviationPercentOfBand = off / r.band * 100;
        x.uncertainty = r.band / 5;
        x.verdict = int(k) == failing ? Verdict::Fail : Verdict::Pass;
        m.readings.push_back(x);
    }
    return m;
}

// A finished run of a window's built-in plan: its first point fails on its first reading, is
// calibrated and passes as left.
Run sampleRun(WindowId window, const std::vector<Reading>& readings)
{
    // The window must have a built-in plan, since the result is dereferenced without a check.
    const Plan plan = *builtInPlan(window).plan;
    Run run;
    run.certificateNumber = "BENCH7-20240506-140327";
    run.kind = "guided";
    run.benchName = "BENCH7";
    run.benchVersion = "3.0.2";
    // 06:03:27 UTC is 14:03:27 eight hours further east, the time that stands in the certificate
    // number.
    run.started = QDateTime(QDate(2024, 5, 6), QTime(6, 3, 27), Qt::UTC);
    run.ended = run.started.addSecs(95);
    run.technician = "李明";
    run.model = window == WindowId::Diagnost84 ? "W847" : "W247";
    run.window = formName(window);
    run.address = 1;
    run.baud = 9600;
    run.voltageRange = 220;
    run.currentRange = 5;
    // The two figures are the standard's accuracy, in percent of reading and percent of range; the
    // last field says that its calibration is not overdue.
    run.source = {"标准源 XS-3030 S/N 1187", 0.05, 0.01, QDate(2025, 3, 1), false};
    run.planName = plan.name;
    run.planVersion = plan.version;
    for (std::size_t k = 0; k < plan.points.size(); ++k) {
        PointResult p;
        p.id = plan.points[k].id;
        p.instruction = instruction(window, plan.points[k], {220, 5});
        // Points start ten seconds apart, and their offsets cycle through 0, 0.1 and 0.2 of the
        // band, well within tolerance. Only the first point gets a failing reading.
        p.asFound = measured(readings, run.started.addSecs(10 * qint64(k)), 0.1 * double(k % 3), k == 0 ? 0 : -1);
        p.verdict = k == 0 ? Verdict::Fail : Verdict::Pass;
        if (k == 0) {
            // The times keep the order of a real run: found at 0 s, calibrated at 4 s, measured
            // again at 5 s, next point at 10 s.
            p.asLeft = measured(readings, run.started.addSecs(5), -0.05);
            p.verdict = Verdict::Pass;
            run.calibrations.push_back({p.id, "额定值校正 54（A相电压）", longPrivateFrame(1, 0x54, 0x40, 0x52, 0x54),
                                        QByteArray::fromHex("01d31a54fabe0000"), 8, run.started.addSecs(4)});
        }
        run.points.push_back(p);
    }
    // No engine judges this record, so its overall verdict is set by hand and has to agree with
    // the points above.
    run.overall = Verdict::Pass;
    run.finished = true;
    return run;
}

// The switch-input run: eight states at each of its twelve points, input 5 stuck open at 0xFF.
Run switchRun()
{
    // With an empty reading table the failing index matches nothing, so sampleRun supplies only
    // the plan's points and the run's details. The calibration and as-left result it gives the
    // first point are removed below.
    Run run = sampleRun(WindowId::DiagnostMD, {});
    run.model = "D905";
    run.voltageRange = run.currentRange = 0;
    run.calibrations.clear();
    for (PointResult& p : run.points) {
        p.asLeft.reset();
        p.asFound.readings.clear();
        for (int k = 0; k < 8; ++k) {
            ReadingResult r;
            r.name = QString("输入%1").arg(k + 1);
            r.shown = "0";
            r.verdict = Verdict::Pass;
            p.asFound.readings.push_back(r);
        }
        p.verdict = Verdict::Pass;
    }
    // Index 4 is input 5. The point and the whole run are marked as failed too, because no code
    // here derives their verdicts from the readings.
    run.points[1].asFound.readings[4].verdict = Verdict::Fail;
    run.points[1].verdict = Verdict::Fail;
    run.overall = Verdict::Fail;
    return run;
}

// Finds a labelled value among the two-cell rows; the first match wins. A missing label gives
// "(none)", which a failed comparison shows apart from a value that is there but empty.
QString field(const QList<QStringList>& csv, const QString& label)
{
    for (const QStringList& l : csv)
        if (l.size() == 2 && l[0] == label)
            return l[1];
    return "(none)";
}

// The page count comes from pdfinfo and the texts from pdftotext, so the two can be checked
// against each other.
struct Extracted {
    int pages = 0;
    QStringList pageTexts;
};

Extracted pdfText(const QString& path)
{
    Extracted e;
    QProcess info;
    info.start("pdfinfo", {path});
    info.waitForFinished();
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            e.pages = line.mid(6).trimmed().toInt();
    QProcess text;
    // -layout keeps the cells of a table row on one line, and "-" sends the text to standard
    // output.
    text.start("pdftotext", {"-layout", path, "-"});
    text.waitForFinished();
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page; it is dropped below to keep one entry a page.
    e.pageTexts = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    if (!e.pageTexts.isEmpty() && e.pageTexts.back().trimmed().isEmpty())
        e.pageTexts.removeLast();
    return e;
}

} // namespace

// Lets a Run be stored in a QVariant, which the "run" column of pdf_data needs. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(rx::calrun::Run)

class TestCertificate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps the other tests from running, so a missing tool is
        // reported once, by name, and not as empty page texts.
        QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext (poppler-utils) is needed");
    }

    void csvReadsBack()
    {
        const Run run = sampleRun(WindowId::Diagnost24, kSinglePhase);
        const QList<QStringList> csv = parseCsv(certificateCsv(run));
        QCOMPARE(csv.value(0), QStringList{"校准证书"});
        QCOMPARE(field(csv, "证书编号"), QString("BENCH7-20240506-140327"));
        QCOMPARE(field(csv, "技术员"), QString("李明"));
        QCOMPARE(field(csv, "模块型号"), QString("W247"));
        QCOMPARE(field(csv, "量程"), QString("电压 220 V，电流 5 A"));
        QCOMPARE(field(csv, "标准源准确度"), QString("读数的 0.05% + 量程的 0.01%"));
        QCOMPARE(field(csv, "标准源校准有效期至"), QString("2025-03-01"));
        QCOMPARE(field(csv, "校准计划"), run.planName + "（版本 1.0）");
        QCOMPARE(field(csv, "判定规则"), QString("简单接受"));
        QCOMPARE(field(csv, "运行状态"), QString("完成"));
        QCOMPARE(field(csv, "总结论"), QString("合格"));
        QCOMPARE(csv.back(), QStringList{"—— 以下空白 ——"});

        // The point table: one row per reading, as found and as left.
        qsizetype head = -1;
        // The heading is recognised by its first two cells, because the number of detail rows
        // before it is not fixed here.
        for (qsizetype k = 0; k < csv.size(); ++k)
            if (csv[k].value(0) == "测试点" && csv[k].value(1) == "设定")
                head = k;
        QVERIFY(head > 0);
        QCOMPARE(csv[head].size(), qsizetype(ColumnCount));
        QList<QStringList> rows;
        // The table ends at the first row with a different number of cells.
        for (qsizetype k = head + 1; k < csv.size() && csv[k].size() == ColumnCount; ++k)
            rows << csv[k];
        // Eight points with six readings each give 48 rows.
        QCOMPARE(rows.size(), qsizetype(8 * kSinglePhase.size()));
        const QStringList& first = rows[0];
        QCOMPARE(first[ColPoint], QString("U100-I100-PF1.0"));
        QCOMPARE(first[ColSetting], QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
        QCOMPARE(first[ColReading], QString("A相电压"));
        QCOMPARE(first[ColUnit], QString("V"));
        QCOMPARE(first[ColExpected], QString("220"));
        QCOMPARE(first[ColBand], QString("0.352"));
        // The first reading is put three bands off: 220 + 3 x 0.352 = 221.056, a deviation of 300%
        // of the band.
        QCOMPARE(first[ColFoundValue], QString("221.056"));
        QCOMPARE(first[ColFoundDeviation], QString("300.0"));
        // The uncertainty is a fifth of the band, 0.0704, printed as 0.07.
        QCOMPARE(first[ColFoundU], QString("0.07"));
        QCOMPARE(first[ColFoundVerdict], QString("不合格"));
        // 220 - 0.05 x 0.352 = 219.9824. The text in 'shown' has only six digits, 219.982, so this
        // cell has to come from the number itself.
        QCOMPARE(first[ColLeftValue], QString("219.9824"));
        QCOMPARE(first[ColLeftVerdict], QString("合格"));
        QStringList verdictsFound, verdictsLeft;
        for (const QStringList& r : rows) {
            verdictsFound << r[ColFoundVerdict];
            verdictsLeft << r[ColLeftVerdict];
        }
        QCOMPARE(verdictsFound.count("不合格"), 1);
        QCOMPARE(verdictsFound.count("合格"), rows.size() - 1);
        // Only the calibrated first point was measured again: six rows carry an as-left verdict
        // and the other 42 leave the cell empty.
        QCOMPARE(verdictsLeft.count("合格"), qsizetype(kSinglePhase.size()));
        QCOMPARE(verdictsLeft.count(""), rows.size() - qsizetype(kSinglePhase.size()));

        // The calibration with its frame and reply.
        bool found = false;
        // Rows of the point table begin with the same point id; the six cells tell a calibration
        // row apart from them.
        for (const QStringList& l : csv)
            if (l.value(0) == "U100-I100-PF1.0" && l.size() == 6) {
                QCOMPARE(l[1], QString("额定值校正 54（A相电压）"));
                QCOMPARE(l[2], QString::fromLatin1(longPrivateFrame(1, 0x54, 0x40, 0x52, 0x54).toHex(' ').toUpper()));
                QCOMPARE(l[3], QString("01 D3 1A 54 FA BE 00 00"));
                QCOMPARE(l[4], QString("8"));
                found = true;
            }
        // Without this the checks in the loop would pass unnoticed if no calibration row were
        // there.
        QVERIFY(found);
    }

    // An unfinished run says so, and what the technician confirmed about the standard.
    void anUnfinishedRunWithAnOverdueStandard()
    {
        Run run = sampleRun(WindowId::Diagnost24, kSinglePhase);
        // Cutting the run to three points leaves a passed-as-left, a passed and, once altered
        // below, an unmeasured one.
        run.points.resize(3);
        run.finished = false;
        run.stopReason = "技术员取消";
        run.overall = Verdict::NotMeasured;
        run.source.dueDate = QDate(2024, 4, 30);
        run.source.overdue = true;
        run.rule = DecisionRule::Guarded;
        // Two polls, not settled and no readings: the certificate must still give the point a row,
        // with empty cells and the number of readings taken.
        run.points[2].asFound = Measurement{run.started, 2, false, {}};
        run.points[2].verdict = Verdict::NotMeasured;
        const QList<QStringList> csv = parseCsv(certificateCsv(run));
        QCOMPARE(field(csv, "运行状态"), QString("未完成：技术员取消"));
        QCOMPARE(field(csv, "总结论"), QString("未完成（有测试点未测）"));
        QCOMPARE(field(csv, "标准源校准有效期至"), QString("2024-04-30（已过期，经技术员确认）"));
        QCOMPARE(field(csv, "判定规则"), QString("保护带接受"));
        const QString text = QString::fromUtf8(certificateCsv(run));
        QVERIFY(text.contains("判定规则：保护带接受。示值偏差不超过允差带减去扩展不确定度 U 为合格"));
        QVERIFY(text.contains("注意：标准源的校准已于 2024-04-30 到期"));
        QVERIFY(text.contains("U50-I50-PF0.707L"));
        QVERIFY(text.contains("未测,,,,,未稳定（2 次读数）"));
    }

    // The same record always gives the same certificate.
    void theSameRunGivesTheSameContent()
    {
        const Run run = sampleRun(WindowId::Diagnost84, kFourWire);
        const Run kept = run;
        QCOMPARE(certificateCsv(kept), certificateCsv(run));
        const CertificateContent a = certificateContent(run);
        const CertificateContent b = certificateContent(kept);
        QCOMPARE(a.fields, b.fields);
        QCOMPARE(a.points.size(), b.points.size());
        QCOMPARE(a.points.back().rows, b.points.back().rows);
    }

    void pdf_data()
    {
        QTest::addColumn<Run>("run");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("verdicts");
        QTest::newRow("single-phase: one page")
            << sampleRun(WindowId::Diagnost24, kSinglePhase) << 1 << QStringList{"不合格", "合格"};
        QTest::newRow("four-wire: the table breaks")
            << sampleRun(WindowId::Diagnost84, kFourWire) << 2 << QStringList{"不合格", "合格"};
        QTest::newRow("switch inputs") << switchRun() << 2 << QStringList{"不合格", "合格"};
    }
    void pdf()
    {
        QFETCH(Run, run);
        QFETCH(int, pages);
        QFETCH(QStringList, verdicts);
        QTemporaryDir dir;
        const QString path = dir.filePath("certificate.pdf");
        QString error;
        // The return value is the number of pages written; it is compared with the expected count
        // here and with what the PDF tools find below.
        QCOMPARE(writeCertificatePdf(run, path, &error), pages);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const Extracted e = pdfText(path);
        QCOMPARE(e.pages, pages);
        QCOMPARE(e.pageTexts.size(), qsizetype(pages));
        // The pages are joined because a text may fall on either side of a page break.
        const QString all = e.pageTexts.join('\n');
        for (const QString& s : {run.certificateNumber, run.model, run.technician, run.planName, run.source.identity})
            QVERIFY2(all.contains(s), qPrintable(s));
        for (const QString& v : verdicts)
            QVERIFY2(all.contains(v), qPrintable(v));
        QVERIFY(all.contains("总结论：" + verdictText(run.overall)));
        QVERIFY(all.contains("本证书的结果仅对所测模块有效。"));
        QVERIFY(all.contains("判定规则："));
        for (int n = 1; n <= pages; ++n) {
            const QString& page = e.pageTexts[n - 1];
            // pdftotext drops the spaces between Chinese and figures.
            QString bare = page;
            // Spaces are removed from the page and from the expected footer alike, so the
            // comparison does not depend on which of them pdftotext kept.
            bare.remove(' ');
            QVERIFY2(bare.contains(QString("第 %1 页 / 共 %2 页").arg(n).arg(pages).remove(' ')),
                     qPrintable(page.right(200)));
            QVERIFY(page.contains("证书编号：" + run.certificateNumber));
            // The table's heading stands on every page the table reaches.
            if (page.contains(run.points.back().id) || page.contains(run.points.front().id))
                QVERIFY(page.contains("校准前"));
            // The end mark after the last row only.
            QCOMPARE(page.contains("以下空白"), n == pages);
        }
        // Every point appears, none twice: the table breaks between points (the calibrated
        // first one is named again with its calibration).
        for (std::size_t k = 1; k < run.points.size(); ++k)
            QCOMPARE(all.count(run.points[k].id + " ") + all.count(run.points[k].id + "\n"), qsizetype(1));
    }

    // A folder that does not exist makes the write fail: the page count is 0 and the error text
    // names the path.
    void anUnwritablePathIsReported()
    {
        QString error;
        QCOMPARE(writeCertificatePdf(sampleRun(WindowId::Diagnost24, kSinglePhase), "/nonexistent/dir/c.pdf", &error),
                 0);
        QVERIFY2(error.startsWith("无法写入证书 /nonexistent/dir/c.pdf"), qPrintable(error));
    }
};

// Laying out a PDF needs fonts, and Qt's fonts need an application object.
QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
