/*
 * Shows the stored test runs as a filtered, sorted table and carries out the work on the selected
 * one: points, approval, amendment, certificate files, printing. The rows come through m_model
 * from the store Results gives for the history; storeSwitched() attaches it, and applyFilter()
 * turns the controls into the model's filter. Actions go from the selected row to a certificate
 * number and read the run from the store anew, so they do not depend on the texts in the table.
 * Approval and amendment refresh the rows afterwards.
 */
#include "history/frmHistory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "calrun/certificate.h"
#include "history/frmAmend.h"
#include "history/frmDue.h"
#include "history/frmPoints.h"
#include "platform/safefile.h"
#include "results/reissue.h"
#include "results/results.h"
#include "results/store.h"

namespace rx::results {

namespace {

const QString kTitle = QStringLiteral("测试记录");

} // namespace

frmHistory::frmHistory(Results& results, Report report, QWidget* parent)
    : QWidget(parent, Qt::Window), m_results(results), m_report(std::move(report))
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // The file dialogs are reached through two callables. Cancelling gives an empty path, which
    // exportCsv() and writeCertificate() take as the sign to stop without a message.
    savePath = [](QWidget* parent, const QString& suggested) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("导出测试记录"), suggested,
                                            QStringLiteral("CSV 文件 (*.csv)"));
    };
    certificateFolder = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("证书保存到"));
    };

    auto* filters = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    cboModel = new QComboBox(this);
    cboModel->setObjectName(QStringLiteral("cboModel"));
    cboVerdict = new QComboBox(this);
    cboVerdict->setObjectName(QStringLiteral("cboVerdict"));
    // The outcome travels as the item's data and applyFilter() casts it back, so the order of the
    // entries is free but each needs its enum value.
    cboVerdict->addItem(QStringLiteral("全部"), int(HistoryFilter::Outcome::Any));
    cboVerdict->addItem(QStringLiteral("合格"), int(HistoryFilter::Outcome::Pass));
    cboVerdict->addItem(QStringLiteral("不合格"), int(HistoryFilter::Outcome::Fail));
    cboVerdict->addItem(QStringLiteral("不确定"), int(HistoryFilter::Outcome::Undecided));
    cboVerdict->addItem(QStringLiteral("未完成"), int(HistoryFilter::Outcome::Unfinished));
    cheDays = new QCheckBox(QStringLiteral("日期(&D)"), this);
    cheDays->setObjectName(QStringLiteral("cheDays"));
    dtFrom = new QDateEdit(QDate::currentDate().addDays(-30), this);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new QDateEdit(QDate::currentDate(), this);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    for (QDateEdit* d : {dtFrom, dtTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(QStringLiteral("证书编号、检验员、测试台、型号或方案"));
    txtSearch->setClearButtonEnabled(true);
    filters->addWidget(label(QStringLiteral("型号(&M)"), cboModel), 0, 0);
    filters->addWidget(cboModel, 0, 1);
    filters->addWidget(label(QStringLiteral("结论(&V)"), cboVerdict), 0, 2);
    filters->addWidget(cboVerdict, 0, 3);
    filters->addWidget(cheDays, 0, 4);
    filters->addWidget(dtFrom, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 6);
    filters->addWidget(dtTo, 0, 7);
    filters->addWidget(label(QStringLiteral("查找(&S)"), txtSearch), 1, 0);
    filters->addWidget(txtSearch, 1, 1, 1, 7);
    filters->setColumnStretch(1, 1);

    lvRuns = new QTableView(this);
    lvRuns->setObjectName(QStringLiteral("lvRuns"));
    // This call creates the selection model that showStatus() is connected to below. Another
    // setModel() later would replace it and lose that connection.
    lvRuns->setModel(&m_model);
    lvRuns->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRuns->setSelectionMode(QAbstractItemView::SingleSelection);
    lvRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRuns->verticalHeader()->hide();
    lvRuns->horizontalHeader()->setStretchLastSection(true);
    // Set before sorting is switched on, because setSortingEnabled(true) sorts at once by the
    // indicator: the newest runs come first.
    lvRuns->horizontalHeader()->setSortIndicator(HistoryCol::Date, Qt::DescendingOrder);
    lvRuns->setSortingEnabled(true);
    lvRuns->setWordWrap(false);
    // The certificate number shows whole, however long the bench's prefix and revision.
    auto fitCertificate = [this] { lvRuns->resizeColumnToContents(HistoryCol::Certificate); };
    connect(&m_model, &QAbstractItemModel::modelReset, lvRuns, fitCertificate);
    connect(&m_model, &QAbstractItemModel::rowsInserted, lvRuns, fitCertificate);

    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labStatus"));
    labStatus->setWordWrap(true);
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cmdPoints = button("cmdPoints", QStringLiteral("测试点(&P)"));
    cmdCertificate = button("cmdCertificate", QStringLiteral("重新生成证书(&C)"));
    cmdPrint = button("cmdPrint", QStringLiteral("打印证书(&T)"));
    txtApprover = new QLineEdit(this);
    txtApprover->setObjectName(QStringLiteral("txtApprover"));
    txtApprover->setPlaceholderText(QStringLiteral("批准人"));
    cmdApprove = button("cmdApprove", QStringLiteral("批准签发(&A)"));
    cmdAmend = button("cmdAmend", QStringLiteral("修订(&M)"));
    cmdExport = button("cmdExport", QStringLiteral("导出CSV(&E)"));
    cmdRefresh = button("cmdRefresh", QStringLiteral("刷新(&R)"));
    cmdDue = button("cmdDue", QStringLiteral("到期模块(&U)"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labStatus, 1);
    buttons->addWidget(txtApprover);
    for (QPushButton* b : {cmdApprove, cmdAmend, cmdDue, cmdPoints, cmdCertificate, cmdPrint, cmdExport, cmdRefresh})
        buttons->addWidget(b);

    auto* column = new QVBoxLayout(this);
    column->addLayout(filters);
    column->addWidget(lvRuns, 1);
    column->addLayout(buttons);
    resize(900, 560);

    // Connected after the controls have their starting values, so no filter runs while the form is
    // being built; storeSwitched() at the end does the first read.
    connect(cboModel, &QComboBox::currentIndexChanged, this, &frmHistory::applyFilter);
    connect(cboVerdict, &QComboBox::currentIndexChanged, this, &frmHistory::applyFilter);
    connect(cheDays, &QCheckBox::toggled, this, [this](bool on) {
        dtFrom->setEnabled(on);
        dtTo->setEnabled(on);
        applyFilter();
    });
    connect(dtFrom, &QDateEdit::dateChanged, this, &frmHistory::applyFilter);
    connect(dtTo, &QDateEdit::dateChanged, this, &frmHistory::applyFilter);
    connect(txtSearch, &QLineEdit::textChanged, this, &frmHistory::applyFilter);
    connect(lvRuns, &QTableView::doubleClicked, this, &frmHistory::openPoints);
    connect(cmdPoints, &QPushButton::clicked, this, &frmHistory::openPoints);
    connect(cmdCertificate, &QPushButton::clicked, this, &frmHistory::makeCertificate);
    connect(cmdPrint, &QPushButton::clicked, this, &frmHistory::printCertificate);
    connect(cmdApprove, &QPushButton::clicked, this, &frmHistory::approve);
    connect(cmdAmend, &QPushButton::clicked, this, &frmHistory::amend);
    connect(cmdExport, &QPushButton::clicked, this, &frmHistory::exportCsv);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmHistory::refresh);
    connect(cmdDue, &QPushButton::clicked, this, &frmHistory::openDue);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &frmHistory::showStatus);
    // The status line depends on the selected row too, which may be a run whose upload was set
    // aside.
    connect(lvRuns->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frmHistory::showStatus);
    connect(&m_results, &Results::forwardStatus, this, &frmHistory::showStatus);
    connect(&m_results, &Results::historySwitched, this, &frmHistory::storeSwitched);
    // A run the bench writes while the window is open is listed (the rows read again).
    connect(&m_results, &Results::runWritten, this, [this] {
        // While the server's records are listed, a run written here does not trigger a reread.
        if (!m_results.historyIsServer())
            refresh();
    });
    storeSwitched();
}

