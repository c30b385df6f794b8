#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "calrun/certificate.h"
#include "csvread.h"
#include "history/frmAmend.h"
#include "history/frmHistory.h"
#include "history/frmLaboratory.h"
#include "history/frmPoints.h"
#include "history/frmResults.h"
#include "platform/platform.h"
#include "results/results.h"
#include "results/store.h"
#include "resultstest.h"
#include "smallfs.h"
#include "testsupport.h"

using namespace rx;
using namespace rx::results;
using rxtest::click;
using rxtest::type;

namespace {

struct Shown {
    MessageBoxes::Icon icon;
    QString title, text;
};

// A bench's results in a folder of the test's, no server.
struct Rig {
    Rig()
    {
        ResultsConfig config;
        config.benchName = QStringLiteral("H1");
        config.localPath = dir.filePath(QStringLiteral("history.sqlite"));
        results = std::make_unique<Results>(config);
    }
    frmHistory* open()
    {
        auto* w = new frmHistory(*results, [this](MessageBoxes::Icon icon, const QString& title, const QString& text) {
            shown.append({icon, title, text});
        });
        w->show();
        window.reset(w);
        return w;
    }
    // Runs written as the bench writes them, a day apart from 2025-03-01 on: the models given,
    // the last one not finished.
    void runs(const QStringList& models, const QString& technician = {})
    {
        QString why;
        for (int i = 0; i < models.size(); ++i) {
            calrun::Run run = rxtest::sampleRun({}, {}, 2);
            run.model = models[i];
            if (!technician.isEmpty())
                run.technician = technician;
            run.started = QDateTime(QDate(2025, 3, 1 + i), QTime(12, 0), Qt::LocalTime).toUTC();
            run.overall = i % 2 ? calrun::Verdict::Fail : calrun::Verdict::Pass;
            const calrun::Run whole = run;
            run.points.clear();
            QVERIFY2(results->beginRun(run, &why), qPrintable(why));
            run.points = whole.points;
            run.finished = i + 1 < models.size();
            QVERIFY2(results->finish(run, &why), qPrintable(why));
            written << run;
        }
    }
    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < window->model().rowCount(); ++row)
            texts << window->model().index(row, c).data().toString();
        return texts;
    }
    void select(const QString& certificate)
    {
        for (int row = 0; row < window->model().rowCount(); ++row)
            if (window->model().certificate(row) == certificate)
                selectRow(row);
        QCOMPARE(window->selectedCertificate(), certificate);
    }
    void selectRow(int row)
    {
        QTableView* view = window->lvRuns;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(window->model().index(row, 1)).center());
    }

    QTemporaryDir dir;
    std::unique_ptr<Results> results;
    std::unique_ptr<frmHistory> window;
    QList<Shown> shown;
    QList<calrun::Run> written;
};

// The text of a PDF, as pdftotext reads it.
QString pdfText(const QString& path) { return rxtest::pdfPages(path).join(QLatin1Char('\f')); }

// Whether every page of a PDF says a mark (none: not one page does).
bool everyPage(const QString& path, const QString& mark, bool none = false)
{
    const QStringList pages = rxtest::pdfPages(path);
    return !pages.isEmpty() && std::all_of(pages.begin(), pages.end(), [&](const QString& page) {
        return page.contains(QString(mark).remove(QLatin1Char(' '))) != none;
    });
}

// Chooses an entry of a combo box with the keyboard, as a technician does.
void choose(QComboBox* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

// Types a date into a date box as a technician does: into its year, on into the month and day.
void typeDate(QDateEdit* box, const QString& digits)
{
    box->setFocus();
    box->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(box, digits);
    QTest::keyClick(box, Qt::Key_Enter);
}

} // namespace

class TestFrmHistory : public QObject {
    Q_OBJECT
private slots:
    // The technician narrows the list by model, verdict, days and text, opens a run's points,
    // has its certificate made again and exports what is listed.
    void filterOpenAndExport()
    {
        Rig rig;
        rig.runs({"W247", "W647", "W247", "W257", "W647", "W247"});
        frmHistory* w = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->model().rowCount(), 6);
        QCOMPARE(w->labStatus->text(), QString("共 6 条记录"));
        // Newest first; the last run is listed as not finished.
        QCOMPARE(rig.column(HistoryCol::Certificate).first(), rig.written.last().certificateNumber);
        QCOMPARE(rig.column(HistoryCol::Verdict).first(), QString("未完成"));
        QCOMPARE(rig.column(HistoryCol::Bench), QStringList(6, "H1"));

