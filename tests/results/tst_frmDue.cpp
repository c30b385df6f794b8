// The modules due, as a technician uses the list from the history window: the days chosen,
// every module, a module's own interval set, and a module's certificates with the drift of its
// readings between them.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <qcustomplot.h>

#include "history/frmDue.h"
#include "history/frmHistory.h"
#include "history/frmModule.h"
#include "history/frmPoints.h"
#include "results/modules.h"
#include "results/results.h"
#include "results/store.h"
#include "resultstest.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::results;
using rxtest::click;
using rxtest::type;

namespace {

const QDate kToday(2025, 6, 30);

QDateTime local(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0)); }

// A bench's results in a folder of the test's, its runs written as the bench writes them, and
// its history window open with the due list of kToday.
struct Rig {
    Rig()
    {
        ResultsConfig config;
        config.benchName = QStringLiteral("D1");
        config.localPath = dir.filePath(QStringLiteral("due.sqlite"));
        results = std::make_unique<Results>(config);
    }
    calrun::Run write(calrun::Run run)
    {
        QString why;
        calrun::Run begun = run;
        begun.points.clear();
        begun.finished = false;
        if (!results->beginRun(begun, &why))
            qFatal("%s", qPrintable(why));
        run.certificateNumber = begun.certificateNumber;
        run.benchName = begun.benchName;
        if (!results->finish(run, &why))
            qFatal("%s", qPrintable(why));
        return run;
    }
    // A: overdue; B: due in 10 days after two certificates and a run not approved; C: due in
    // 77 days; D: its plan gives no interval; E: no certificate.
    void modules()
    {
        write(rxtest::moduleRun({}, "SN-A", local(2024, 6, 1)));
        for (int k = 0; k < 2; ++k) {
            calrun::Run b = rxtest::moduleRun({}, "SN-B", k ? local(2024, 7, 10) : local(2023, 7, 5));
            b.points[0].asLeft->readings[0].deviation = 0.1 + 0.05 * k;
            b.points[0].asFound.readings[0].deviation = 0.9;
            certificatesOfB << write(b);
        }
        write(rxtest::moduleRun({}, "SN-B", local(2024, 8, 1), true, false));
        write(rxtest::moduleRun({}, "SN-C", local(2024, 9, 15)));
        write(rxtest::moduleRun({}, "SN-D", local(2024, 9, 15), true, true, std::nullopt));
        write(rxtest::moduleRun({}, "SN-E", local(2025, 6, 1), true, false));
    }
    frmDue* open()
    {
        history = std::make_unique<frmHistory>(
            *results, [this](MessageBoxes::Icon, const QString&, const QString& text) { shown << text; });
        history->today = [] { return kToday; };
        history->show();
        click(history->cmdDue);
        auto* due = history->findChild<frmDue*>();
        if (due && !QTest::qWaitForWindowExposed(due))
            return nullptr;
        return due;
    }
    QStringList column(frmDue* w, int c) const
    {
        QStringList texts;
        for (int row = 0; row < w->tblModules->rowCount(); ++row)
            texts << w->tblModules->item(row, c)->text();
        return texts;
    }
    void selectRow(frmDue* w, const QString& serial)
    {
        const int row = int(column(w, DueCol::Serial).indexOf(serial));
        QVERIFY2(row >= 0, qPrintable(serial));
        QTableWidget* t = w->tblModules;
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, 1)).center());
        QCOMPARE(w->selectedSerial(), serial);
    }

    QTemporaryDir dir;
    std::unique_ptr<Results> results;
    std::unique_ptr<frmHistory> history;
    QStringList shown;
    QList<calrun::Run> certificatesOfB;
};

} // namespace