// Runs at construction and each time Results changes the store behind the history. The order
// matters: the model names are read from the new store, the table is given that store, and the
// filter is applied last.
void frmHistory::storeSwitched()
{
    m_storeProblem.clear();
    Store* store = m_results.historyStore(&m_storeProblem);
    // Kept before clear(), so that the chosen model can survive the switch.
    const QString chosen = cboModel->currentData().toString();
    {
        // Refilling the box changes its current index, and each change would otherwise run
        // applyFilter() while m_model still has the former store.
        const QSignalBlocker quiet(cboModel);
        cboModel->clear();
        cboModel->addItem(QStringLiteral("全部"), QString());
        if (store)
            for (const QString& model : historyModels(*store))
                cboModel->addItem(model, model);
        // findData gives -1 when the new store does not offer that model; max turns it into 0, the
        // entry for all models.
        cboModel->setCurrentIndex(std::max(0, cboModel->findData(chosen)));
    }
    m_model.setStore(store);
    applyFilter();
}

void frmHistory::refresh() { m_model.refresh(); }

void frmHistory::applyFilter()
{
    HistoryFilter f;
    f.model = cboModel->currentData().toString();
    f.outcome = HistoryFilter::Outcome(cboVerdict->currentData().toInt());
    // Unticked, both dates keep the filter's defaults, whatever the disabled boxes show.
    if (cheDays->isChecked()) {
        f.from = dtFrom->date();
        f.to = dtTo->date();
    }
    f.text = txtSearch->text();
    // An unchanged filter is not set again while rows are shown. An empty table gets it
    // regardless, for instance after a switch of store.
    if (f == m_model.filter() && m_model.rowCount() > 0)
        return;
    m_model.setFilter(f);
}

