/*
 * Checks which approvals are refused, what an accepted one leaves in the bench's store, and that
 * the laboratory's settings survive being saved and loaded. The refusal rows run against an
 * in-memory run alone, while the seal test takes one run through begin, finish and approve in a
 * temporary SQLite file, then reads it back. Both start from the same finished, unapproved run, so
 * a refusal comes from what the row changes.
 */
#include <QTemporaryDir>
#include <QTest>

#include "calrun/seal.h"
#include "results/laboratory.h"
#include "results/results.h"
#include "results/store.h"
#include "resultstest.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::results;

// Who may approve a certificate, and what approving keeps: the approval and the seal of the
// record as approved, in the bench's own store; the laboratory's settings as kept.

namespace {

// Relies on sampleRun giving a finished run with points. The technician becomes a plain name that
// the rows can repeat as approver.
calrun::Run finishedRun()
{
    calrun::Run run = rxtest::sampleRun(QStringLiteral("B1-20250314-00001"));
    run.technician = QStringLiteral("王工");
    run.approval = {};
    return run;
}

} // namespace

class TestApproval : public QObject {
    Q_OBJECT
private slots:
    void whoMayApprove_data()
    {
        // Selects the one edit made to the run: 0 none, 1 unfinished, 2 no points, 3 already
        // approved.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("second"); // the laboratory asks for a second person
        QTest::addColumn<QString>("approver");
        QTest::addColumn<QString>("refusal"); // empty: approved
        QTest::newRow("another person") << 0 << true << "张主任"
                                        << "";
        QTest::newRow("the technician, one person allowed") << 0 << false << "王工"
                                                            << "";
        // The blanks around the name matter: padding must not let the technician pass as a second
        // person.
        QTest::newRow("the technician, a second person asked for") << 0 << true << " 王工 "
                                                                   << "技术员以外的人";
        QTest::newRow("nobody named") << 0 << false << "  "
                                      << "请填写批准人";
        QTest::newRow("an unfinished run") << 1 << false << "张主任"
                                           << "校准未完成";
        QTest::newRow("a run without points") << 2 << false << "张主任"
                                              << "无测试点，不出具证书";
        // The refusal has to name the earlier approver, 李工, not the 张主任 now asking.
        QTest::newRow("approved already") << 3 << false << "张主任"
                                          << "已由 李工 批准";
    }
    void whoMayApprove()
    {
        QFETCH(int, change);
        QFETCH(bool, second);
        QFETCH(QString, approver);
        QFETCH(QString, refusal);
        calrun::Run run = finishedRun();
        if (change == 1)
            run.finished = false;
        else if (change == 2)
            run.points.clear();
        else if (change == 3)
            run.approval = {QStringLiteral("李工"), QDateTime::currentDateTimeUtc()};
        const std::optional<QString> why = approvalRefusal(run, approver, {"实验室", "地址", second});
        // Only a fragment of the message is compared, so its other wording can change freely.
        if (refusal.isEmpty())
            QVERIFY2(!why, qPrintable(why.value_or(QString())));
        else
            QVERIFY2(why && why->contains(refusal), qPrintable(why.value_or("approved")));
    }

    // Approved, the run is kept with its approval and sealed as approved: the seal in the store
    // is the record's as read back.
    void approvalKeepsTheSeal()
    {
        QTemporaryDir dir;
        // Without a server, the run stays in the local file.
        Results results({QStringLiteral("B1"), dir.filePath(QStringLiteral("runs.sqlite")), std::nullopt});
        calrun::Run run = finishedRun();
        QString why;
        QVERIFY2(results.beginRun(run, &why), qPrintable(why));
        QVERIFY2(results.finish(run, &why), qPrintable(why));
        Store* store = results.local(&why);
        QVERIFY(store->contentHash(run.certificateNumber).isEmpty()); // a draft has no seal
        // The 125 ms would expose a store that rounds times to seconds.
        const QDateTime at(QDate(2025, 3, 15), QTime(8, 30, 0, 125), Qt::UTC);
        QVERIFY2(results.approve(run, QStringLiteral(" 张主任 "), at, &why), qPrintable(why));
        // approve updates the caller's run too, with the name trimmed.
        QCOMPARE(run.approval, (calrun::Approval{QStringLiteral("张主任"), at}));
        const std::optional<calrun::Run> back = store->loadRun(run.certificateNumber, &why);
        QVERIFY2(back, qPrintable(why));
        QCOMPARE(*back, run);
        // Hashing the copy read back means a field altered by storage would break the match.
        QCOMPARE(store->contentHash(run.certificateNumber), calrun::contentHash(*back));
        // A record changed after its approval no longer fits its seal.
        calrun::Run changed = *back;
        // Only the copy in memory changes; the stored seal stays as it was.
        changed.technician = QStringLiteral("李工");
        QVERIFY(calrun::contentHash(changed) != store->contentHash(run.certificateNumber));
    }

    void laboratoryKept()
    {
        rxtest::RecordingSettings settings;
        // Settings with nothing saved load as the defaults.
        QCOMPARE(loadLab(settings), LabSettings{});
        // The line break in the address must survive saving.
        const LabSettings lab{QStringLiteral("某计量检测实验室"), QStringLiteral("某市某路 1 号\n二号楼"), true};
        saveLab(settings, lab);
        QCOMPARE(loadLab(settings), lab);
        QCOMPARE(lab.laboratory(), (calrun::Laboratory{lab.name, lab.address}));
    }
};

QTEST_GUILESS_MAIN(TestApproval)
#include "tst_approval.moc"