class TestFrmDue : public QObject {
    Q_OBJECT
private slots:
    // The list within 30 days, then 90, then every module; a module's own interval set and
    // cleared; a run written while the list is open.
    void listAndInterval()
    {
        Rig rig;
        rig.modules();
        frmDue* w = rig.open();
        QVERIFY(w);
        QCOMPARE(w->spnWithin->value(), 30);
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-A", "SN-B"}));
        QCOMPARE(rig.column(w, DueCol::Due), QStringList({"2025-06-01", "2025-07-10"}));
        QCOMPARE(rig.column(w, DueCol::DaysLeft), QStringList({"逾期 29 天", "10"}));
        QCOMPARE(rig.column(w, DueCol::Certificate)[1], rig.certificatesOfB[1].certificateNumber);
        QCOMPARE(rig.column(w, DueCol::Calibrated)[1], QString("2024-07-10"));
        QCOMPARE(rig.column(w, DueCol::Asset)[1], QString("ZC-SN-B"));
        QCOMPARE(rig.column(w, DueCol::Interval)[0], QString("365 天（方案）"));
        for (int c = 0; c < DueCol::Count; ++c) {
            QCOMPARE(w->tblModules->item(0, c)->foreground().color(), QColor(Qt::red));
            QVERIFY(w->tblModules->item(1, c)->foreground().color() != QColor(Qt::red));
        }
        QCOMPARE(w->labStatus->text(), QString("2 个模块在 30 天内到期，1 个已逾期"));
        QVERIFY(!w->cmdInterval->isEnabled());

        type(w->spnWithin, "90");
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-A", "SN-B", "SN-C"}));
        click(w->cheAll);
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-A", "SN-B", "SN-C", "SN-D", "SN-E"}));
        QCOMPARE(rig.column(w, DueCol::Due).mid(3), QStringList({"无校准间隔", "—"}));
        QCOMPARE(rig.column(w, DueCol::Interval)[3], QString("无校准间隔"));
        QCOMPARE(rig.column(w, DueCol::Certificate)[4], QString("无已批准证书"));
        click(w->cheAll);

        // C's own interval: 30 days after its calibration it is overdue.
        rig.selectRow(w, "SN-C");
        QCOMPARE(w->spnInterval->text(), QString("按型号或方案"));
        type(w->spnInterval, "30");
        click(w->cmdInterval);
        QVERIFY2(rig.shown.isEmpty(), qPrintable(rig.shown.join('\n')));
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-C", "SN-A", "SN-B"}));
        QCOMPARE(rig.column(w, DueCol::Interval)[0], QString("30 天（本模块）"));
        QCOMPARE(rig.column(w, DueCol::Due)[0], QString("2024-10-15"));
        QCOMPARE(w->selectedSerial(), QString("SN-C"));
        QCOMPARE(w->spnInterval->value(), 30);
        QString why;
        QCOMPARE(findModule(*rig.results->local(&why), "SN-C", &why)->ownInterval, std::optional(30));
        type(w->spnWithin, "30");
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-C", "SN-A", "SN-B"}));
        // Cleared: by its plan again.
        type(w->spnInterval, "0");
        click(w->cmdInterval);
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-A", "SN-B"}));
        QCOMPARE(findModule(*rig.results->local(&why), "SN-C", &why)->ownInterval, std::nullopt);

        // A module calibrated while the list is open.
        rig.write(rxtest::moduleRun({}, "SN-F", local(2024, 7, 1)));
        QCOMPARE(rig.column(w, DueCol::Serial), QStringList({"SN-A", "SN-F", "SN-B"}));
    }

    // A module's runs, the newest first, and a drift plot per point and reading of its two
    // certificates: the deviation as left at each, between its band.
    void aModulesHistoryAndDrift()
    {
        Rig rig;
        rig.modules();
        frmDue* w = rig.open();
        QVERIFY(w);
        rig.selectRow(w, "SN-B");
        click(w->cmdHistory);
        auto* m = w->findChild<frmModule*>();
        QVERIFY(m);
        QVERIFY(QTest::qWaitForWindowExposed(m));
        QCOMPARE(m->windowTitle(), QString("模块 SN-B 的校准历史"));
        QVERIFY2(m->labModule->text().contains("到期 2025-07-10"), qPrintable(m->labModule->text()));
        QTreeWidget* runs = m->twRuns;
        QCOMPARE(runs->topLevelItemCount(), 3);
        QCOMPARE(runs->topLevelItem(0)->text(1), QString("2024-08-01"));
        QCOMPARE(runs->topLevelItem(0)->text(3), QString("未批准"));
        QCOMPARE(runs->topLevelItem(1)->text(0), rig.certificatesOfB[1].certificateNumber);
        QCOMPARE(runs->topLevelItem(2)->text(0), rig.certificatesOfB[0].certificateNumber);
        QVERIFY(runs->topLevelItem(2)->text(3).startsWith("李主管"));

        // Two points of two readings each: four plots, each of the two certificates.
        QCOMPARE(m->plots.size(), std::size_t(4));
        QCOMPARE(m->findChildren<QCustomPlot*>("plotDrift").size(), 4);
        for (QCustomPlot* plot : m->plots) {
            QVERIFY(plot->isVisible());
            QCOMPARE(plot->graphCount(), 3);
            for (int g = 0; g < 3; ++g)
                QCOMPARE(plot->graph(g)->dataCount(), 2);
        }
        const calrun::ReadingResult& band = rig.certificatesOfB[0].points[0].asLeft->readings[0];
        QCPGraph* deviation = m->plots[0]->graph(2);
        QCOMPARE(deviation->data()->at(0)->value, 0.1);
        QCOMPARE(deviation->data()->at(1)->value, 0.15);
        QCOMPARE(m->plots[0]->graph(0)->data()->at(0)->value, band.band);
        QCOMPARE(m->plots[0]->graph(1)->data()->at(0)->value, -band.band);
        QCOMPARE(deviation->data()->at(0)->key, QCPAxisTickerDateTime::dateTimeToKey(QDate(2023, 7, 5)));

        // A run's points, from its row: pressed, then pressed again at once.
        const QPoint row = runs->visualItemRect(runs->topLevelItem(1)).center();
        QTest::mouseClick(runs->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(runs->viewport(), Qt::LeftButton, {}, row);
        auto* points = m->findChild<frmPoints*>();
        QVERIFY(points);
        QVERIFY(points->windowTitle().contains(rig.certificatesOfB[1].certificateNumber));

        // A module without a certificate has nothing to draw.
        click(w->cheAll);
        rig.selectRow(w, "SN-E");
        click(w->cmdHistory);
        frmModule* e = nullptr;
        for (frmModule* f : w->findChildren<frmModule*>())
            if (f->windowTitle().contains("SN-E"))
                e = f;
        QVERIFY(e);
        QVERIFY(e->plots.empty());
        QCOMPARE(e->labDrift->text(), QString("没有已批准的证书：无漂移可画。"));
    }
};

QTEST_MAIN(TestFrmDue)
#include "tst_frmDue.moc"
