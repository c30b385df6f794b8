// The seal of an issued certificate, the certificate made again from the store, and amendments:
// on the bench's SQLite file and on the PostgreSQL server alike. A record is altered as a user
// with a database tool would alter it: plain SQL on the file.
#include <QTest>
#include <cmath>
#include <functional>

#include "calrun/certificate.h"
#include "calrun/plan.h"
#include "calrun/seal.h"
#include "csvread.h"
#include "dialects.h"
#include "results/amendment.h"
#include "results/reissue.h"
#include "results/store.h"
#include "resultstest.h"
#include "testsupport.h"
#include "testwin/windows.h"

using namespace rx;
using namespace rx::results;
using rxtest::dialects;
using rxtest::freshStore;

namespace {

// Number given to the sample run in this file's tests. Amendment numbers are built on it ("/R1",
// "/R2"), and the expected refusal texts are filled in with it, so a new value here needs no
// change further down.
const QString kNumber = QStringLiteral("B1-20250314-00001");
// The time carries 250 milliseconds and is in UTC on purpose: a store that rounded to the second
// or shifted the zone would give back another approval time than the one sealed, and the
// comparisons of runs and canonical forms below would show it.
const calrun::Approval kApproval{QStringLiteral("张主任"), QDateTime(QDate(2025, 3, 15), QTime(8, 0, 0, 250), Qt::UTC)};

// The sample run kept as a guided run keeps it and issued: the record as kept.
std::optional<calrun::Run> issue(Store& store, const calrun::Run& run, QString* why)
{
    // The order matters: approveRun finds the run by its number, so the run has to be in the store
    // first. A failure of either step comes back as nullopt, with the caller's `why` handed to
    // both.
    if (!rxtest::keepRun(store, run, why))
        return std::nullopt;
    // What is returned is the store's answer and not the run passed in, so callers can compare the
    // record as kept with the one they built.
    return store.approveRun(run.certificateNumber, kApproval, why);
}

// Whether every page of a certificate's PDF carries a mark, and how many pages it has.
int pagesMarked(const QString& pdf, const QString& mark)
{
    // Text taken from a PDF page is searched with the mark's blanks removed, so a mark written as
    // "已被 X 替代" is looked for as "已被X替代". A mark can therefore be passed here just as the
    // certificate words it.
    const QStringList pages = rxtest::pdfPages(pdf);
    // The first page without the mark ends the count with -1, so a positive result means that
    // every page has it. A PDF that yields no pages gives 0, which is why callers ask for more
    // than 0 or compare with a page count they know.
    for (const QString& page : pages)
        if (!page.contains(QString(mark).remove(QLatin1Char(' '))))
            return -1;
    return int(pages.size());
}

// A change to one field of a run's record.
using Change = std::function<void(calrun::Run&)>;

} // namespace

// Lets QTest carry a std::function in a data column and QFETCH take it out again. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace, before the first
// addColumn<Change>.
Q_DECLARE_METATYPE(Change)