void frmHistory::showStatus()
{
    QStringList parts;
    // The first match wins: a store that could not be had, then a failed read, and the number of
    // runs only when neither applies.
    if (!m_storeProblem.isEmpty())
        parts << m_storeProblem;
    else if (!m_model.lastError().isEmpty())
        parts << QStringLiteral("读取记录出错：%1").arg(m_model.lastError());
    else
        parts << QStringLiteral("共 %1 条记录").arg(m_model.total());
    const ResultsConfig& config = m_results.config();
    if (config.server) {
        if (m_results.historyIsServer())
            parts << QStringLiteral("服务器 %1").arg(config.server->uri());
        else
            parts << QStringLiteral("服务器不可用，只列出本台的记录");
        parts << QStringLiteral("%1 条记录等待上传服务器").arg(m_results.waiting());
        // The runs the server refused wait no more: how many, and why the one selected.
        const std::map<QString, QString> aside = m_results.setAsideRuns();
        // Uses selectedCertificate(), which stays quiet without a selection; chosenCertificate()
        // would bring up a message at each update of the line.
        const auto selected = aside.find(selectedCertificate());
        // With 2 runs set aside, selecting one of them shows its own reason, and selecting another
        // row shows the count of 2. The general server problem appears only when nothing is set
        // aside.
        if (selected != aside.end())
            parts << QStringLiteral("%1 未能上传服务器：%2").arg(selected->first, selected->second);
        else if (!aside.empty())
            parts << QStringLiteral("%1 条记录未能上传服务器，已搁置（选中该记录可见原因）").arg(aside.size());
        else if (!m_results.serverProblem().isEmpty())
            parts << m_results.serverProblem();
    }
    labStatus->setText(parts.join(QStringLiteral("；")));
}

QString frmHistory::selectedCertificate() const
{
    const QModelIndexList rows = lvRuns->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : m_model.certificate(rows.first().row());
}

