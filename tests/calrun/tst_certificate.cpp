/*
 * Checks calibration certificates as text. Runs built by hand go through certificateCsv and
 * writeCertificatePdf, and the output is compared cell by cell or page by page. measured() gives
 * nominal readings a known deviation, sampleRun() assembles an approved run from such
 * measurements, and switchRun() reworks that into a run of on/off inputs. The tests build their
 * own runs, so no state passes from one to the next. CSV is read back through parseCsv and
 * field(); a PDF is read back through pdfText(), which starts external programs.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "calrun/certificate.h"
#include "calrun/plan.h"
#include "calrun/seal.h"
#include "calrun/uncertainty.h"
#include "csvread.h"
#include "link/frames.h"
#include "testsupport.h"
#include "testwin/windows.h"

using namespace rx;
using namespace rx::calrun;
using rxtest::parseCsv;

// The certificate made from a run's record: its CSV read back, and its PDF's pages and text as
// pdftotext extracts them.

namespace {

// One nominal reading from which measured() makes a result. The band is the permitted deviation
// either side of the expected value, in the reading's own unit; the unit is empty for the power
// factor.
struct Reading {
    const char* name;
    const char* unit;
    double expected;
    double band;
};

// The order matters: sampleRun makes index 0 fail at the first point, and csvReadsBack expects
// A相电压 in the first table row. 1100 W is 220 V times 5 A at power factor 1.
const std::vector<Reading> kSinglePhase{{"A相电压", "V", 220, 0.352},    {"A相电流", "A", 5, 0.008},
                                        {"总有功功率", "W", 1100, 3.85}, {"总无功功率", "var", 0, 3.85},
                                        {"功率因数", "", 1, 0.0035},     {"频率", "Hz", 55, 6}};
// Total power and its band are three times the single-phase ones: 3 x 1100 = 3300 W and 3 x 3.85 =
// 11.55. Ten readings a point instead of six make the table long enough to break across pages in
// pdf().
const std::vector<Reading> kFourWire{{"A相电压", "V", 220, 0.352},     {"A相电流", "A", 5, 0.008},
                                     {"B相电压", "V", 220, 0.352},     {"B相电流", "A", 5, 0.008},
                                     {"C相电压", "V", 220, 0.352},     {"C相电流", "A", 5, 0.008},
                                     {"总有功功率", "W", 3300, 11.55}, {"总无功功率", "var", 0, 11.55},
                                     {"功率因数", "", 1, 0.0035},      {"频率", "Hz", 55, 6}};

// Builds a settled measurement in which every reading is off by the same fraction of its own band:
// offset 0.1 puts 220 V with a band of 0.352 at 220.0352. The reading at index 'failing' ignores
// the offset and lies three bands off; -1 matches no index, so nothing fails.
Measurement measured(const std::vector<Reading>& readings, const QDateTime& at, double offset, int failing = -1)
{
    // Five readings taken and settled. The unfinished run uses the same fields with 2 and false,
    // which the certificate words as 未稳定（2 次读数）.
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
        x.deviation = off;
        x.deviationPercentOfBand = off / r.band * 100;
        x.samples = {x.value, x.value};
        // U = band / 5, k = 2, from one rectangular component.
        x.budget = combine({rectangular("标准器电压", r.band / 10 * std::sqrt(3.0), r.unit)});
        // The verdict is set by index and not worked out from the deviation, so an offset beyond 1
        // would still be marked as a pass.
        x.verdict = int(k) == failing ? Verdict::Fail : Verdict::Pass;
        m.readings.push_back(x);
    }
    return m;
}

// A finished run of a window's built-in plan: its first point fails on its first reading, is
// calibrated and passes as left.
Run sampleRun(WindowId window, const std::vector<Reading>& readings)
{
    // The built-in plan is dereferenced unchecked, and points[0] is used further down, so the
    // window passed in must have a built-in plan with at least one point.
    const Plan plan = *builtInPlan(window).plan;
    Run run;
    run.certificateNumber = "BENCH7-20240506-140327";
    run.kind = "guided";
    run.benchName = "BENCH7";
    run.benchVersion = "3.0.2";
    // Kept in UTC. The tests convert with toLocalTime() before comparing, so the expected dates
    // follow the time zone of the machine that runs them.
    run.started = QDateTime(QDate(2024, 5, 6), QTime(6, 3, 27), Qt::UTC);
    run.ended = run.started.addSecs(95);
    run.technician = "李明";
    run.model = window == WindowId::Diagnost84 ? "W847" : "W247";
    run.window = formName(window);
    run.serial = "W2470017";
    run.asset = "ZC-0815";
    run.customer = "某供电公司";
    run.lab = {"某计量检测实验室", "某市某路 1 号"};
    run.environment = {23.4, 48.0};
    run.address = 1;
    run.baud = 9600;
    run.voltageRange = 220;
    run.currentRange = 5;
    run.standard.standard.id = "STD-7";
    run.standard.standard.maker = "Maker";
    run.standard.standard.model = "XS-3030";
    run.standard.standard.serial = "1187";
    run.standard.standard.certificate = "C-2024-018";
    run.standard.standard.calibratedBy = "某计量院";
    // Later than the run's start, so the standard is in date. anUnfinishedRunWithAnOverdueStandard
    // moves it to before the start and sets the overdue flag itself, as nothing here derives one
    // from the other.
    run.standard.standard.due = QDate(2025, 3, 1);
    run.standard.standard.traceability = "溯源至国家电能计量基准";
    // The voltage entry is relative, the angle entry absolute: csvReadsBack expects 0.05% of
    // reading plus 0.01% of range for the first, and plain 0.05° for the second.
    run.standard.standard.accuracy = {{Function::Voltage, 0, 0.05, 0.01, 0}, {Function::PhaseAngle, 0, 0, 0, 0.05}};
    run.standard.identity = "Maker,XS-3030,1187,2.0";
    run.planName = plan.name;
    run.planVersion = plan.version;
    // Every point of the plan gets the same nominal readings, whatever its setting asks for. Only
    // the deviations differ, so the figures suit tests of layout and rounding, not of the plan's
    // physics.
    for (std::size_t k = 0; k < plan.points.size(); ++k) {
        PointResult p;
        p.id = plan.points[k].id;
        p.instruction = instruction(window, plan.points[k], {220, 5});
        // As found, the offsets cycle through 0, 0.1 and 0.2 of the band. At point 0 the first
        // reading is forced to three bands off, while its other readings lie exactly on nominal.
        p.asFound = measured(readings, run.started.addSecs(10 * qint64(k)), 0.1 * double(k % 3), k == 0 ? 0 : -1);
        // Adjusted after the as-found pass, every point measured again.
        p.asLeft = measured(readings, run.started.addSecs(100 + 10 * qint64(k)), k == 0 ? -0.001 : 0.05);
        p.verdict = Verdict::Pass;
        run.points.push_back(p);
    }
    // Tied by its id to the first point, the one that failed as found. csvReadsBack looks the row
    // up by that id, and pdf() leaves that point out of its once-only count because the
    // calibration names it again.
    run.calibrations.push_back({plan.points[0].id, "额定值校正 54（A相电压）",
                                longPrivateFrame(1, 0x54, 0x40, 0x52, 0x54), QByteArray::fromHex("01d31a54fabe0000"), 8,
                                run.started.addSecs(95)});
    // The run's verdicts are written by hand, not summed up from the points. A change to the
    // deviations above has to be matched here, or the certificate's conclusions will contradict
    // its table.
    run.asFoundVerdict = Verdict::Fail;
    run.asLeftVerdict = Verdict::Pass;
    run.overall = Verdict::Pass;
    run.finished = true;
    run.planText = planJson(plan);
    // With an approval the certificate comes out as issued. Tests that want a draft or an
    // unapproved record clear this with an empty value.
    run.approval = {"张主任", run.started.addSecs(3600)};
    return run;
}

// The switch-input run: eight states at each of its twelve points, input 5 stuck open at 0xFF.
Run switchRun()
{
    // An empty reading list gives measurements without readings, yet still one result for each
    // point of the plan; the loop below fills them in.
    Run run = sampleRun(WindowId::DiagnostMD, {});
    run.model = "D905";
    run.voltageRange = run.currentRange = 0;
    run.calibrations.clear();
    for (PointResult& p : run.points) {
        // Switch inputs are not adjusted, so there is no as-left pass, in keeping with the
        // calibrations cleared above.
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
    // Point and input both count from 0 here: the second point, and input 5 at index 4. The
    // point's verdict and the run's are set along with it, since neither follows from the reading.
    run.points[1].asFound.readings[4].verdict = Verdict::Fail;
    run.points[1].verdict = Verdict::Fail;
    run.overall = Verdict::Fail;
    return run;
}

// Gives the value of the first two-cell row with this label; rows of any other width, such as
// those of the point table, are passed over. "(none)" tells a missing row from an empty value, and
// tests compare with it to prove that a row is absent.
QString field(const QList<QStringList>& csv, const QString& label)
{
    for (const QStringList& l : csv)
        if (l.size() == 2 && l[0] == label)
            return l[1];
    return "(none)";
}

struct Extracted {
    int pages = 0;
    QStringList pageTexts;
};

// Takes the page count from pdfinfo and the text from pdftotext, so the two can be checked against
// each other. If neither program starts, the result is 0 pages and no texts.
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
    // -layout keeps the table's columns side by side, and "-" sends the text to standard output
    // instead of a file.
    text.start("pdftotext", {"-layout", path, "-"});
    text.waitForFinished();
    e.pageTexts = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    // pdftotext ends each page with a form feed, the last one too, so the split leaves an empty
    // piece behind. Without dropping it a two-page document would count as three.
    if (!e.pageTexts.isEmpty() && e.pageTexts.back().trimmed().isEmpty())
        e.pageTexts.removeLast();
    return e;
}

} // namespace

// Lets a whole Run be a column of test data, as pdf_data() and QFETCH in pdf() need. It has to
// stand outside every namespace and ahead of its first use.
Q_DECLARE_METATYPE(rx::calrun::Run)

class TestCertificate : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the other tests and runs none of them if it fails, so a missing
    // pdftotext shows up once, by name, instead of as empty page texts later.
    void initTestCase()
    {
        RX_NEEDS_PDFTOTEXT();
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
        QCOMPARE(field(csv, "标准器"), QString("Maker XS-3030，编号 1187"));
        QCOMPARE(field(csv, "标准器应答"), QString("Maker,XS-3030,1187,2.0"));
        QCOMPARE(field(csv, "标准器证书"), QString("C-2024-018（某计量院）"));
        QCOMPARE(field(csv, "标准器准确度"), QString("电压 读数的 0.05% + 量程的 0.01%；相位角 0.05°"));
        QCOMPARE(field(csv, "标准器有效期至"), QString("2025-03-01"));
        QCOMPARE(field(csv, "溯源"), QString("溯源至国家电能计量基准"));
        // Put together from the run, so a new name or version of the built-in plan does not break
        // this check.
        QCOMPARE(field(csv, "校准方法"), run.planName + "（版本 " + run.planVersion + "）");
        // What a calibration certificate carries: the laboratory, the customer, the item by its
        // serial number, the dates of calibration and issue, the conditions, the conformity's
        // reference, who approved it, and its seal.
        QCOMPARE(field(csv, "实验室"), QString("某计量检测实验室"));
        QCOMPARE(field(csv, "实验室地址"), QString("某市某路 1 号"));
        QCOMPARE(field(csv, "客户"), QString("某供电公司"));
        QCOMPARE(field(csv, "出厂编号"), QString("W2470017"));
        QCOMPARE(field(csv, "资产编号"), QString("ZC-0815"));
        QVERIFY(field(csv, "校准日期").startsWith(run.started.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(field(csv, "签发日期"), run.approval.at.toLocalTime().date().toString(Qt::ISODate));
        QCOMPARE(field(csv, "环境条件"), QString("温度 23.4 °C，相对湿度 48 %"));
        QVERIFY(field(csv, "符合性依据").contains(run.planName));
        QCOMPARE(field(csv, "批准"), "张主任（" + run.approval.at.toLocalTime().date().toString(Qt::ISODate) + "）");
        QCOMPARE(field(csv, "内容校验码"), contentHash(run));
        QCOMPARE(field(csv, "内容校验码").size(), 64);
        QCOMPARE(field(csv, "标记"), QString("(none)")); // issued, the original
        QCOMPARE(field(csv, "判定规则"), QString("简单接受"));
        QCOMPARE(field(csv, "校准前结论"), QString("不合格"));
        QCOMPARE(field(csv, "校准后结论"), QString("合格"));
        QCOMPARE(field(csv, "调整"), QString("已调整（见校准命令）"));
        QCOMPARE(field(csv, "运行状态"), QString("完成"));
        QCOMPARE(field(csv, "总结论"), QString("合格"));
        QCOMPARE(csv.back(), QStringList{"—— 以下空白 ——"});

        // The point table: one row per reading, as found and as left.
        qsizetype head = -1;
        for (qsizetype k = 0; k < csv.size(); ++k)
            if (csv[k].value(0) == "测试点" && csv[k].value(1) == "设定")
                head = k;
        // Also guards the indexing below: with no heading found, head is still -1.
        QVERIFY(head > 0);
        QCOMPARE(csv[head].size(), qsizetype(ColumnCount));
        QList<QStringList> rows;
        // The table ends at the first row of another width, so the budget and calibration rows
        // after it are not collected.
        for (qsizetype k = head + 1; k < csv.size() && csv[k].size() == ColumnCount; ++k)
            rows << csv[k];
        // Eight points of six readings make 48 rows. As found and as left share a row, so two
        // passes do not double the count.
        QCOMPARE(rows.size(), qsizetype(8 * kSinglePhase.size()));
        const QStringList& first = rows[0];
        QCOMPARE(first[ColPoint], QString("U100-I100-PF1.0"));
        QCOMPARE(first[ColSetting], QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
        QCOMPARE(first[ColReading], QString("A相电压"));
        QCOMPARE(first[ColUnit], QString("V"));
        QCOMPARE(first[ColExpected], QString("220"));
        QCOMPARE(first[ColBand], QString("0.352"));
        // U = 0.0704 V to two digits, 0.070; the value and deviation to its place.
        QCOMPARE(first[ColFound + CellValue], QString("221.056"));
        QCOMPARE(first[ColFound + CellDeviation], QString("1.056"));
        QCOMPARE(first[ColFound + CellDeviationOfBand], QString("300.0"));
        QCOMPARE(first[ColFound + CellU], QString("0.070"));
        QCOMPARE(first[ColFound + CellK], QString("2.00"));
        QCOMPARE(first[ColFound + CellRatio], QString("5.0:1"));
        QCOMPARE(first[ColFound + CellVerdict], QString("不合格"));
        // 0.00035 V low as left: a rounded zero carries no sign.
        QCOMPARE(first[ColLeft + CellValue], QString("220.000"));
        QCOMPARE(first[ColLeft + CellDeviation], QString("0.000"));
        // The sign stays here, unlike in the deviation: -0.001 of the band is -0.1 %, which does
        // not round to zero at one decimal.
        QCOMPARE(first[ColLeft + CellDeviationOfBand], QString("-0.1"));
        QCOMPARE(first[ColLeft + CellVerdict], QString("合格"));
        QStringList verdictsFound, verdictsLeft;
        for (const QStringList& r : rows) {
            verdictsFound << r[ColFound + CellVerdict];
            verdictsLeft << r[ColLeft + CellVerdict];
            // Looks for a signed zero in every cell of the table: "-0" and "-0.000" match the
            // pattern, "-0.1" does not.
            for (const QString& cell : r)
                QVERIFY2(!QRegularExpression("^-0(\\.0+)?$").match(cell).hasMatch(), qPrintable(r.join(',')));
        }
        QCOMPARE(verdictsFound.count("不合格"), 1);
        // The list counts whole cells, so 不合格 is not taken for 合格: 47 of the 48 rows pass as
        // found, and all 48 as left.
        QCOMPARE(verdictsFound.count("合格"), rows.size() - 1);
        QCOMPARE(verdictsLeft.count("合格"), rows.size());

        // Every reading's budget, as found and as left, with its sum and its samples.
        int components = 0, sums = 0;
        for (const QStringList& l : csv) {
            if (l.value(0) != "U100-I100-PF1.0" || l.value(2) != "A相电压")
                continue;
            // Adds 1 when the row names the component. The single component appears once as found
            // and once as left, hence 2, and the same holds for the sums.
            components += l.value(3) == "标准器电压";
            if (l.value(3) == "合成") {
                ++sums;
                QVERIFY2(l.value(4).startsWith("k = 2.00，U = 0.070 V"), qPrintable(l.join(',')));
            }
        }
        QCOMPARE(components, 2);
        QCOMPARE(sums, 2);
        const QString text = QString::fromUtf8(certificateCsv(run));
        QVERIFY(text.contains("包含因子 k = 2.00，包含概率约 95 %"));
        QVERIFY(text.contains("校准前为调整前对全部测试点的测量"));

        // The calibration with its frame and reply.
        bool found = false;
        for (const QStringList& l : csv)
            if (l.value(0) == "U100-I100-PF1.0" && l.size() == 6) {
                QCOMPARE(l[1], QString("额定值校正 54（A相电压）"));
                QCOMPARE(l[2], QString::fromLatin1(longPrivateFrame(1, 0x54, 0x40, 0x52, 0x54).toHex(' ').toUpper()));
                QCOMPARE(l[3], QString("01 D3 1A 54 FA BE 00 00"));
                QCOMPARE(l[4], QString("8"));
                found = true;
            }
        // Without this the loop would pass unnoticed if no row of six cells began with the point's
        // id.
        QVERIFY(found);
    }

    // An unfinished run says so, and what the technician confirmed about the standard.
    void anUnfinishedRunWithAnOverdueStandard()
    {
        Run run = sampleRun(WindowId::Diagnost24, kSinglePhase);
        run.points.resize(3);
        run.finished = false;
        run.stopReason = "技术员取消";
        run.overall = Verdict::NotMeasured;
        run.standard.standard.due = QDate(2024, 4, 30);
        run.standard.overdue = true;
        run.standard.overrideReason = "送检期间的备用";
        run.standard.overrideBy = "张主任";
        run.rule = DecisionRule::Guarded;
        // Two readings taken, never settled, and no results to show.
        run.points[2].asFound = Measurement{run.started, 2, false, {}};
        run.points[2].verdict = Verdict::NotMeasured;
        const QList<QStringList> csv = parseCsv(certificateCsv(run));
        QCOMPARE(field(csv, "运行状态"), QString("未完成：技术员取消"));
        QCOMPARE(field(csv, "总结论"), QString("未完成（有测试点未测）"));
        QCOMPARE(field(csv, "标准器有效期至"),
                 QString("2024-04-30（已过期；使用理由：送检期间的备用；决定人：张主任）"));
        QCOMPARE(field(csv, "判定规则"), QString("保护带接受"));
        const QString text = QString::fromUtf8(certificateCsv(run));
        QVERIFY(text.contains("判定规则：保护带接受。示值偏差不超过允差减去扩展不确定度 U 为合格"));
        QVERIFY(
            text.contains("注意：标准器的校准已过有效期（2024-04-30），经 张主任 决定使用，理由：送检期间的备用。"));
        QVERIFY(text.contains("U50-I50-PF0.707L"));
        // CellCount + 1 commas between two texts enclose CellCount empty cells: the as-left group
        // stays blank between the verdict 未测 and the remark.
        QVERIFY(text.contains("未测" + QString(CellCount + 1, ',') + "未稳定（2 次读数）"));
    }

    // Marked on every page: a draft until approved, a copy made again, one replaced.
    void marks_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("supersededBy");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("issued") << true << false << "" << QStringList{};
        QTest::newRow("awaiting approval") << false << false << "" << QStringList{"草稿"};
        QTest::newRow("a copy") << true << true << "" << QStringList{"副本"};
        // Marks add up, and the copy mark comes before the replacement; the comparison in marks()
        // depends on that order.
        QTest::newRow("replaced") << true << true << "B-1/R1" << QStringList{"副本", "已被 B-1/R1 替代"};
    }
    void marks()
    {
        QFETCH(bool, approved);
        QFETCH(bool, copy);
        QFETCH(QString, supersededBy);
        QFETCH(QStringList, marks);
        Run run = sampleRun(WindowId::Diagnost24, kSinglePhase);
        if (!approved)
            run.approval = {};
        const CertificateMarks m{copy, supersededBy};
        QCOMPARE(certificateContent(run, m).marks, marks);
        QStringList csvMarks;
        for (const QStringList& l : parseCsv(certificateCsv(run, m)))
            if (l.value(0) == "标记")
                csvMarks << l.value(1);
        QCOMPARE(csvMarks, marks);
        // Checked in both directions: the issue date reads 待批准 exactly when approval is lacking,
        // and the content hash on the next line is missing in the same case.
        QCOMPARE(field(parseCsv(certificateCsv(run, m)), "签发日期") == "待批准", !approved);
        QCOMPARE(field(parseCsv(certificateCsv(run, m)), "内容校验码") == "(none)", !approved);
        QTemporaryDir dir;
        const QString path = dir.filePath("c.pdf");
        QString error;
        const int pages = writeCertificatePdf(run, path, &error, m);
        QVERIFY2(pages > 0, qPrintable(error));
        const Extracted e = pdfText(path);
        // Spaces are removed from both sides because pdftotext does not keep them reliably between
        // Chinese and figures. The "issued" row has no marks, so for it this loop checks nothing.
        for (const QString& page : e.pageTexts)
            for (const QString& mark : marks)
                QVERIFY2(QString(page).remove(' ').contains(QString(mark).remove(' ')), qPrintable(mark));
    }

    // No points: no document at all. Unfinished: a record that says it is none and names the
    // points not measured, never a certificate.
    void noPointsNoCertificate()
    {
        Run run = sampleRun(WindowId::Diagnost24, kSinglePhase);
        run.points.clear();
        QTemporaryDir dir;
        QString why;
        QVERIFY(writeCertificateFiles(run, dir.path(), &why).isEmpty());
        QCOMPARE(why, QString("无测试点，不出具证书"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        // Two kinds of unmeasured point: the second is in the record but marked as not measured,
        // while the fourth and later ones were never reached. The text must name both, in plan
        // order.
        Run cut = sampleRun(WindowId::Diagnost24, kSinglePhase);
        cut.points.resize(3);
        cut.finished = false;
        cut.approval = {};
        cut.points[1].verdict = Verdict::NotMeasured;
        const QList<QStringList> csv = parseCsv(certificateCsv(cut));
        QCOMPARE(csv.value(0), QStringList{"未完成记录"});
        const QString text = QString::fromUtf8(certificateCsv(cut));
        QVERIFY(!text.contains("校准证书"));
        QVERIFY(!text.contains("草稿")); // not a certificate, so no draft of one either
        // The fourth point's id comes from a fresh full run, since the shortened one holds only
        // three points.
        QVERIFY2(text.contains("本记录不是证书：校准未完成，未测的测试点：" + cut.points[1].id + "、"
                               + sampleRun(WindowId::Diagnost24, kSinglePhase).points[3].id),
                 qPrintable(text));
    }

    // The same record always gives the same certificate.
    void theSameRunGivesTheSameContent()
    {
        const Run run = sampleRun(WindowId::Diagnost84, kFourWire);
        // A separate object with equal values, so the output has to depend on the run's contents
        // alone.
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
        // The expected page count depends on the layout: more readings, longer statements or other
        // spacing can change it and call for new numbers here.
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("verdicts");
        QTest::newRow("single-phase: the statements on a page of their own")
            << sampleRun(WindowId::Diagnost24, kSinglePhase) << 2 << QStringList{"不合格", "合格"};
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
        // The count returned by the writer must agree with the one from pdfinfo and with the
        // number of page texts below.
        QCOMPARE(writeCertificatePdf(run, path, &error), pages);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const Extracted e = pdfText(path);
        QCOMPARE(e.pages, pages);
        QCOMPARE(e.pageTexts.size(), qsizetype(pages));
        const QString all = e.pageTexts.join('\n');
        for (const QString& s : {run.certificateNumber, run.model, run.technician, run.planName, run.standard.identity})
            QVERIFY2(all.contains(s), qPrintable(s));
        QString bareAll = all;
        bareAll.remove(' ');
        // The switch run is exempt: its readings are states without an uncertainty budget, so no
        // coverage statement is required of it.
        QVERIFY(run.window == "DiagnostMD" || bareAll.contains("包含概率约95%"));
        for (const QString& s : {run.lab.name, run.serial, run.customer, QString("签发日期"), QString("环境条件"),
                                 QString("溯源"), QString("符合性依据"), QString("批准"), run.approval.by})
            QVERIFY2(bareAll.contains(QString(s).remove(' ')), qPrintable(s));
        for (const QString& v : verdicts)
            QVERIFY2(all.contains(v), qPrintable(v));
        QVERIFY(all.contains("总结论：" + verdictText(run.overall)));
        QVERIFY(all.contains("本证书的结果仅对所测模块有效。"));
        QVERIFY(all.contains("判定规则："));
        for (int n = 1; n <= pages; ++n) {
            const QString& page = e.pageTexts[n - 1];
            // pdftotext drops the spaces between Chinese and figures.
            QString bare = page;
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

    void anUnwritablePathIsReported()
    {
        // The path lies in a directory that does not exist. The writer must return 0 pages and
        // begin its message with the path; the check leaves room for a reason after it.
        QString error;
        QCOMPARE(writeCertificatePdf(sampleRun(WindowId::Diagnost24, kSinglePhase), "/nonexistent/dir/c.pdf", &error),
                 0);
        QVERIFY2(error.startsWith("无法写入证书 /nonexistent/dir/c.pdf"), qPrintable(error));
    }
};

// Supplies main() and the application object the tests run under. The moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