class TestReissue : public QObject {
    Q_OBJECT
private slots:
    // One row for each field tried: a name and a function that alters a copy of the sample run. A
    // row that assigns a fixed value works only while the sample holds a different one; if the
    // sample's overall verdict became Pass, for instance, that row would change nothing and fail.
    void theSealCoversWhatTheCertificateStates_data()
    {
        using calrun::Run;
        QTest::addColumn<bool>("finished");
        QTest::addColumn<Change>("change");
        // Rows are for a finished, approved run unless they say otherwise. The last three pass
        // false, because what they alter is looked for in the record of an unfinished run.
        const auto row = [](const char* name, Change change, bool finished = true) {
            QTest::newRow(name) << finished << change;
        };
        // The written-out reference return type is needed: with plain deduction the lambda would
        // return a copy of the reading, and the changes made through it would never reach the run.
        // It picks the first as-found reading of the second point.
        const auto reading = [](Run& r) -> calrun::ReadingResult& { return r.points[1].asFound.readings[0]; };
        row("number", [](Run& r) { r.certificateNumber += "X"; });
        row("bench", [](Run& r) { r.benchName = "B9"; });
        row("version", [](Run& r) { r.benchVersion = "3.0.3"; });
        row("calibrated on", [](Run& r) { r.started = r.started.addDays(-1); });
        row("technician", [](Run& r) { r.technician = "李工"; });
        row("model", [](Run& r) { r.model = "W257"; });
        row("window", [](Run& r) { r.window = "Diagnost64"; });
        row("serial", [](Run& r) { r.serial = "W2470018"; });
        row("asset", [](Run& r) { r.asset = "ZC-1"; });
        row("customer", [](Run& r) { r.customer = "某公司"; });
        row("laboratory", [](Run& r) { r.lab.name = "某实验室"; });
        row("laboratory's address", [](Run& r) { r.lab.address = "某路 2 号"; });
        row("temperature", [](Run& r) { r.environment.temperatureC = 23.5; });
        row("humidity", [](Run& r) { r.environment.humidityPercent = 45; });
        row("address", [](Run& r) { r.address = 18; });
        row("baud", [](Run& r) { r.baud = 19200; });
        row("voltage range", [](Run& r) { r.voltageRange = 100; });
        row("current range", [](Run& r) { r.currentRange = 1; });
        row("standard's maker", [](Run& r) { r.standard.standard.maker = "M2"; });
        row("standard's serial", [](Run& r) { r.standard.standard.serial = "A1235"; });
        row("standard's id", [](Run& r) { r.standard.standard.id = "STD-3001"; });
        row("standard's answer", [](Run& r) { r.standard.identity = "MAKER,STD-3000,A1234,1.03"; });
        row("standard's certificate", [](Run& r) { r.standard.standard.certificate = "C-2024-2"; });
        row("standard's laboratory", [](Run& r) { r.standard.standard.calibratedBy = "另一计量院"; });
        row("standard's due date", [](Run& r) { r.standard.standard.due = r.standard.standard.due.addDays(1); });
        row("standard's traceability", [](Run& r) { r.standard.standard.traceability = "溯源至另一基准"; });
        // The list of accuracy terms is indexed without a check, so the sample's standard must
        // have at least one. The same holds for the points, readings, components and calibrations
        // indexed in the rows below.
        row("standard's accuracy", [](Run& r) { r.standard.standard.accuracy[0].ofReading = 0.02; });
        row("standard overdue's reason", [](Run& r) { r.standard.overrideReason = "另一理由"; });
        row("standard overdue's decider", [](Run& r) { r.standard.overrideBy = "李主任"; });
        row("plan", [](Run& r) { r.planName = "另一方案"; });
        row("plan's version", [](Run& r) { r.planVersion = "1.3"; });
        row("decision rule", [](Run& r) { r.rule = calrun::DecisionRule::Guarded; });
        row("as-found verdict", [](Run& r) { r.asFoundVerdict = calrun::Verdict::Pass; });
        row("as-left verdict", [](Run& r) { r.asLeftVerdict = calrun::Verdict::Pass; });
        row("overall verdict", [](Run& r) { r.overall = calrun::Verdict::Pass; });
        row("approver", [](Run& r) { r.approval.by = "王主任"; });
        row("issued on", [](Run& r) { r.approval.at = r.approval.at.addDays(1); });
        row("what it amends", [](Run& r) { r.amends = "B1-20250101-00001"; });
        row("why it amends", [](Run& r) {
            r.amends = "B1-20250101-00001";
            r.amendment = "x";
        });
        row("a point's id", [](Run& r) { r.points[0].id = "U99"; });
        row("a point's setting", [](Run& r) { r.points[0].instruction = "另一设定"; });
        // The number of polls is altered while the readings stay as they are, so the seal has to
        // take it from the run itself and cannot rest on the measured values alone.
        row("a point's polls", [](Run& r) { r.points[1].asFound.polls = 0; });
        row("a point settled", [](Run& r) { r.points[0].asFound.settled = false; });
        row("a reading's name", [reading](Run& r) { reading(r).name = "B相电压"; });
        row("a reading's unit", [reading](Run& r) { reading(r).unit = "kV"; });
        row("a reading's expected value", [reading](Run& r) { reading(r).expected = 221; });
        row("a reading's band", [reading](Run& r) { reading(r).band = 0.5; });
        // The value moves without its deviation, and the next row moves the deviation without the
        // value. Nothing recomputes one from the other here, so each has to enter the seal by
        // itself.
        row("a reading's value", [reading](Run& r) { reading(r).value += 0.01; });
        row("a reading's deviation", [reading](Run& r) { reading(r).deviation += 0.01; });
        row("a reading's deviation of its band", [reading](Run& r) { reading(r).deviationPercentOfBand = 12; });
        row("a reading's U", [reading](Run& r) { reading(r).budget.expanded = 0.5; });
        row("a reading's k", [reading](Run& r) { reading(r).budget.k = 2; });
        row("a reading's combined u", [reading](Run& r) { reading(r).budget.combined = 0.2; });
        row("a reading's degrees of freedom", [reading](Run& r) { reading(r).budget.dof = 7; });
        row("a component's u", [reading](Run& r) { reading(r).budget.components[0].standardUncertainty = 0.1; });
        row("a component's coefficient", [reading](Run& r) { reading(r).budget.components[0].sensitivity = 2; });
        row("a component's name", [reading](Run& r) { reading(r).budget.components[0].name = "另一分量"; });
        // Adds a raw sample and leaves the mean and the budget untouched: the samples behind a
        // reading are sealed along with the results drawn from them.
        row("a reading's samples", [reading](Run& r) { reading(r).samples.push_back(1); });
        row("a reading's rule", [reading](Run& r) { reading(r).rule = calrun::DecisionRule::Guarded; });
        row("a reading's verdict", [reading](Run& r) { reading(r).verdict = calrun::Verdict::Pass; });
        row("a reading's note", [reading](Run& r) { reading(r).note = "另一说明"; });
        // Follows asLeft without testing it, so the sample's first point must have been measured
        // again after calibration.
        row("a reading as left", [](Run& r) { r.points[0].asLeft->readings[0].value += 0.01; });
        // One byte of the frame is enough. The frame needs at least two bytes in the sample, and
        // its second must not already be 'x'.
        row("a calibration's frame", [](Run& r) { r.calibrations[0].frame[1] = 'x'; });
        row("a calibration's reply", [](Run& r) { r.calibrations[0].reply.clear(); });
        row("a calibration's count", [](Run& r) { r.calibrations[0].count = 4; });
        row("a calibration's time", [](Run& r) { r.calibrations[0].at = r.calibrations[0].at.addSecs(1); });
        row("a calibration's command", [](Run& r) { r.calibrations[0].command = "额定值校正 56"; });
        row(
            "why it ended", [](Run& r) { r.stopReason = "标准源没有回答"; }, false);
        // Starts from an unfinished run, since setting the flag on a finished one would change
        // nothing.
        row(
            "finished", [](Run& r) { r.finished = true; }, false);
        // Replaces the kept plan text with the JSON of the built-in plan for another window. The
        // plan is dereferenced unchecked, so there has to be a built-in one for that window.
        row(
            "the plan kept",
            [](Run& r) { r.planText = calrun::planJson(*calrun::builtInPlan(WindowId::Diagnost24).plan); }, false);
    }
    // Whatever a certificate states, a change to it is a change to the seal: each change here
    // gives another certificate, and another seal.
    void theSealCoversWhatTheCertificateStates()
    {
        QFETCH(bool, finished);
        QFETCH(Change, change);
        calrun::Run run = rxtest::sampleRun(kNumber);
        run.finished = finished;
        // Approval goes with a finished run only, so the unfinished rows compare two records that
        // were never issued.
        if (finished)
            run.approval = kApproval;
        // A full copy is altered and the first run left alone, so the two differ by what the row
        // did and nothing else.
        calrun::Run changed = run;
        change(changed);
        // This comes first to prove the row itself: if the CSV stayed the same, the field would
        // not be something the certificate states, and a different hash would say nothing about
        // the rule under test.
        QVERIFY2(calrun::certificateCsv(changed) != calrun::certificateCsv(run), "the certificate states it");
        QVERIFY(calrun::contentHash(changed) != calrun::contentHash(run));
    }