        choose(w->cboModel, "W647");
        QCOMPARE(rig.column(HistoryCol::Model), QStringList({"W647", "W647"}));
        choose(w->cboVerdict, "不合格");
        QCOMPARE(rig.column(HistoryCol::Certificate), QStringList{rig.written[1].certificateNumber});
        choose(w->cboModel, "全部");
        choose(w->cboVerdict, "未完成");
        QCOMPARE(rig.column(HistoryCol::Certificate), QStringList{rig.written[5].certificateNumber});
        choose(w->cboVerdict, "全部");

        click(w->cheDays);
        typeDate(w->dtFrom, "20250302");
        typeDate(w->dtTo, "20250304");
        QCOMPARE(rig.column(HistoryCol::Model), QStringList({"W257", "W247", "W647"}));
        click(w->cheDays);
        QCOMPARE(w->model().rowCount(), 6);

        type(w->txtSearch, rig.written[2].certificateNumber.right(5));
        QCOMPARE(rig.column(HistoryCol::Certificate), QStringList{rig.written[2].certificateNumber});
        QCOMPARE(w->labStatus->text(), QString("共 1 条记录"));

        // The run's points, as the store kept them.
        rig.selectRow(0);
        QCOMPARE(w->selectedCertificate(), rig.written[2].certificateNumber);
        click(w->cmdPoints);
        auto* points = w->findChild<frmPoints*>();
        QVERIFY(points);
        QTRY_VERIFY(points->isVisible());
        QVERIFY(points->windowTitle().contains(rig.written[2].certificateNumber));
        QCOMPARE(points->twPoints->topLevelItemCount(), 2);
        QTreeWidgetItem* first = points->twPoints->topLevelItem(0);
        QCOMPARE(first->text(0), rig.written[2].points[0].id);
        QCOMPARE(first->childCount(), 2); // as found, as left
        QCOMPARE(first->child(0)->text(0), QString("校准前"));
        QCOMPARE(first->child(1)->text(0), QString("校准后"));
        QCOMPARE(first->child(0)->child(0)->text(2), rig.written[2].points[0].asFound.readings[0].shown);
        QCOMPARE(first->child(0)->child(0)->text(6), QString("不合格"));
        // Under the reading, its budget as kept: each component, the sum, the samples.
        const QTreeWidgetItem* reading = first->child(0)->child(0);
        const calrun::ReadingResult& kept = rig.written[2].points[0].asFound.readings[0];
        QCOMPARE(reading->childCount(), int(kept.budget.components.size()) + 2);
        QCOMPARE(reading->child(0)->text(0), kept.budget.components[0].name);
        QCOMPARE(reading->child(reading->childCount() - 2)->text(0), QString("合成"));
        QVERIFY(reading->child(reading->childCount() - 2)->text(3).startsWith("ν_eff = 20"));
        QCOMPARE(reading->child(reading->childCount() - 1)->text(0), QString("样本"));
        QCOMPARE(reading->child(reading->childCount() - 1)->text(1).split(' ').size(), qsizetype(kept.samples.size()));
        QCOMPARE(points->twPoints->topLevelItem(1)->childCount(), 1);
        QCOMPARE(points->twCalibrations->topLevelItemCount(), 2);
        QCOMPARE(points->twCalibrations->topLevelItem(0)->text(2), QString("01 D3 54 AA BB 00 FF"));
        points->close();