// The variant for actions the user starts. An empty result has already been reported, so callers
// return without a message of their own.
QString frmHistory::chosenCertificate()
{
    const QString certificate = selectedCertificate();
    if (certificate.isEmpty())
        m_report(MessageBoxes::Icon::Information, kTitle, QStringLiteral("请先在列表中选择一条记录。"));
    return certificate;
}

// Reads the whole run by its certificate number. nullopt has been reported already, whether
// nothing was selected or the read failed.
std::optional<calrun::Run> frmHistory::selectedRun()
{
    const QString certificate = chosenCertificate();
    if (certificate.isEmpty())
        return std::nullopt;
    QString why;
    // Asked for at each use and not kept, since the history can switch between the server and the
    // local store.
    Store* store = m_results.historyStore(&why);
    std::optional<calrun::Run> run = store ? store->loadRun(certificate, &why) : std::nullopt;
    if (!run)
        m_report(MessageBoxes::Icon::Warning, kTitle, QStringLiteral("无法读取记录 %1：%2").arg(certificate, why));
    return run;
}

// Serves the double click and the button alike. The audit trail is not taken from the run but read
// separately under its certificate number.
void frmHistory::openPoints()
{
    if (const std::optional<calrun::Run> run = selectedRun()) {
        QString why;
        Store* store = m_results.historyStore(&why);
        const std::vector<AuditEntry> trail =
            store ? store->trail(kAuditRun, run->certificateNumber, &why) : std::vector<AuditEntry>{};
        auto* points = new frmPoints(*run, trail, this);
        points->show();
    }
}

// Like selectedRun(), but the run comes together with the marks for its certificate. File output
// and printing both start here, so they work from the same pair and the same refusals.
std::optional<Reissue> frmHistory::selectedReissue()
{
    const QString certificate = chosenCertificate();
    if (certificate.isEmpty())
        return std::nullopt;
    QString why;
    Store* store = m_results.historyStore(&why);
    std::optional<Reissue> again = store ? reissue(*store, certificate, &why) : std::nullopt;
    if (!again)
        m_report(MessageBoxes::Icon::Warning, kTitle, why);
    return again;
}

void frmHistory::makeCertificate()
{
    const std::optional<Reissue> again = selectedReissue();
    if (!again)
        return;
    const QString certificate = again->run.certificateNumber;
    // The marks also decide the wording: a copy is announced as a copy, anything else as the
    // certificate made again.
    writeCertificate(again->run, again->marks,
                     again->marks.copy ? QStringLiteral("证书 %1 的副本已生成").arg(certificate)
                                       : QStringLiteral("证书 %1 已重新生成").arg(certificate));
}

void frmHistory::printCertificate()
{
    const std::optional<Reissue> again = selectedReissue();
    if (!again)
        return;
    // Checked before the print dialog, so that the user does not pick a printer for a certificate
    // that is refused.
    if (const std::optional<QString> refused = calrun::certificateRefusal(again->run)) {
        m_report(MessageBoxes::Icon::Warning, kTitle, *refused);
        return;
    }
    // Copies for the callback to capture by value, so printing does not rest on this function's
    // locals still being there.
    const calrun::Run run = again->run;
    const calrun::CertificateMarks marks = again->marks;
    printThroughDialog(
        this, QStringLiteral("证书 %1").arg(run.certificateNumber), printDialog,
        [run, marks](QPagedPaintDevice& printer) { return calrun::printCertificate(run, printer, marks); },
        [this, number = run.certificateNumber](int pages) {
            // The page count is the result: 0 or less is reported as a failed print.
            if (pages > 0)
                m_report(MessageBoxes::Icon::Information, kTitle,
                         QStringLiteral("证书 %1 已打印（%2 页）").arg(number).arg(pages));
            else
                m_report(MessageBoxes::Icon::Warning, kTitle, QStringLiteral("无法打印证书 %1").arg(number));
        });
}