    // A run with what a store keeps otherwise than it was written (zeros of both signs, an
    // infinity, times to the millisecond, texts of every kind) is written to the bench's file
    // and to the server and read back: from each the same canonical form as the run's own, and
    // the seal each keeps is the seal of the run as it was issued.
    void theSealIsTheSameFromEitherStore()
    {
        calrun::Run run = rxtest::sampleRun(kNumber);
        calrun::ReadingResult& r = run.points[1].asFound.readings[0];
        // Negative zero equals zero in a comparison of doubles, so comparing the fields would not
        // show a sign lost in the store. The canonical forms are compared instead.
        r.value = -0.0;
        // Keeps the reading consistent with a value of zero: value minus expected is 0 - expected.
        r.deviation = -r.expected;
        r.samples = {-0.0, 0.0, -1e-300};
        r.band = 0;
        // With a band of 0 the deviation as a share of the band is a negative number divided by
        // zero, which is minus infinity for a positive expected value. The store has to bring that
        // back as it was.
        r.deviationPercentOfBand = -std::numeric_limits<double>::infinity();
        run.points[0].asLeft->readings[1].deviation = -0.0;
        calrun::Run issued = run;
        // The expected result is made in memory, by setting the approval on a copy, before any
        // store is opened. The run given to the store has no approval yet; approveRun must add the
        // same one.
        issued.approval = kApproval;
        const QByteArray canonical = calrun::canonicalForm(issued);
        // Each dialect gets a new directory and store, and both are held to the one canonical form
        // computed above. That makes them equal to each other as well, without comparing them
        // directly.
        for (Dialect dialect : {Dialect::Sqlite, Dialect::Postgres}) {
            QTemporaryDir dir;
            QString why;
            auto store = freshStore(dialect, dir, &why);
            QVERIFY2(store, qPrintable(why));
            const std::optional<calrun::Run> kept = issue(*store, run, &why);
            QVERIFY2(kept, qPrintable(why));
            // Three places are checked in turn: the run approveRun returns, the run loaded afresh,
            // and the hash the store holds for it. A conversion that went wrong on writing or on
            // reading would show in one of them.
            QCOMPARE(calrun::canonicalForm(*kept), canonical);
            QCOMPARE(calrun::canonicalForm(*store->loadRun(kNumber, &why)), canonical);
            QCOMPARE(store->contentHash(kNumber), calrun::contentHash(issued));
        }
    }