        // Its certificate made again from the store alone: the same content as the one made
        // from the run as it was taken.
        const QString folder = rig.dir.filePath(QStringLiteral("again"));
        QVERIFY(QDir().mkpath(folder));
        w->certificateFolder = [&](QWidget*) { return folder; };
        click(w->cmdCertificate);
        QCOMPARE(rig.shown.size(), 1);
        QVERIFY2(rig.shown[0].icon == MessageBoxes::Icon::Information, qPrintable(rig.shown[0].text));
        const QString number = rig.written[2].certificateNumber;
        QFile again(QDir(folder).filePath(number + QStringLiteral(".csv")));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), calrun::certificateCsv(rig.written[2]));
        const QString original = rig.dir.filePath(QStringLiteral("first.pdf"));
        QVERIFY(calrun::writeCertificatePdf(rig.written[2], original) > 0);
        RX_NEEDS_PDFTOTEXT();
        QVERIFY(pdfText(original).contains(number));
        QCOMPARE(pdfText(QDir(folder).filePath(number + QStringLiteral(".pdf"))), pdfText(original));
        rig.shown.clear();

        // Export: what the list shows, whatever has been fetched.
        w->txtSearch->clear();
        const QString csv = rig.dir.filePath(QStringLiteral("out.csv"));
        QString suggested;
        w->savePath = [&](QWidget*, const QString& s) {
            suggested = s;
            return csv;
        };
        choose(w->cboModel, "W247");
        click(w->cmdExport);
        QVERIFY(suggested.endsWith(QLatin1String(".csv")));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].contains(rig.written[5].certificateNumber));
        QVERIFY(lines[1].endsWith(QStringLiteral(",W247,17,\"王\"\"小\"\"明, 检验\",未完成,H1")));
        QCOMPARE(rig.shown.size(), 1);
        QVERIFY2(rig.shown[0].text.contains(csv) && rig.shown[0].text.contains(QStringLiteral("3 条")),
                 qPrintable(rig.shown[0].text));
        // Cancelled: nothing written, nothing said.
        w->savePath = [](QWidget*, const QString&) { return QString(); };
        click(w->cmdExport);
        QCOMPARE(rig.shown.size(), 1);

        // Nothing selected: the technician is told to choose.
        w->lvRuns->clearSelection();
        click(w->cmdPoints);
        QCOMPARE(rig.shown.size(), 2);
        QCOMPARE(rig.shown[1].icon, MessageBoxes::Icon::Information);
    }

    // The export shows a technician's would-be formula as the text it is; on a full disk it says
    // why, and the older export of that name stays as it was.
    void exportsFormulasAsTextAndNothingOnAFullDisk()
    {
        const QString formula = QStringLiteral("=HYPERLINK(\"http://x\",\"点此\")");
        Rig rig;
        rig.runs({"W247", "W647"}, formula);
        frmHistory* w = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QString target = rig.dir.filePath(QStringLiteral("out.csv"));
        w->savePath = [&](QWidget*, const QString&) { return target; };
        click(w->cmdExport);
        const QList<QStringList> rows = rxtest::parseCsv(rxtest::fileBytes(target));
        QCOMPARE(rows.size(), 3);
        for (const QStringList& row : rows.mid(1))
            QCOMPARE(row.value(HistoryCol::Technician), QLatin1Char('\'') + formula);
        QCOMPARE(rig.shown.size(), 1);

        rxtest::SmallFileSystem fs;
        if (!fs.mounted())
            QSKIP(qPrintable(fs.reason()));
        target = fs.path(QStringLiteral("out.csv"));
        QVERIFY(QFile::copy(rig.dir.filePath(QStringLiteral("out.csv")), target));
        const QByteArray older = rxtest::fileBytes(target);
        QVERIFY(fs.fill());
        click(w->cmdExport);
        QCOMPARE(rig.shown.size(), 2);
        QCOMPARE(rig.shown[1].icon, MessageBoxes::Icon::Warning);
        QCOMPARE(rig.shown[1].text,
                 QStringLiteral("无法导出到 %1：%2").arg(target, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QCOMPARE(rxtest::fileBytes(target), older);
        QCOMPARE(fs.entries(), QStringList{"out.csv"});
    }

    // A run's certificate approved in the history, made again (a copy, on every page), its
    // trail under its points; amended in the form beside the list, which says what it refuses
    // on its own line; the amendment approved; the original made again says what replaced it.
    // Its record altered in the file outside the program: refused, and nothing written over.
    // The certificate printed through the print dialog (a double that prints to a file, never a
    // real printer): on A4, the pages that the made certificate has, each with its number and
    // the draft's mark; Cancel prints nothing and says nothing.
    void printsTheCertificate()
    {
        Rig rig;
        rig.runs({"W247", "W647", "W847"});
        frmHistory* w = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QString number = rig.written[1].certificateNumber;
        // Every certificate number shows whole in its column.
        const QFontMetrics fm(w->lvRuns->font());
        for (int row = 0; row < w->model().rowCount(); ++row) {
            const QModelIndex cell = w->model().index(row, HistoryCol::Certificate);
            QVERIFY(w->lvRuns->visualRect(cell).width() >= fm.horizontalAdvance(cell.data().toString()) + 6);
        }
        const QString printed = rig.dir.filePath(QStringLiteral("printed.pdf"));
        int asked = 0;
        bool accept = false;
        w->printDialog = [&](QWidget* parent, std::shared_ptr<QPrinter> printer, std::function<void()> accepted) {
            ++asked;
            QCOMPARE(parent, static_cast<QWidget*>(w));
            QCOMPARE(printer->pageLayout().pageSize().id(), QPageSize::A4);
            QCOMPARE(printer->docName(), QStringLiteral("证书 ") + number);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            if (accept)
                accepted();
        };
        rig.select(number);
        click(w->cmdPrint);
        QCOMPARE(asked, 1);
        QVERIFY(!QFile::exists(printed));
        QVERIFY(rig.shown.isEmpty());

        accept = true;
        click(w->cmdPrint);
        QCOMPARE(asked, 2);
        QCOMPARE(rig.shown.size(), 1);
        QCOMPARE(rig.shown[0].icon, MessageBoxes::Icon::Information);
        const QString folder = rig.dir.filePath(QStringLiteral("made"));
        w->certificateFolder = [&](QWidget*) { return folder; };
        click(w->cmdCertificate);
        QVERIFY(QFile::exists(printed));
        RX_NEEDS_PDFTOTEXT();
        const QStringList made = rxtest::pdfPages(QDir(folder).filePath(number + QStringLiteral(".pdf")));
        const QStringList pages = rxtest::pdfPages(printed);
        QVERIFY(!made.isEmpty());
        QCOMPARE(pages.size(), made.size());
        QCOMPARE(rig.shown[0].text, QStringLiteral("证书 %1 已打印（%2 页）").arg(number).arg(made.size()));
        for (const QString& page : pages)
            QVERIFY(page.contains(number) && page.contains(QStringLiteral("草稿")));
        QVERIFY(pages[0].contains(rig.written[1].model));
    }

    void issueReissueAndAmend()
    {
        Rig rig;
        rig.runs({"W247", "W647"});
        frmHistory* w = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QString folder = rig.dir.filePath(QStringLiteral("certificates"));
        w->certificateFolder = [&](QWidget*) { return folder; };
        const calrun::Run& made = rig.written[0];
        const QString number = made.certificateNumber;
        const QString pdf = QDir(folder).filePath(number + QStringLiteral(".pdf"));

        rig.select(number);
        rxtest::enter(w->txtApprover, "张主任");
        click(w->cmdApprove);
        QCOMPARE(rig.shown.size(), 1);
        QVERIFY2(rig.shown[0].icon == MessageBoxes::Icon::Information, qPrintable(rig.shown[0].text));
        RX_NEEDS_PDFTOTEXT();
        QVERIFY(everyPage(pdf, QStringLiteral("副本"), true));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("内容校验码")));

        rig.select(number);
        click(w->cmdCertificate);
        QCOMPARE(rig.shown.size(), 2);
        QVERIFY2(rig.shown[1].text.contains(QStringLiteral("副本已生成")), qPrintable(rig.shown[1].text));
        QVERIFY(everyPage(pdf, QStringLiteral("副本")));

        click(w->cmdPoints);
        auto* points = w->findChild<frmPoints*>();
        QVERIFY(points);
        QTRY_VERIFY(points->isVisible());
        const QTreeWidget* trail = points->twAudit;
        QVERIFY(trail->topLevelItemCount() >= 6);
        QCOMPARE(trail->topLevelItem(0)->text(3), QString("开始"));
        QCOMPARE(trail->topLevelItem(0)->text(2), made.technician);
        QStringList what;
        for (int k = 0; k < trail->topLevelItemCount(); ++k)
            what << trail->topLevelItem(k)->text(3);
        // The rig keeps a run begun and then whole: its end, then its points.
        QCOMPARE(what.mid(0, 4), QStringList({"开始", "完成", QStringLiteral("测试点 %1").arg(made.points[0].id),
                                              QStringLiteral("测试点 %1").arg(made.points[1].id)}));
        const QTreeWidgetItem* last = trail->topLevelItem(trail->topLevelItemCount() - 1);
        QCOMPARE(last->text(3), QString("内容校验码"));
        QCOMPARE(last->text(2), QString("张主任"));
        QCOMPARE(last->text(1), QString("H1"));
        points->close();

        rig.select(number);
        click(w->cmdAmend);
        QPointer<frmAmend> form = w->findChild<frmAmend*>();
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!form->isModal() && !QApplication::activeModalWidget());
        choose(form->cboField, "技术员");
        QCOMPARE(form->txtValue->text(), made.technician);
        rxtest::enter(form->txtValue, "李工");
        click(form->cmdAdd);
        QCOMPARE(form->lstCorrections->count(), 1);
        QCOMPARE(form->lstCorrections->item(0)->text(), QStringLiteral("技术员：%1 → 李工").arg(made.technician));
        rxtest::enter(form->txtBy, "质量负责人");
        click(form->cmdAmend);
        QCOMPARE(form->labState->text(), QString("请说明修订的原因"));
        QCOMPARE(rig.shown.size(), 2);
        rxtest::enter(form->txtReason, "技术员录入有误");
        click(form->cmdAmend);
        QTRY_VERIFY(!form);
        const QString r1 = number + QStringLiteral("/R1");
        QCOMPARE(rig.shown.size(), 3);
        QVERIFY2(rig.shown[2].text.contains(r1), qPrintable(rig.shown[2].text));

        rig.select(r1);
        click(w->cmdApprove);
        QCOMPARE(rig.shown.size(), 4);
        QVERIFY2(rig.shown[3].icon == MessageBoxes::Icon::Information, qPrintable(rig.shown[3].text));
        const QString r1Pdf = QDir(folder).filePath(number + QStringLiteral("_R1.pdf"));
        QVERIFY(pdfText(r1Pdf).contains(QStringLiteral("李工")));
        rig.select(number);
        click(w->cmdCertificate);
        QVERIFY(everyPage(pdf, QStringLiteral("已被 %1 替代").arg(r1)));

        const QStringList before = QDir(folder).entryList(QDir::Files);
        const QByteArray pdfBefore = rxtest::fileBytes(pdf);
        {
            rxtest::Raw raw(Dialect::Sqlite, rig.results->config().localPath);
            QString why;
            QVERIFY2(
                raw.change(QStringLiteral("UPDATE runs SET technician = '李四' WHERE certificate = '%1'").arg(number),
                           &why)
                    == 1,
                qPrintable(why));
        }
        click(w->cmdCertificate);
        QCOMPARE(rig.shown.size(), 6);
        QCOMPARE(rig.shown[5].icon, MessageBoxes::Icon::Warning);
        QVERIFY2(rig.shown[5].text.startsWith(QStringLiteral("记录 %1 与签发时的内容不符：").arg(number)),
                 qPrintable(rig.shown[5].text));
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
        QCOMPARE(rxtest::fileBytes(pdf), pdfBefore);
    }

    // A long history: the list reads a page at a time as the technician scrolls to its end,
    // and a click on a column's header sorts by it, read anew from the store.
    void scrollsAndSorts()
    {
        Rig rig;
        QString why;
        Store* store = rig.results->local(&why);
        QVERIFY2(store, qPrintable(why));
        rxtest::insertRuns(*store, 1000, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        frmHistory* w = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->model().total(), 1000);
        QCOMPARE(w->model().rowCount(), HistoryModel::kPage);
        w->lvRuns->setFocus();
        for (int page = 2; page <= 5; ++page) {
            QTest::keyClick(w->lvRuns, Qt::Key_End, Qt::ControlModifier);
            QTRY_COMPARE(w->model().rowCount(), page * HistoryModel::kPage);
        }
        QVERIFY(!w->model().canFetchMore({}) || w->model().rowCount() == 1000);

        QHeaderView* header = w->lvRuns->horizontalHeader();
        const int x = header->sectionViewportPosition(HistoryCol::Model) + header->sectionSize(HistoryCol::Model) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(w->model().rowCount(), HistoryModel::kPage);
        const QStringList models = rig.column(HistoryCol::Model);
        QCOMPARE(QSet<QString>(models.begin(), models.end()).size(), 1);
        const QString firstModel = models.first();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QVERIFY(rig.column(HistoryCol::Model).first() != firstModel);
    }

    // The results settings: a name that cannot stand in a number and a URI with a password are
    // refused (the password leaves the box); a good URI is kept without one and the bench's
    // results go to it.
    void resultsSettings()
    {
        Rig rig;
        rxtest::RecordingSettings settings;
        auto* d = new frmResults(
            *rig.results,
            [&](MessageBoxes::Icon icon, const QString& title, const QString& text) {
                rig.shown.append({icon, title, text});
            },
            settings);
        d->show();
        QCOMPARE(d->txtBench->text(), QString("H1"));
        QVERIFY(d->labLocal->text().contains(rig.results->config().localPath));

        type(d->txtBench, "bench 2");
        click(d->cmdOK);
        QCOMPARE(rig.shown.size(), 1);
        QVERIFY(d->isVisible());
        type(d->txtBench, "B2");
        type(d->txtServer, "postgresql://bench:s3cret@db.lab/results");
        click(d->cmdOK);
        QCOMPARE(rig.shown.size(), 2);
        QVERIFY(rig.shown[1].text.contains(rx::passwordFileName()));
        QVERIFY(!rig.shown[1].text.contains(QLatin1String("s3cret")));
        QVERIFY(d->txtServer->text().isEmpty());
        QVERIFY(settings.written.isEmpty());

        type(d->txtServer, "postgresql://bench@127.0.0.1:1/results?connect_timeout=1");
        QPointer<frmResults> alive(d);
        click(d->cmdOK);
        QTRY_VERIFY(!alive);
        QCOMPARE(settings.load(kProgramTitle, "Results", "BenchName"), QString("B2"));
        QCOMPARE(settings.load(kProgramTitle, "Results", "Server"),
                 QString("postgresql://bench@127.0.0.1:1/results?connect_timeout=1"));
        QCOMPARE(loadConfig(settings).server, rig.results->config().server);
        QCOMPARE(rig.results->config().benchName, QString("B2"));
        // Nobody answers there: no new number is given under a name the server has not granted,
        // and a run numbered before waits; the history says so.
        calrun::Run run = rxtest::sampleRun({});
        QString why;
        QVERIFY(!rig.results->beginRun(run, &why));
        QVERIFY2(why.contains(QStringLiteral("尚未确认本台名称 B2")), qPrintable(why));
        QVERIFY(run.certificateNumber.isEmpty());
        run = rxtest::sampleRun(QStringLiteral("B2-20250101-00001"));
        QVERIFY2(rig.results->beginRun(run, &why), qPrintable(why));
        frmHistory* w = rig.open();
        QTRY_VERIFY_WITH_TIMEOUT(w->labStatus->text().contains(QStringLiteral("1 条记录等待上传服务器")), 10000);
        QVERIFY(w->labStatus->text().contains(QStringLiteral("服务器不可用")));
        QCOMPARE(w->model().rowCount(), 1);
    }

    // A run the server refused is listed as set aside: the status line counts such runs, and
    // says why the one selected was refused; the runs that still wait are counted apart.
    void setAsideRunShowsItsReason()
    {
        Rig rig;
        rig.runs({"W247", "W647", "W257"});
        ResultsConfig config = rig.results->config();
        config.server =
            parseServerUri(QStringLiteral("postgresql://bench@127.0.0.1:1/results?connect_timeout=1"), nullptr);
        rig.results->reconfigure(config);
        QString why;
        Store* own = rig.results->local(&why);
        const QString refused = rig.written[1].certificateNumber;
        const QString reason = QStringLiteral("冲突：服务器上的证书 %1 已以另一内容签发").arg(refused);
        QVERIFY2(own->setAside(refused, config.server->uri(), 2, reason, &why), qPrintable(why));
        frmHistory* w = rig.open();
        QTRY_VERIFY_WITH_TIMEOUT(w->labStatus->text().contains(QStringLiteral("1 条记录未能上传服务器，已搁置")),
                                 10000);
        QVERIFY2(w->labStatus->text().contains(QStringLiteral("2 条记录等待上传服务器")),
                 qPrintable(w->labStatus->text()));
        rig.select(refused);
        QVERIFY2(w->labStatus->text().contains(refused + QStringLiteral(" 未能上传服务器：") + reason),
                 qPrintable(w->labStatus->text()));
        rig.select(rig.written[0].certificateNumber);
        QVERIFY(!w->labStatus->text().contains(reason));
    }

    void benchNameKept_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("bench"); // as the settings give it; empty: the machine's
        QTest::addColumn<bool>("numbered");
        QTest::newRow("a valid name") << "线-3"
                                      << "线-3" << true;
        QTest::newRow("none: the machine's") << ""
                                             << "" << true;
        QTest::newRow("with a blank") << "bench 2"
                                      << "bench 2" << false;
        QTest::newRow("too long") << QString(25, 'x') << QString(25, 'x') << false;
    }
    // A bench name the settings keep is used as it is: one that cannot stand in a number is
    // not swapped for the machine's, it is refused when a run would be numbered, and named.
    void benchNameKept()
    {
        QFETCH(QString, kept);
        QFETCH(QString, bench);
        QFETCH(bool, numbered);
        rxtest::RecordingSettings settings;
        if (!kept.isEmpty())
            settings.save(kProgramTitle, "Results", "BenchName", kept);
        ResultsConfig config = loadConfig(settings);
        QCOMPARE(config.benchName, bench.isEmpty() ? defaultBenchName() : bench);
        QTemporaryDir dir;
        config.localPath = dir.filePath("b.sqlite");
        Results results(config);
        calrun::Run run = rxtest::sampleRun({});
        QString why;
        QCOMPARE(results.beginRun(run, &why), numbered);
        if (numbered) {
            QVERIFY(run.certificateNumber.startsWith(config.benchName + "-"));
        } else {
            QVERIFY2(why.contains(kept) && why.contains(QStringLiteral("无效")), qPrintable(why));
            QVERIFY(run.certificateNumber.isEmpty());
            QVERIFY(results.local(&why)->certificates().isEmpty());
        }
    }

    // The laboratory's settings, typed once and kept: what every certificate names.
    void laboratorySettingsKept()
    {
        rxtest::RecordingSettings settings;
        auto* d = new frmLaboratory(settings);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        rxtest::enter(d->txtName, "某计量检测实验室");
        rxtest::enter(d->txtAddress, "某市某路 1 号");
        d->cheSecondApprover->setFocus();
        QTest::keyClick(d->cheSecondApprover, Qt::Key_Space);
        QPointer<frmLaboratory> alive(d);
        click(d->cmdOK);
        QTRY_VERIFY(!alive);
        const LabSettings kept = loadLab(settings);
        QCOMPARE(kept.name, QString("某计量检测实验室"));
        QCOMPARE(kept.address, QString("某市某路 1 号"));
        QVERIFY(kept.secondApprover);
        auto* again = new frmLaboratory(settings);
        QCOMPARE(again->txtName->text(), QString("某计量检测实验室"));
        QVERIFY(again->cheSecondApprover->isChecked());
        delete again;
    }

    // A finished run awaits its approval, listed so; approved from the history by the name
    // typed, it is issued: kept with its approval and its certificate written. An unfinished
    // run and the technician where the laboratory asks for a second person are refused.
    void approvedFromTheHistory()
    {
        Rig rig;
        rig.runs({"W247", "W647"}); // the second is not finished
        frmHistory* w = rig.open();
        w->laboratory = [] { return LabSettings{"实验室", "地址", true}; };
        w->certificateFolder = [&](QWidget*) { return rig.dir.path(); };
        QCOMPARE(rig.column(HistoryCol::Verdict), QStringList({"未完成", "合格（待批准）"}));

        rig.selectRow(0);
        type(w->txtApprover, "Bob");
        click(w->cmdApprove);
        QCOMPARE(rig.shown.size(), 1);
        QVERIFY2(rig.shown[0].text.contains("校准未完成"), qPrintable(rig.shown[0].text));

        rig.selectRow(1);
        const calrun::Run& finished = rig.written[0];
        rxtest::enter(w->txtApprover, " " + finished.technician); // the technician
        click(w->cmdApprove);
        QVERIFY2(rig.shown.last().text.contains("技术员以外的人"), qPrintable(rig.shown.last().text));
        type(w->txtApprover, "Carol");
        click(w->cmdApprove);
        QVERIFY2(rig.shown.last().icon == MessageBoxes::Icon::Information, qPrintable(rig.shown.last().text));
        QString why;
        const std::optional<calrun::Run> issued = rig.results->local(&why)->loadRun(finished.certificateNumber, &why);
        QCOMPARE(issued->approval.by, QString("Carol"));
        QCOMPARE(rig.column(HistoryCol::Verdict), QStringList({"未完成", "合格"}));
        QFile csv(QDir(rig.dir.path()).filePath(finished.certificateNumber + ".csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains("批准,Carol（"));
    }
};

QTEST_MAIN(TestFrmHistory)
#include "tst_frmHistory.moc"