void frmHistory::amend()
{
    const std::optional<calrun::Run> run = selectedRun();
    if (!run)
        return;
    // Asked before the form opens, so that no corrections are typed in for a certificate that
    // cannot be amended.
    if (const std::optional<QString> refused = m_results.amendmentRefusal(run->certificateNumber)) {
        m_report(MessageBoxes::Icon::Warning, kTitle, *refused);
        return;
    }
    auto* form = new frmAmend(m_results, *run, this);
    // The amendment has been made by the time the signal comes, hence the refresh.
    // certificateNumber is that of the new revision, amends that of the certificate it replaces.
    connect(form, &frmAmend::amended, this, [this](const calrun::Run& amendment) {
        refresh();
        m_report(MessageBoxes::Icon::Information, kTitle,
                 QStringLiteral("已建立修订 %1（替代 %2），待批准签发。")
                     .arg(amendment.certificateNumber, amendment.amends));
    });
    form->show();
}

void frmHistory::approve()
{
    std::optional<calrun::Run> run = selectedRun();
    if (!run)
        return;
    QString why;
    // Settled first, while nothing has been stored.
    if (const std::optional<QString> refused = approvalRefusal(*run, txtApprover->text(), laboratory())) {
        m_report(MessageBoxes::Icon::Warning, kTitle, *refused);
        return;
    }
    // The time is passed in UTC. A failed save ends here, so no certificate file is written for an
    // approval that was not kept.
    if (!m_results.approve(*run, txtApprover->text(), QDateTime::currentDateTimeUtc(), &why)) {
        m_report(MessageBoxes::Icon::Warning, kTitle,
                 QStringLiteral("无法保存证书 %1 的批准：%2").arg(run->certificateNumber, why));
        return;
    }
    refresh();
    // The approval is stored by now: cancelling the folder dialog leaves the run approved, and the
    // files can be made later through makeCertificate().
    writeCertificate(*run, {},
                     QStringLiteral("证书 %1 已由 %2 批准签发").arg(run->certificateNumber, run->approval.by));
}

// The shared last step of approval and reissue. done is the first line of the success message,
// followed by the files written.
void frmHistory::writeCertificate(const calrun::Run& run, const calrun::CertificateMarks& marks, const QString& done)
{
    const QString folder = certificateFolder(this);
    if (folder.isEmpty())
        return;
    QString why;
    const QStringList files = calrun::writeCertificateFiles(run, folder, &why, marks);
    // Success is judged by why staying empty, not by the list of files.
    if (why.isEmpty())
        m_report(MessageBoxes::Icon::Information, kTitle, QStringLiteral("%1：\n%2").arg(done, files.join('\n')));
    else
        m_report(MessageBoxes::Icon::Warning, kTitle,
                 QStringLiteral("无法生成证书 %1：%2").arg(run.certificateNumber, why));
}

// While m_due is set, the same window is shown again and brought to the front instead of a second
// one being made. It reports through the same m_report as this window.
void frmHistory::openDue()
{
    if (!m_due)
        m_due = new frmDue(m_results, m_report, today, this);
    m_due->show();
    m_due->raise();
    m_due->activateWindow();
}

void frmHistory::exportCsv()
{
    const QString path = savePath(
        this, QStringLiteral("测试记录-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    if (path.isEmpty())
        return;
    SafeFile file(path);
    QString why;
    // Open, write, commit, in that order: the commit is reached only when exportCsv() has returned
    // true. The text of a failed open or commit comes from the file, that of a failed write from
    // exportCsv() through why.
    if (!file.open() || (m_model.exportCsv(file, &why) && !file.commit()))
        why = file.errorString();
    if (why.isEmpty())
        m_report(MessageBoxes::Icon::Information, kTitle,
                 QStringLiteral("已将 %1 条记录导出到 %2。").arg(m_model.total()).arg(path));
    else
        m_report(MessageBoxes::Icon::Warning, kTitle, QStringLiteral("无法导出到 %1：%2").arg(path, why));
}

} // namespace rx::results