    // Each row is a statement run straight on the tables, and whether the record must then be
    // refused. The statement has to hit at least one row of the sample's record, or the test stops
    // before it gets to the refusal.
    void anAlteredRecordIsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a reading's value") << "UPDATE readings SET value = value + 0.001 WHERE point_idx = 0 AND "
                                              "phase = 'found' AND idx = 0"
                                           << true;
        QTest::newRow("a reading's verdict")
            << "UPDATE readings SET verdict = 'pass' WHERE point_idx = 1 AND phase = 'found' AND idx = 0" << true;
        // The point's verdict is kept in its own column beside those of its readings, so altering
        // it alone must be noticed too.
        QTest::newRow("a point's verdict") << "UPDATE points SET verdict = 'fail' WHERE idx = 0" << true;
        QTest::newRow("the run's verdict") << "UPDATE runs SET overall = 'pass'" << true;
        QTest::newRow("the technician") << "UPDATE runs SET technician = '李四'" << true;
        QTest::newRow("the approver") << "UPDATE runs SET approved_by = '王五'" << true;
        QTest::newRow("a calibration's frame")
            << "UPDATE calibrations SET frame = '01d354aabb0000' WHERE idx = 0" << true;
        // The seal stays in place here while the approval goes. The record must not pass for a
        // draft after that: the test expects the wording for an issued certificate in this row as
        // well.
        QTest::newRow("the approval taken away") << "UPDATE runs SET approved_by = NULL, approved_at = NULL" << true;
        // A missing seal counts as a mismatch, not as a record with nothing to check.
        QTest::newRow("the seal taken away") << "UPDATE runs SET content_hash = NULL" << true;
        // What the record is not: the forward queue's bookkeeping.
        QTest::newRow("the revision sent") << "UPDATE runs SET sent_revision = 7" << false;
    }
    // An issued certificate's record changed in the file, outside the program: made again it is
    // refused, saying so, and it cannot be amended either.
    void anAlteredRecordIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(Dialect::Sqlite, dir, &why);
        // The && keeps issue from using a store that could not be opened; `why` then tells which
        // of the two failed.
        QVERIFY2(store && issue(*store, rxtest::sampleRun(kNumber), &why), qPrintable(why));
        // The untouched record must be made again without complaint first, so that a refusal
        // further down can be put down to the change alone.
        QVERIFY2(reissue(*store, kNumber, &why), qPrintable(why));
        {
            // The block ends the second connection before the store reads the record again. The
            // file name has to be the one freshStore uses in this directory.
            rxtest::Raw raw(Dialect::Sqlite, dir.filePath(QStringLiteral("r.sqlite")));
            // Asks for at least one changed row. A statement that matched nothing would otherwise
            // let the row that expects no refusal pass without having tested anything.
            QVERIFY2(raw.change(sql, &why) > 0, qPrintable(why));
        }
        const std::optional<Reissue> again = reissue(*store, kNumber, &why);
        // `!again` is true when no certificate was made, so it can be compared with the expected
        // refusal directly. The one harmless row ends here, as there is no message to look at.
        QCOMPARE(!again, refused);
        if (!refused)
            return;
        QVERIFY2(why.startsWith(QStringLiteral("记录 %1 与签发时的内容不符：").arg(kNumber)), qPrintable(why));
        // The correction itself is a valid one, with a reason and a name, so the altered record is
        // what must stop it. The message is checked for the same wording that reissue gave.
        QVERIFY(!amendRun(*store, kNumber, {{QStringLiteral("customer"), QStringLiteral("某公司")}},
                          QStringLiteral("客户名称"), QStringLiteral("质量负责人"), &why));
        QVERIFY2(why.contains(QStringLiteral("与签发时的内容不符")), qPrintable(why));
        // The refused amendment left no NUMBER/R1 behind.
        QCOMPARE(store->certificates(), QStringList{kNumber});
    }

    // A draft (or an unfinished run's record) was never issued, but it was sealed as the program
    // last wrote it: changed outside the program, it is not made again either.
    void anAlteredDraftIsRefused_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::newRow("a draft") << true;
        QTest::newRow("an unfinished run's record") << false;
    }
    void anAlteredDraftIsRefused()
    {
        QFETCH(bool, finished);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(Dialect::Sqlite, dir, &why);
        calrun::Run run = rxtest::sampleRun(kNumber);
        run.finished = finished;
        // The run is kept but not approved, in both rows. The first reissue then shows that a
        // draft or an unfinished record can be made again while it is unaltered.
        QVERIFY2(store && rxtest::keepRun(*store, run, &why), qPrintable(why));
        QVERIFY2(reissue(*store, kNumber, &why), qPrintable(why));
        {
            rxtest::Raw raw(Dialect::Sqlite, dir.filePath(QStringLiteral("r.sqlite")));
            // No phase is named in the WHERE clause, so the readings of the first point change
            // both as found and as left, if it has both.
            QVERIFY2(raw.change(QStringLiteral("UPDATE readings SET value = value + 0.1 WHERE point_idx = 0"), &why)
                         > 0,
                     qPrintable(why));
        }
        QVERIFY(!reissue(*store, kNumber, &why));
        // The wording differs from that for an issued certificate: it speaks of the record as last
        // saved, since there was no issue to compare with.
        QVERIFY2(why.startsWith(QStringLiteral("记录 %1 与最后保存时的内容不符：").arg(kNumber)), qPrintable(why));
    }

    // Besides the title and the mark to be found, each row names a mark that must be on no page,
    // so a draft passed off as a copy, or the reverse, is caught.
    void marks_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("notMarked");
        QTest::newRow("issued: a copy") << true << true << "校准证书"
                                        << "副本"
                                        << "草稿";
        QTest::newRow("awaiting approval: its draft") << true << false << "校准证书"
                                                      << "草稿"
                                                      << "副本";
        QTest::newRow("unfinished: its record") << false << false << "未完成记录"
                                                << "本记录不是证书"
                                                << "副本";
    }
    // Made again from the store: an issued certificate is marked a copy on every page; one
    // awaiting approval is its draft, an unfinished run its record, neither a copy.
    void marks()
    {
        QFETCH(bool, finished);
        QFETCH(bool, approved);
        QFETCH(QString, title);
        QFETCH(QString, mark);
        QFETCH(QString, notMarked);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(Dialect::Sqlite, dir, &why);
        QVERIFY2(store, qPrintable(why));
        // The run is built with 24 here so that its certificate runs over several pages; the page
        // check below fails if it ever fits on one, because a mark on every page would then prove
        // little.
        calrun::Run run = rxtest::sampleRun(kNumber, QStringLiteral("B1"), 24);
        run.finished = finished;
        QVERIFY2(rxtest::keepRun(*store, run, &why), qPrintable(why));
        if (approved)
            QVERIFY2(store->approveRun(kNumber, kApproval, &why), qPrintable(why));
        const std::optional<Reissue> again = reissue(*store, kNumber, &why);
        QVERIFY2(again, qPrintable(why));
        // The copy mark follows the approval: true for the issued row and false for the draft and
        // the unfinished record.
        QCOMPARE(again->marks.copy, approved);
        // Gives two files, the PDF first and the CSV second. The marks must be handed on
        // explicitly, because the run alone does not say that this is a copy.
        const QStringList files = calrun::writeCertificateFiles(again->run, dir.path(), &why, again->marks);
        QVERIFY2(files.size() == 2, qPrintable(why));
        const QStringList pages = rxtest::pdfPages(files[0]);
        QVERIFY2(pages.size() >= 2, "the certificate is to have more than one page");
        QVERIFY(pages[0].contains(title));
        // A draft or a copy is marked page by page, so the count must equal the number of pages; a
        // single page without the mark makes it -1. For an unfinished record it is enough that the
        // notice appears somewhere.
        if (finished)
            QCOMPARE(pagesMarked(files[0], mark), int(pages.size()));
        else
            QVERIFY(pages.join(QString()).contains(mark));
        for (const QString& page : pages)
            QVERIFY(!page.contains(notMarked));
    }

    void anAmendmentChain_data() { dialects(); }
    // An issued certificate amended (its technician), the amendment issued, then amended itself
    // (a reading shown wrong, its verdict with it): NUMBER/R1 and NUMBER/R2, each naming the one
    // it replaces and why. The original stays as it was issued; made again, it and R1 say that
    // R2 stands for them now. The one replaced is not amended again, nor one whose amendment
    // waits for approval.
    void anAmendmentChain()
    {
        QFETCH(Dialect, dialect);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(dialect, dir, &why);
        QVERIFY2(store, qPrintable(why));
        const std::optional<calrun::Run> original = issue(*store, rxtest::sampleRun(kNumber), &why);
        QVERIFY2(original, qPrintable(why));
        // Both numbers are built on the original's: amending R1 gives NUMBER/R2, not NUMBER/R1/R1.
        const QString r1Number = kNumber + QStringLiteral("/R1");
        const QString r2Number = kNumber + QStringLiteral("/R2");

        const std::optional<calrun::Run> r1 =
            amendRun(*store, kNumber, {{QStringLiteral("technician"), QStringLiteral("李工")}},
                     QStringLiteral("技术员录入有误"), QStringLiteral("质量负责人"), &why);
        QVERIFY2(r1, qPrintable(why));
        QCOMPARE(r1->certificateNumber, r1Number);
        QCOMPARE(r1->amends, kNumber);
        QCOMPARE(r1->technician, QString("李工"));
        // Compared whole, which fixes the form: the field's name, old value → new value, then the
        // reason. The person who amends is passed to amendRun but does not appear in this text.
        QCOMPARE(r1->amendment, QStringLiteral("技术员：%1 → 李工。原因：技术员录入有误").arg(original->technician));
        // An amendment begins as a draft. It has no approval, and contentHash stays empty for it
        // until approveRun seals it.
        QVERIFY(!r1->approval.approved());
        QVERIFY(store->contentHash(r1Number).isEmpty());
        // Everything else as the original has it.
        calrun::Run same = *r1;
        // The changes an amendment is meant to make are undone one by one on the copy. What is
        // left must equal the original, so a field altered unasked would show even if nobody
        // thought to check it.
        same.certificateNumber = kNumber;
        same.technician = original->technician;
        same.amends.clear();
        same.amendment.clear();
        same.approval = original->approval;
        QCOMPARE(same, *original);

        // Not yet issued, the amendment replaces nothing and a second one waits for it.
        QCOMPARE(reissue(*store, kNumber, &why)->marks, (calrun::CertificateMarks{true, {}}));
        // The first amendment is still a draft, yet it already blocks a second one for the same
        // certificate; two open at once would both claim to replace it.
        QVERIFY(!amendRun(*store, kNumber, {{QStringLiteral("customer"), QStringLiteral("x")}}, QStringLiteral("y"),
                          QStringLiteral("z"), &why));
        QVERIFY2(why.contains(QStringLiteral("修订 %1 尚待批准").arg(r1Number)), qPrintable(why));

        // Approval is the turning point: from here the original's marks name R1, and amending the
        // original is refused because it has been replaced, no longer because something is
        // waiting.
        QVERIFY2(store->approveRun(r1Number, kApproval, &why), qPrintable(why));
        QCOMPARE(reissue(*store, kNumber, &why)->marks, (calrun::CertificateMarks{true, r1Number}));
        QVERIFY(!amendRun(*store, kNumber, {{QStringLiteral("customer"), QStringLiteral("x")}}, QStringLiteral("y"),
                          QStringLiteral("z"), &why));
        QVERIFY2(why.contains(QStringLiteral("已被 %1 替代").arg(r1Number)), qPrintable(why));

        // R1's as-left voltage at the first point was shown wrong: its value and its verdict.
        const std::optional<calrun::Run> r2 =
            amendRun(*store, r1Number,
                     {{QStringLiteral("points[0].left[0].value"), QStringLiteral("220.5")},
                      {QStringLiteral("points[0].left[0].verdict"), QStringLiteral("不合格")}},
                     QStringLiteral("读数抄录有误"), QStringLiteral("质量负责人"), &why);
        QVERIFY2(r2, qPrintable(why));
        QCOMPARE(r2->certificateNumber, r2Number);
        QCOMPARE(r2->amends, r1Number);
        const calrun::ReadingResult& voltage = r2->points[0].asLeft->readings[0];
        QCOMPARE(voltage.value, 220.5);
        // The correction gave only the value; the deviation has to be worked out again from it, or
        // the certificate would state a value and a deviation that do not agree.
        QCOMPARE(voltage.deviation, 220.5 - voltage.expected);
        QCOMPARE(voltage.verdict, calrun::Verdict::Fail);
        // One reading was corrected to a failure, and the verdict must carry upwards: to its
        // point, to the as-left verdict and to the overall one, none of which was named in the
        // corrections.
        QCOMPARE(r2->points[0].verdict, calrun::Verdict::Fail);
        QCOMPARE(r2->asLeftVerdict, calrun::Verdict::Fail);
        QCOMPARE(r2->overall, calrun::Verdict::Fail);
        // The path points[0].left[0].value is put into words for the reader: the point's own id,
        // "校准后" for the left phase and the reading's name, followed by 220 → 220.5.
        QVERIFY2(r2->amendment.contains(
                     QStringLiteral("测试点 %1 校准后 电压 示值：220 → 220.5").arg(original->points[0].id)),
                 qPrintable(r2->amendment));
        QVERIFY2(store->approveRun(r2Number, kApproval, &why), qPrintable(why));

        // The original is followed to the end of the chain and names R2, not the R1 that replaced
        // it directly. R2 has no successor, so its second mark is empty.
        QCOMPARE(reissue(*store, kNumber, &why)->marks, (calrun::CertificateMarks{true, r2Number}));
        QCOMPARE(reissue(*store, r1Number, &why)->marks, (calrun::CertificateMarks{true, r2Number}));
        QCOMPARE(reissue(*store, r2Number, &why)->marks, (calrun::CertificateMarks{true, {}}));
        // Two amendments later the original still loads equal to the run returned at its issue,
        // and its seal still matches that run.
        QCOMPARE(*store->loadRun(kNumber, &why), *original);
        QCOMPARE(store->contentHash(kNumber), calrun::contentHash(*original));
        QCOMPARE(store->certificates(), QStringList({kNumber, r1Number, r2Number}));

        // The original's certificate, made again: replaced, on every page.
        const std::optional<Reissue> again = reissue(*store, kNumber, &why);
        const QStringList files = calrun::writeCertificateFiles(again->run, dir.path(), &why, again->marks);
        QVERIFY2(files.size() == 2, qPrintable(why));
        // Two marks stand together on each page, the copy mark and the one naming the replacement.
        // The text has blanks in it, which pagesMarked takes out before looking.
        QVERIFY(pagesMarked(files[0], QStringLiteral("已被 %1 替代").arg(r2Number)) > 0);
        QVERIFY(pagesMarked(files[0], QStringLiteral("副本")) > 0);
        // R2's own certificate says what it replaces, under its own file name.
        const QStringList r2Files = calrun::writeCertificateFiles(*r2, dir.path(), &why);
        // The "/" in the number becomes "_" in the file name, since a slash would be taken for a
        // directory. value(0) gives an empty string if no file was written, so the comparison
        // fails without reading past the list.
        QCOMPARE(r2Files.value(0), dir.filePath(kNumber + QStringLiteral("_R2.pdf")));
        QVERIFY(QString::fromUtf8(rxtest::fileBytes(r2Files.value(1)))
                    .contains(QStringLiteral("本证书替代证书 %1；修订说明：测试点").arg(r1Number)));
    }

    // Each row has one thing wrong and the rest acceptable, so the message expected in the last
    // column can only come from that one thing. The approved column is false just for the
    // certificate not yet issued.
    void amendmentsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("said");
        // Path prefix for the second as-found reading of the first point.
        const QString v = QStringLiteral("points[0].found[1].");
        QTest::newRow("not issued") << "customer"
                                    << "某公司"
                                    << "r"
                                    << "w" << false << "尚未签发";
        // 201 characters, one more than the limit of 200 that the message states.
        QTest::newRow("a customer too long") << "customer" << QString(201, QChar(0x5ba2)) << "r"
                                             << "w" << true << "客户过长：最多 200 个字符";
        // An empty path is the sign for no correction at all: the test then passes an empty list.
        QTest::newRow("no correction") << ""
                                       << ""
                                       << "r"
                                       << "w" << true << "没有要更正的内容";
        // A single blank counts as no reason; the text has to hold more than white space.
        QTest::newRow("no reason") << "customer"
                                   << "某公司"
                                   << " "
                                   << "w" << true << "请说明修订的原因";
        QTest::newRow("nobody") << "customer"
                                << "某公司"
                                << "r"
                                << "" << true << "请填写修订人";
        QTest::newRow("a field it has not") << "points[7].found[0].value"
                                            << "1"
                                            << "r"
                                            << "w" << true << "没有“points[7].found[0].value”这一项";
        QTest::newRow("a value that is no number") << v + "value"
                                                   << "五"
                                                   << "r"
                                                   << "w" << true << "不能取“五”";
        QTest::newRow("a verdict by no name") << v + "verdict"
                                              << "好"
                                              << "r"
                                              << "w" << true << "不能取“好”";
        QTest::newRow("no technician") << "technician"
                                       << " "
                                       << "r"
                                       << "w" << true << "不能取";
        // The reading's verdict is already "不确定" in the sample, so the correction is well formed
        // but leaves the record as it was, and that is refused too.
        QTest::newRow("the same value") << v + "verdict"
                                        << "不确定"
                                        << "r"
                                        << "w" << true << "什么也没有改";
    }
    // What an amendment refuses, saying why; the store keeps nothing of it.
    void amendmentsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QFETCH(QString, who);
        QFETCH(bool, approved);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(Dialect::Sqlite, dir, &why);
        const calrun::Run run = rxtest::sampleRun(kNumber);
        QVERIFY2(store && rxtest::keepRun(*store, run, &why), qPrintable(why));
        if (approved)
            QVERIFY2(store->approveRun(kNumber, kApproval, &why), qPrintable(why));
        // Taken after keeping and approving, which may write entries of their own, so the
        // comparison at the end covers the refused amendment alone.
        const std::vector<AuditEntry> before = store->trail(kAuditRun, kNumber, &why);
        std::vector<Correction> corrections;
        if (!path.isEmpty())
            corrections.push_back({path, value});
        QVERIFY(!amendRun(*store, kNumber, corrections, reason, who, &why));
        QVERIFY2(why.contains(said), qPrintable(why));
        // No new number appears, and the audit trail is the same as before: a refused attempt is
        // not recorded either. The list holds the number in the unapproved row too, so it takes in
        // drafts.
        QCOMPARE(store->certificates(), QStringList{kNumber});
        QCOMPARE(store->trail(kAuditRun, kNumber, &why), before);
    }
};

// Writing the PDF pages draws text, which needs a GUI application object. QTEST_MAIN creates one
// when the test is built with Qt's GUI modules.
QTEST_MAIN(TestReissue)
#include "tst_reissue.moc"
