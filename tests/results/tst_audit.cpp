// The audit trail: the rows every change to a run and to a standard appends, in the order the
// changes were made, with who made each on which bench and the values before and after; rows
// once appended never change.
#include <QTest>
#include <algorithm>

#include "dialects.h"
#include "platform/platform.h"
#include "results/audit.h"
#include "results/results.h"
#include "results/store.h"
#include "resultstest.h"

using namespace rx;
using namespace rx::results;
using rxtest::dialects;
using rxtest::freshStore;

namespace {

// Makes changes through a Results or a Store, reads them back with Store::trail and compares whole
// trails with literal lists. The helpers here reduce a trail to one column, or find a row by its
// field, so that order, number and content can be checked separately. Two tests go through Results
// and two work directly on a Store, one of these repeated for each dialect. Each test opens its
// own store, but inside a test the steps build on one another, and fixed indexes count on exactly
// the rows that earlier steps appended.
QStringList fields(const std::vector<AuditEntry>& trail)
{
    QStringList f;
    for (const AuditEntry& e : trail)
        f << e.field;
    return f;
}

// Repeats are kept, so a list of ten of one name and three of another checks both how many rows
// there are and where the author changes.
QStringList who(const std::vector<AuditEntry>& trail)
{
    QStringList w;
    for (const AuditEntry& e : trail)
        w << e.who;
    return w;
}

// nth counts down on matching rows only, since && stops at a field that differs: with nth 1 and
// "points[1]" the first match is passed over and the second returned. The pointer leads into the
// caller's vector and lasts only as long as that is alive and unchanged. Too few matches give
// null; callers dereference the result only after comparing the whole field list.
const AuditEntry* row(const std::vector<AuditEntry>& trail, const QString& field, int nth = 0)
{
    for (const AuditEntry& e : trail)
        if (e.field == field && nth-- == 0)
            return &e;
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the source of rows
// for the test of the same name.
class TestAudit : public QObject {
    Q_OBJECT
private slots:
    // A guided run's life on the bench: begun, its points (one measured again), a calibration,
    // finished, approved, amended. Its trail has a row for each, oldest first, the technician's
    // until the approver's and the amender's, every one on the bench; each step's trail begins
    // with the one before, unchanged.
    void aRunsLife()
    {
        // Declared before the Results, so it is destroyed after it: the database file is let go
        // before its directory is removed.
        QTemporaryDir dir;
        QString why;
        ResultsConfig config;
        config.benchName = QStringLiteral("A1");
        config.localPath = dir.filePath(QStringLiteral("a.sqlite"));
        Results results(config);
        Store* store = results.local(&why);
        QVERIFY2(store, qPrintable(why));

        // The sample stays whole as the source; run is emptied and then filled from it piece by
        // piece, as the steps go on.
        const calrun::Run sample = rxtest::sampleRun({}, {}, 2);
        calrun::Run run = sample;
        run.technician = QStringLiteral("王工");
        run.points.clear();
        run.calibrations.clear();
        run.finished = false;
        run.ended = {};
        run.overall = run.asFoundVerdict = run.asLeftVerdict = calrun::Verdict::NotMeasured;
        std::vector<std::vector<AuditEntry>> steps;
        // The change is the argument, so it has already been made when the body copies the trail.
        // run is captured by reference, so its certificate number is read afresh at each step. A
        // failed change adds no copy and passes false on to QVERIFY2. The eight steps below leave
        // eight trails.
        const auto step = [&](bool ok) {
            if (ok)
                steps.push_back(store->trail(kAuditRun, run.certificateNumber, &why));
            return ok;
        };
        QVERIFY2(step(results.beginRun(run, &why)), qPrintable(why));
        for (int i = 0; i < 2; ++i) {
            run.points.push_back(sample.points[size_t(i)]);
            QVERIFY2(step(results.point(run, i, &why)), qPrintable(why));
        }
        // The shift makes the second write of index 1 differ from the first, which gives the trail
        // its second "points[1]" row with unequal old and new values.
        run.points[1].asFound.readings[0].value += 0.5;
        QVERIFY2(step(results.point(run, 1, &why)), qPrintable(why));
        run.calibrations.push_back(sample.calibrations[0]);
        QVERIFY2(step(results.calibration(run, 0, &why)), qPrintable(why));
        run.finished = true;
        run.ended = sample.ended;
        // All three verdicts move away from the NotMeasured set above; the expected list has a row
        // for each of them besides ended and finished.
        run.overall = run.asFoundVerdict = calrun::Verdict::Fail;
        run.asLeftVerdict = calrun::Verdict::Undecided;
        QVERIFY2(step(results.finish(run, &why)), qPrintable(why));
        QVERIFY2(step(results.approve(run, QStringLiteral("张主任"), QDateTime::currentDateTimeUtc(), &why)),
                 qPrintable(why));
        // The amendment comes back as a run of its own, while run keeps its number, so this step
        // still copies the original's trail, now ending in "amended".
        const std::optional<calrun::Run> r1 =
            results.amend(run.certificateNumber, {{QStringLiteral("technician"), QStringLiteral("李工")}},
                          QStringLiteral("录入错误"), QStringLiteral("质量负责人"), &why);
        QVERIFY2(step(r1.has_value()), qPrintable(why));

        const std::vector<AuditEntry>& trail = steps.back();
        // Fourteen rows: one for the beginning, three for points, one for the calibration, five
        // from finish, three from approve and one from amend. The first ten are the technician's.
        QCOMPARE(fields(trail), QStringList({"begun", "points[0]", "points[1]", "points[1]", "calibrations[0]", "ended",
                                             "overall", "finished", "as_found_verdict", "as_left_verdict",
                                             "approved_by", "approved_at", "content_hash", "amended"}));
        QCOMPARE(who(trail), QStringList(10, "王工") + QStringList(3, "张主任") + QStringList{"质量负责人"});
        // The length comes from the earlier trail, so only the rows both have are compared and
        // those appended since are left out. Writing k + 1 on the left avoids an unsigned
        // subtraction.
        for (size_t k = 0; k + 1 < steps.size(); ++k)
            QVERIFY2(std::equal(steps[k].begin(), steps[k].end(), steps[k + 1].begin()),
                     qPrintable(QString::number(k)));
        for (size_t k = 0; k < trail.size(); ++k) {
            QCOMPARE(trail[k].bench, QString("A1"));
            QCOMPARE(trail[k].entity, kAuditRun);
            QCOMPARE(trail[k].key, run.certificateNumber);
            // The test for k == 0 comes first, so k - 1 never wraps around. Equal times are
            // allowed, as one change can append several rows.
            QVERIFY(k == 0 || trail[k - 1].at <= trail[k].at);
        }
        QVERIFY(trail[0].oldValue.isNull());
        QVERIFY2(trail[0].newValue.contains(QStringLiteral("W247")), qPrintable(trail[0].newValue));
        QVERIFY(trail[1].oldValue.isNull() && trail[1].newValue.startsWith(sample.points[0].id));
        // Measured again: what it was, what it is.
        QCOMPARE(trail[3].oldValue, trail[2].newValue);
        QVERIFY(trail[3].newValue != trail[3].oldValue);
        QCOMPARE(row(trail, "finished")->oldValue, QString("0"));
        QCOMPARE(row(trail, "finished")->newValue, QString("1"));
        QCOMPARE(row(trail, "overall")->newValue, QString("fail"));
        QCOMPARE(row(trail, "approved_by")->newValue, QString("张主任"));
        // Read after the amendment, so it also shows that amending left the original's seal as
        // approval recorded it.
        QCOMPARE(row(trail, "content_hash")->newValue, store->contentHash(run.certificateNumber));
        QCOMPARE(row(trail, "amended")->newValue, r1->certificateNumber);

        const std::vector<AuditEntry> r1Trail = store->trail(kAuditRun, r1->certificateNumber, &why);
        QCOMPARE(fields(r1Trail), QStringList({"amends", "technician", "amendment"}));
        QCOMPARE(who(r1Trail), QStringList(3, "质量负责人"));
        // The link is kept from both ends: "amended" on the original names the new number,
        // "amends" here names the original.
        QCOMPARE(r1Trail[0].newValue, run.certificateNumber);
        QCOMPARE(r1Trail[1].oldValue, QString("王工"));
        QCOMPARE(r1Trail[1].newValue, QString("李工"));
        QCOMPARE(r1Trail[2].newValue, r1->amendment);
        // Counts without regard to entity: 14 + 3 = 17 leaves no room for rows about anything but
        // these two runs.
        QSqlQuery count(store->db());
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM audit")) && count.next());
        QCOMPARE(count.value(0).toInt(), int(trail.size() + r1Trail.size()));
    }

    // The register's entry added: a row for each of its fields; changed: a row for each field
    // that changed, from what to what; written as it stands: none. By whom it is told, or the
    // session's login.
    void aStandardFieldByField()
    {
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(Dialect::Sqlite, dir, &why);
        QVERIFY2(store, qPrintable(why));
        store->setBenchName(QStringLiteral("A1"));
        calrun::Standard s = rxtest::sampleRun({}).standard.standard;
        QVERIFY2(store->putStandard(s, &why, QStringLiteral("王工")), qPrintable(why));
        std::vector<AuditEntry> trail = store->trail(kAuditStandard, s.id, &why);
        // Ten rows, in alphabetical order of field. "retired" is not among them, since it first
        // gets a row when it is turned on below.
        QCOMPARE(fields(trail), QStringList({"accuracy", "calibratedBy", "certificate", "due", "id", "identity",
                                             "maker", "model", "serial", "traceability"}));
        for (const AuditEntry& e : trail) {
            QVERIFY(e.oldValue.isNull() && !e.newValue.isEmpty());
            QCOMPARE(e.who, QString("王工"));
            QCOMPARE(e.bench, QString("A1"));
        }

        s.due = QDate(2026, 3, 1);
        s.accuracy[0].ofReading = 0.02;
        QVERIFY2(store->putStandard(s, &why, QStringLiteral("李工")), qPrintable(why));
        // The same values again must append nothing; extra rows here would push "retired" out of
        // index 12.
        QVERIFY2(store->putStandard(s, &why, QStringLiteral("李工")), qPrintable(why));
        // Set before the one write that is given no name. It stays set for the rest of the
        // process, so later tests see it too.
        qputenv("USER", "login-7");
        s.retired = true;
        QVERIFY2(store->putStandard(s, &why), qPrintable(why));
        trail = store->trail(kAuditStandard, s.id, &why);
        // Skips the ten rows of the first write. accuracy stands before due although due was
        // assigned first: rows of one write follow field order.
        QCOMPARE(fields(trail).mid(10), QStringList({"accuracy", "due", "retired"}));
        QCOMPARE(who(trail).mid(10), QStringList({"李工", "李工", "login-7"}));
        QVERIFY(trail[10].oldValue.contains(QLatin1String("\"ofReading\":0.05")));
        QVERIFY(trail[10].newValue.contains(QLatin1String("\"ofReading\":0.02")));
        QCOMPARE(trail[11].oldValue, QString("2025-02-28"));
        QCOMPARE(trail[11].newValue, QString("2026-03-01"));
        QCOMPARE(trail[12].newValue, QString("1"));
    }

    void anIssuedRunIsNotWrittenAgain_data() { dialects(); }
    // An issued run, its trail a row for each write of a guided run; written again, point by
    // point or whole, or approved again: refused, and neither its record nor its trail change.
    void anIssuedRunIsNotWrittenAgain()
    {
        QFETCH(Dialect, dialect);
        QTemporaryDir dir;
        QString why;
        auto store = freshStore(dialect, dir, &why);
        QVERIFY2(store, qPrintable(why));
        const calrun::Run run = rxtest::sampleRun(QStringLiteral("B1-20250314-00001"));
        QVERIFY2(rxtest::keepRun(*store, run, &why), qPrintable(why));
        const std::optional<calrun::Run> issued =
            store->approveRun(run.certificateNumber, {QStringLiteral("张主任"), run.ended.addDays(1)}, &why);
        QVERIFY2(issued, qPrintable(why));
        const std::vector<AuditEntry> trail = store->trail(kAuditRun, run.certificateNumber, &why);
        // Seven rows from keeping the run, 1 + 3 + 2 + 1, then three from its approval.
        QCOMPARE(fields(trail),
                 QStringList({"begun", "points[0]", "points[1]", "points[2]", "calibrations[0]", "calibrations[1]",
                              "finished", "approved_by", "approved_at", "content_hash"}));
        QCOMPARE(who(trail), QStringList(7, run.technician) + QStringList(3, "张主任"));

        // Starts from the issued run, so the technician is the only difference the refused writes
        // carry.
        calrun::Run changed = *issued;
        changed.technician = QStringLiteral("李四");
        QVERIFY(!store->putRun(changed, &why));
        QVERIFY2(why.contains(QStringLiteral("已签发")), qPrintable(why));
        QVERIFY(!store->writePoint(changed, 0, &why));
        QVERIFY(!store->writeCalibration(changed, 1, &why));
        // Another name and a later day, so an approval that got through would show in the
        // comparisons below.
        QVERIFY(!store->approveRun(run.certificateNumber, {QStringLiteral("王五"), run.ended.addDays(2)}, &why));
        QVERIFY2(why.contains(QStringLiteral("已签发")), qPrintable(why));
        QCOMPARE(*store->loadRun(run.certificateNumber, &why), *issued);
        QCOMPARE(store->trail(kAuditRun, run.certificateNumber, &why), trail);
    }

    // The module register's changes have their rows too: a run that brings a module in (its
    // model and asset, on the run's bench, by its technician), then its interval and its model's
    // set from the history, by the session's login.
    void aModulesChanges()
    {
        QTemporaryDir dir;
        QString why;
        Results results({QStringLiteral("A1"), dir.filePath(QStringLiteral("a.sqlite")), std::nullopt});
        calrun::Run run = rxtest::sampleRun({});
        // Set before the run is begun, because the serial is the key under which the module's
        // trail is looked up.
        run.serial = QStringLiteral("W2470017");
        run.asset = QStringLiteral("ZC-1");
        run.technician = QStringLiteral("王工");
        QVERIFY2(results.beginRun(run, &why), qPrintable(why));
        Store* store = results.local(&why);
        std::vector<AuditEntry> trail = store->trail(kAuditModule, run.serial, &why);
        QStringList rows;
        // A null value prints as nothing, just as an empty one does, so the null is checked
        // separately below.
        for (const AuditEntry& e : trail)
            rows << QStringLiteral("%1 %2 %3 %4→%5").arg(e.bench, e.who, e.field, e.oldValue, e.newValue);
        QCOMPARE(rows, (QStringList{"A1 王工 model →W247", "A1 王工 asset →ZC-1"}));
        QVERIFY(trail[0].oldValue.isNull());

        QVERIFY2(results.setModuleInterval(run.serial, 90, &why), qPrintable(why));
        // Clearing the interval is a change like any other: its row has 90 as the old value and
        // null as the new.
        QVERIFY2(results.setModuleInterval(run.serial, std::nullopt, &why), qPrintable(why));
        trail = store->trail(kAuditModule, run.serial, &why);
        QCOMPARE(trail.size(), std::size_t(4));
        QCOMPARE(trail[2].field, QString("interval_days"));
        QCOMPARE(trail[2].newValue, QString("90"));
        QCOMPARE(trail[2].who, loginName());
        QCOMPARE(trail[3].oldValue, QString("90"));
        QVERIFY(trail[3].newValue.isNull());
        QVERIFY2(results.setModelInterval(QStringLiteral("W247"), 180, &why), qPrintable(why));
        // Model rows are kept under their own entity, keyed by model name. The single row shows
        // that the begun run, though it brought in a W247, wrote none here.
        const std::vector<AuditEntry> model = store->trail(kAuditModel, QStringLiteral("W247"), &why);
        QCOMPARE(model.size(), std::size_t(1));
        QCOMPARE(model[0].newValue, QString("180"));
    }
};

// Runs without a GUI application. The moc file is included after it because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
