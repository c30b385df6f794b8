/*
 * Guides a technician through a calibration on two pages: one collects the setup, the other shows
 * the run. start() checks the fields, ranges and plan, prepares a setter that works by hand or
 * through an SCPI source, and gives it to a new RunEngine. From then on the window's views and a
 * clock drive the engine, and the engine's signals drive the page and the keeper, which records
 * the run from its start through points and calibrations to its end. The engine uses the setter
 * and the source setter uses the source, so they are taken down in that order.
 */
#include "wizard/frmWizard.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "calrun/certificate.h"
#include "calrun/plan.h"
#include "link/frames.h"
#include "link/modulestate.h"
#include "link/settingstext.h"
#include "source/scpisource.h"
#include "testwin/textforms.h"
#include "testwin/windows.h"
#include "wizard/keeper.h"
#include "wizard/memory.h"
#include "wizard/runtext.h"
#include "wizard/sourcesetter.h"

namespace rx::wizard {

using Stage = calrun::RunEngine::Stage;

// Pointers to the widgets that are reached after they are built. Their Qt parents own them, so
// nothing is deleted here. They are null until build() has made both pages.
struct frmWizard::Ui {
    QStackedWidget* pages = nullptr;
    QLabel* labModule = nullptr;

    // The first page.
    QLineEdit* txtTechnician = nullptr;
    QLineEdit* txtSourceIdentity = nullptr;
    QLineEdit* txtAccuracyOfReading = nullptr;
    QLineEdit* txtAccuracyOfRange = nullptr;
    QLineEdit* txtSourceDue = nullptr;
    QLineEdit* txtSourceAddress = nullptr;
    QLineEdit* txtSourceProfile = nullptr;
    QLineEdit* txtPlanFile = nullptr;
    QLabel* labPlan = nullptr;
    QLineEdit* txtCertificateFolder = nullptr;
    QLabel* labProblem = nullptr;
    QPushButton* cmdStart = nullptr;

    // The run.
    QGroupBox* fraQuestion = nullptr;
    QLabel* labQuestion = nullptr;
    QPushButton* cmdGoOn = nullptr;
    QPushButton* cmdBack = nullptr;
    QLabel* labPoint = nullptr;
    QLabel* labInstruction = nullptr;
    QLabel* labStatus = nullptr;
    QPushButton* cmdSourceSet = nullptr;
    QProgressBar* barSettling = nullptr;
    QLabel* labSettling = nullptr;
    QPushButton* cmdSkip = nullptr;
    QTableWidget* tblReadings = nullptr;
    QGroupBox* fraOffer = nullptr;
    QLabel* labOffer = nullptr;
    QPushButton* cmdCalibrate = nullptr;
    QPushButton* cmdNoCalibration = nullptr;
    QTableWidget* tblPoints = nullptr;
    QPlainTextEdit* txtLog = nullptr;
    QLabel* labResult = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSaveCertificate = nullptr;
    QPushButton* cmdNewRun = nullptr;
    QPushButton* cmdClose = nullptr;
};

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text, const QString& placeholder = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setPlaceholderText(placeholder);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}

// A frame with a text and two buttons under it at the right: a question the run waits on.
struct Choice {
    QGroupBox* frame;
    QLabel* text;
    QPushButton* yes;
    QPushButton* no;
};
// The object name and the caption of one button of a choice.
struct Named {
    const char* name;
    QString caption;
};
// Builds the frame with its text and buttons. The result holds plain pointers: the frame belongs
// to the parent and the rest to the frame, so the Choice may be dropped once the pointers are
// copied into Ui.
Choice choice(QWidget* parent, const char* name, const QString& title, const char* textName, const Named& yes,
              const Named& no)
{
    Choice c;
    c.frame = new QGroupBox(title, parent);
    c.frame->setObjectName(QLatin1String(name));
    auto* v = new QVBoxLayout(c.frame);
    c.text = label(c.frame, textName);
    v->addWidget(c.text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    c.yes = button(c.frame, yes.name, yes.caption);
    c.no = button(c.frame, no.name, no.caption);
    buttons->addWidget(c.yes);
    buttons->addWidget(c.no);
    v->addLayout(buttons);
    return c;
}

QTableWidget* table(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* t = new QTableWidget(0, int(columns.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(columns);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Writes one row and lets the table grow to reach it: row 3 of an empty table makes four rows.
// Cells beyond the last column are dropped, and columns without a cell keep their old text. An
// existing item is reused; a new one passes to the table, which owns it.
void setRow(QTableWidget* t, int row, const QStringList& cells)
{
    if (t->rowCount() <= row)
        t->setRowCount(row + 1);
    for (int c = 0; c < cells.size() && c < t->columnCount(); ++c) {
        QTableWidgetItem* item = t->item(row, c);
        if (!item)
            t->setItem(row, c, item = new QTableWidgetItem);
        item->setText(cells[c]);
    }
}

// Puts a box and its button side by side as one field of a form row. Adding them to the layout
// makes the new widget their parent, whichever parent they were created with.
QWidget* withButton(QWidget* parent, QLineEdit* box, QPushButton* b)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box, 1);
    l->addWidget(b);
    return w;
}

// Turns the range texts of the window into numbers. start() lets rangesComplete judge them before
// a run uses them.
calrun::Ranges rangesOf(const WindowIdentity& id)
{
    return {numericValue(id.voltageRange), numericValue(id.currentRange)};
}

} // namespace

// Builds both pages at once and ties the wizard to one test window for its whole life; engines and
// setters come later, new for each run.
frmWizard::frmWizard(BoundWindow& window, WizardContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_window(&window), m_context(std::move(context)), m_ui(std::make_unique<Ui>())
{
    setObjectName(QStringLiteral("frmWizard"));
    // Closing must not delete the wizard by itself: closeEvent decides when it goes, since a run
    // may have to end first.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A setting that is there but empty counts as not given, so the source group keeps its plain
    // title and rememberFields is told so.
    m_sourceGiven = m_context.givenSource && !m_context.givenSource->isEmpty();
    build();
    showIdentity();
    // Five times a second the engine is asked to check the time, so that its time checks do not
    // depend on views arriving.
    m_clock.setInterval(200);
    connect(&m_clock, &QTimer::timeout, this, &frmWizard::tickClock);
    connect(&window, &BoundWindow::viewShown, this, &frmWizard::onView);
    // Closing and destruction share one handler. Both may arrive for the same window; the handler
    // returns at once when no run is at work.
    connect(&window, &BoundWindow::closed, this, &frmWizard::onWindowClosed);
    connect(&window, &QObject::destroyed, this, &frmWizard::onWindowClosed);
}

frmWizard::~frmWizard()
{
    // A run still at work ends here, kept as not finished.
    if (running())
        m_engine->cancel();
    // cancel() may leave the engine waiting for a calibration reply, and then onEnded has not yet
    // released the check. If it has, m_holdingCheck is already false and the window is not
    // released twice.
    if (m_holdingCheck && m_window)
        m_window->holdCheck(false);
    // The engine goes first, while the setter it was given by reference and the widgets its
    // signals write to still exist.
    m_engine.reset();
}

// Tells whether a run is at work: there is an engine and its stage is not one of the four at rest.
// The question about an overdue source counts as running, which is why cancelRun, onWindowClosed
// and closeEvent treat that stage apart.
bool frmWizard::running() const
{
    if (!m_engine)
        return false;
    const Stage s = m_engine->stage();
    return s != Stage::Idle && s != Stage::Finished && s != Stage::Cancelled && s != Stage::Stopped;
}

// The engine's run with the certificate number and bench name added. The keeper filled those two
// into a copy in onStarted, so the engine's own run lacks them; everything given to the keeper
// later, and the certificate, must come from here to carry them. Without an engine the result is
// an empty run.
calrun::Run frmWizard::keptRun() const
{
    if (!m_engine)
        return {};
    calrun::Run run = m_engine->run();
    run.certificateNumber = m_number;
    run.benchName = m_benchName;
    return run;
}

void frmWizard::build()
{
    Ui& u = *m_ui;
    auto* outer = new QVBoxLayout(this);
    u.labModule = label(this, "labModule");
    outer->addWidget(u.labModule);
    u.pages = new QStackedWidget(this);
    u.pages->setObjectName(QStringLiteral("pages"));
    // The order gives the page numbers: 0 is the setup and 1 the run. start() and backToSetup()
    // switch by these numbers, so a page added in front would shift both.
    u.pages->addWidget(buildSetupPage());
    u.pages->addWidget(buildRunPage());
    outer->addWidget(u.pages, 1);
    resize(760, 640);
}

// Builds the form with the remembered values and the source setting the bench gave, if there is
// one. Nothing typed is checked here; the texts are read together when start() is pressed.
QWidget* frmWizard::buildSetupPage()
{
    Ui& u = *m_ui;
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    const SetupFields f =
        initialFields(m_context.memory, m_context.givenSource ? *m_context.givenSource : source::SourceSetting{});

    u.txtTechnician = lineEdit(page, "txtTechnician", f.technician);
    form->addRow(QStringLiteral("技术员(&T)："), u.txtTechnician);

    auto* source = new QGroupBox(QStringLiteral("标准源"), page);
    auto* sf = new QFormLayout(source);
    u.txtSourceIdentity = lineEdit(source, "txtSourceIdentity", f.sourceIdentity, QStringLiteral("制造商、型号、编号"));
    sf->addRow(QStringLiteral("型号与编号(&I)："), u.txtSourceIdentity);
    u.txtAccuracyOfReading = lineEdit(source, "txtAccuracyOfReading", f.accuracyOfReading, QStringLiteral("0.05"));
    u.txtAccuracyOfRange = lineEdit(source, "txtAccuracyOfRange", f.accuracyOfRange, QStringLiteral("0.01"));
    auto* accuracy = new QWidget(source);
    auto* al = new QHBoxLayout(accuracy);
    al->setContentsMargins(0, 0, 0, 0);
    al->addWidget(new QLabel(QStringLiteral("读数的"), accuracy));
    al->addWidget(u.txtAccuracyOfReading);
    al->addWidget(new QLabel(QStringLiteral("% + 量程的"), accuracy));
    al->addWidget(u.txtAccuracyOfRange);
    al->addWidget(new QLabel(QStringLiteral("%"), accuracy));
    sf->addRow(QStringLiteral("准确度(&A)："), accuracy);
    u.txtSourceDue = lineEdit(source, "txtSourceDue", f.sourceDue, QStringLiteral("2025-12-31"));
    sf->addRow(QStringLiteral("校准有效期至(&D)："), u.txtSourceDue);
    u.txtSourceAddress = lineEdit(source, "txtSourceAddress", f.sourceAddress,
                                  QStringLiteral("空：手动设定；/dev/ttyUSB1@9600 或 tcp:主机:5025"));
    sf->addRow(QStringLiteral("地址(&S)："), u.txtSourceAddress);
    u.txtSourceProfile = lineEdit(source, "txtSourceProfile", f.sourceProfile);
    auto* chooseProfile = button(source, "cmdChooseProfile", QStringLiteral("选择…"));
    sf->addRow(QStringLiteral("配置文件(&P)："), withButton(source, u.txtSourceProfile, chooseProfile));
    connect(chooseProfile, &QPushButton::clicked, this, [this] {
        chooseFile(m_ui->txtSourceProfile, false, QStringLiteral("标准源配置文件"),
                   QStringLiteral("配置文件 (*.profile);;所有文件 (*)"));
    });
    // The title is all that changes: the source fields stay editable, and start() reads them as it
    // reads the others.
    if (m_sourceGiven)
        source->setTitle(QStringLiteral("标准源（由工作台提供）"));
    form->addRow(source);

    u.txtPlanFile = lineEdit(page, "txtPlanFile", f.planFile, QStringLiteral("空：本窗口的标准计划"));
    auto* choosePlan = button(page, "cmdChoosePlan", QStringLiteral("选择…"));
    form->addRow(QStringLiteral("校准计划(&L)："), withButton(page, u.txtPlanFile, choosePlan));
    connect(choosePlan, &QPushButton::clicked, this, [this] {
        chooseFile(m_ui->txtPlanFile, false, QStringLiteral("校准计划"),
                   QStringLiteral("校准计划 (*.json);;所有文件 (*)"));
    });
    u.labPlan = label(page, "labPlan");
    form->addRow(QString(), u.labPlan);

    u.txtCertificateFolder = lineEdit(page, "txtCertificateFolder", f.certificateFolder);
    auto* chooseFolder = button(page, "cmdChooseFolder", QStringLiteral("选择…"));
    form->addRow(QStringLiteral("证书文件夹(&F)："), withButton(page, u.txtCertificateFolder, chooseFolder));
    connect(chooseFolder, &QPushButton::clicked, this,
            [this] { chooseFile(m_ui->txtCertificateFolder, true, QStringLiteral("保存证书的文件夹"), {}); });

    u.labProblem = label(page, "labProblem");
    u.labProblem->setStyleSheet(QStringLiteral("color: red"));
    form->addRow(u.labProblem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    u.cmdStart = button(page, "cmdStart", QStringLiteral("开始校准(&B)"));
    u.cmdStart->setDefault(true);
    auto* close = button(page, "cmdSetupClose", QStringLiteral("关闭"));
    buttons->addWidget(u.cmdStart);
    buttons->addWidget(close);
    form->addRow(buttons);
    connect(u.cmdStart, &QPushButton::clicked, this, &frmWizard::start);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    return page;
}

// Builds the widgets of the run without deciding which are shown or enabled; onStage does that at
// each change of stage. The page is built once and serves all later runs of this wizard.
QWidget* frmWizard::buildRunPage()
{
    Ui& u = *m_ui;
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);

    Choice question = choice(page, "fraQuestion", QStringLiteral("请确认"), "labQuestion",
                             {"cmdGoOn", QStringLiteral("仍然开始(&Y)")}, {"cmdBack", QStringLiteral("返回(&N)")});
    u.fraQuestion = question.frame;
    u.labQuestion = question.text;
    u.cmdGoOn = question.yes;
    u.cmdBack = question.no;
    v->addWidget(u.fraQuestion);
    connect(u.cmdGoOn, &QPushButton::clicked, this, &frmWizard::confirmOverdue);
    connect(u.cmdBack, &QPushButton::clicked, this, &frmWizard::backToSetup);

    u.labPoint = label(page, "labPoint");
    QFont bold = u.labPoint->font();
    bold.setBold(true);
    u.labPoint->setFont(bold);
    v->addWidget(u.labPoint);
    u.labInstruction = label(page, "labInstruction");
    QFont big = u.labInstruction->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    u.labInstruction->setFont(big);
    v->addWidget(u.labInstruction);

    auto* status = new QHBoxLayout;
    u.labStatus = label(page, "labStatus");
    status->addWidget(u.labStatus, 1);
    u.cmdSourceSet = button(page, "cmdSourceSet", QStringLiteral("已设定"));
    status->addWidget(u.cmdSourceSet);
    v->addLayout(status);
    // Setters and engines are replaced at each start while this connection stays, so the member is
    // looked up at the click and may be null, as it is when a source sets the points. The skip and
    // calibration buttons do the same with the engine.
    connect(u.cmdSourceSet, &QPushButton::clicked, this, [this] {
        if (m_manualSetter)
            m_manualSetter->confirm();
    });

    auto* settling = new QHBoxLayout;
    u.barSettling = new QProgressBar(page);
    u.barSettling->setObjectName(QStringLiteral("barSettling"));
    u.barSettling->setFormat(QStringLiteral("%v / %m"));
    settling->addWidget(u.barSettling, 1);
    u.labSettling = label(page, "labSettling");
    settling->addWidget(u.labSettling, 2);
    u.cmdSkip = button(page, "cmdSkip", QStringLiteral("跳过此点(&K)"));
    settling->addWidget(u.cmdSkip);
    v->addLayout(settling);
    connect(u.cmdSkip, &QPushButton::clicked, this, [this] {
        if (m_engine)
            m_engine->skip();
    });

    u.tblReadings = table(page, "tblReadings", readingColumns());
    v->addWidget(u.tblReadings, 2);

    Choice offer = choice(page, "fraOffer", QStringLiteral("额定值校正"), "labOffer",
                          {"cmdCalibrate", QStringLiteral("发送校准(&C)")},
                          {"cmdNoCalibration", QStringLiteral("不校准，继续(&O)")});
    u.fraOffer = offer.frame;
    u.labOffer = offer.text;
    u.labOffer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    u.cmdCalibrate = offer.yes;
    u.cmdNoCalibration = offer.no;
    v->addWidget(u.fraOffer);
    connect(u.cmdCalibrate, &QPushButton::clicked, this, [this] {
        if (m_engine)
            m_engine->acceptCalibration();
    });
    connect(u.cmdNoCalibration, &QPushButton::clicked, this, [this] {
        if (m_engine)
            m_engine->declineCalibration();
    });

    u.tblPoints = table(page, "tblPoints", {QStringLiteral("测试点"), QStringLiteral("设定"), QStringLiteral("结论")});
    v->addWidget(u.tblPoints, 2);
    u.txtLog = new QPlainTextEdit(page);
    u.txtLog->setObjectName(QStringLiteral("txtLog"));
    u.txtLog->setReadOnly(true);
    // Past 2000 lines the oldest ones drop out. This limits the display alone: the kept record is
    // made from the run and not from this text.
    u.txtLog->setMaximumBlockCount(2000);
    v->addWidget(u.txtLog, 1);

    u.labResult = label(page, "labResult");
    u.labResult->setFont(bold);
    v->addWidget(u.labResult);

    auto* b = new QHBoxLayout;
    b->addStretch(1);
    u.cmdCancel = button(page, "cmdCancel", QStringLiteral("取消校准(&X)"));
    u.cmdSaveCertificate = button(page, "cmdSaveCertificate", QStringLiteral("保存证书(&S)"));
    u.cmdNewRun = button(page, "cmdNewRun", QStringLiteral("重新校准(&R)"));
    u.cmdClose = button(page, "cmdClose", QStringLiteral("关闭"));
    for (QPushButton* x : {u.cmdCancel, u.cmdSaveCertificate, u.cmdNewRun, u.cmdClose})
        b->addWidget(x);
    v->addLayout(b);
    connect(u.cmdCancel, &QPushButton::clicked, this, &frmWizard::cancelRun);
    connect(u.cmdSaveCertificate, &QPushButton::clicked, this, &frmWizard::saveCertificate);
    connect(u.cmdNewRun, &QPushButton::clicked, this, &frmWizard::backToSetup);
    connect(u.cmdClose, &QPushButton::clicked, this, &QWidget::close);
    return page;
}

// Lets the technician pick a file or a folder and writes the path into the box. A cancelled dialog
// emits no selection and leaves the text as it was. The box is the context of the connection, so a
// choice that arrives after the box is gone is dropped.
void frmWizard::chooseFile(QLineEdit* box, bool folder, const QString& title, const QString& filter)
{
    // Window-modal and shown with open(): no loop of its own, the windows go on polling.
    auto* dialog = new QFileDialog(this, title, QFileInfo(box->text()).absolutePath(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // The constructor call above opens the folder that contains the path. For a folder choice
        // that is one level too high: with /data/certs in the box it would open /data, so the
        // folder itself is set here.
        dialog->setDirectory(box->text());
    }
    connect(dialog, &QFileDialog::fileSelected, box,
            [box](const QString& path) { box->setText(QDir::toNativeSeparators(path)); });
    dialog->open();
}

// Shows module, ranges and port as the window has them now. It runs at construction and again in
// start(), since the technician may have typed other ranges in the test window between the two.
void frmWizard::showIdentity()
{
    if (!m_window)
        return;
    const WindowIdentity id = m_window->identity();
    const PortInfo port = m_window->port();
    setWindowTitle(QStringLiteral("校准向导 - %1 %2").arg(id.caption, rowText(id.address)));
    QStringList ranges;
    if (!id.voltageRange.isEmpty())
        ranges << QStringLiteral("%1 V").arg(id.voltageRange);
    if (!id.currentRange.isEmpty())
        ranges << QStringLiteral("%1 A").arg(id.currentRange);
    m_ui->labModule->setText(QStringLiteral("模块 %1，地址 %2，%3；量程 %4；发送周期 %5 毫秒")
                                 .arg(id.model, rowText(id.address), port.settings,
                                      ranges.isEmpty() ? QStringLiteral("—") : ranges.join(QStringLiteral("、")))
                                 .arg(id.pollingMs));
    // The label describes the built-in plan even when a plan file is named; such a file is not
    // read before start().
    const calrun::PlanLoad plan = calrun::builtInPlan(id.id);
    m_ui->labPlan->setText(plan.plan ? QStringLiteral("本窗口的标准计划：%1（版本 %2，%3 个测试点）")
                                           .arg(plan.plan->name, plan.plan->version)
                                           .arg(plan.plan->points.size())
                                     : plan.error);
}

// The values go in by position, so their order must follow the members of SetupFields. They are
// all texts, and two that changed places would still compile.
SetupFields frmWizard::fields() const
{
    const Ui& u = *m_ui;
    return {u.txtTechnician->text(),      u.txtSourceIdentity->text(), u.txtAccuracyOfReading->text(),
            u.txtAccuracyOfRange->text(), u.txtSourceDue->text(),      u.txtSourceAddress->text(),
            u.txtSourceProfile->text(),   u.txtPlanFile->text(),       u.txtCertificateFolder->text()};
}

// Checks everything a run needs, then replaces the previous run by a new one. Each refusal shows
// its reason on the setup page and returns before the page is switched or the window's check is
// held, so there is nothing to undo.
void frmWizard::start()
{
    if (running() || !m_window)
        return;
    Ui& u = *m_ui;
    // Returns nothing, so that a check can show its reason and leave start() in one return
    // statement.
    const auto refuse = [&](const QString& why) { u.labProblem->setText(why); };
    showIdentity();
    Setup setup;
    QString why;
    if (!readSetup(fields(), &setup, &why))
        return refuse(why);
    const WindowIdentity id = m_window->identity();
    const calrun::Ranges ranges = rangesOf(id);
    if (!calrun::rangesComplete(id.id, ranges))
        return refuse(QStringLiteral("请先在测试窗口中填写量程"));
    const calrun::PlanLoad plan =
        setup.planFile.isEmpty() ? calrun::builtInPlan(id.id) : calrun::loadPlan(setup.planFile);
    if (!plan.plan)
        return refuse(plan.error);
    // A plan file can be for any window. Its points belong to the window it names, so a plan for
    // another one is refused even if it loaded without error.
    if (plan.plan->window != id.id)
        return refuse(QStringLiteral("计划「%1」是 %2 的计划，不适用于 %3")
                          .arg(plan.plan->name, QLatin1String(formName(plan.plan->window)), id.formName));

    // Taken down from user to used: the engine holds the setter, and the source setter holds the
    // source. The old source must also be gone before prepareSource opens the address, which may
    // be the same port again. Refusals above this line leave the previous engine in place.
    m_engine.reset();
    m_sourceSetter.reset();
    m_manualSetter.reset();
    m_source.reset();
    if (!prepareSource(setup, id, ranges, &why))
        return refuse(why);
    u.labProblem->clear();
    // The fields are remembered here and not earlier, so that what comes back next time has passed
    // the checks and, with an address, has opened the source.
    rememberFields(m_context.memory, fields(), m_sourceGiven);
    m_setup = setup;
    // Stays false until the keeper has accepted the run in onStarted. While it is false, nothing
    // is passed to the keeper as a point, a calibration or an end, and no certificate is written.
    m_begun = false;
    m_number.clear();
    m_benchName.clear();
    m_files.clear();

    calrun::RunSetup rs;
    rs.benchVersion = m_context.benchVersion;
    rs.technician = setup.technician;
    rs.model = id.model;
    rs.address = id.address;
    // Settings that cannot be parsed do not stop the run: the baud rate is then the default of
    // PortSettings.
    rs.baud = parseSettings(m_window->port().settings).value_or(PortSettings{}).baud;
    rs.ranges = ranges;
    rs.source = setup.source;
    // After prepareSource has succeeded, exactly one of the two setters exists. The casts give
    // both branches the common base type that the conditional needs.
    calrun::PointSetter& setter = m_sourceSetter ? static_cast<calrun::PointSetter&>(*m_sourceSetter)
                                                 : static_cast<calrun::PointSetter&>(*m_manualSetter);
    // Static, so that the clock is still there for as long as any engine may use it.
    static const calrun::SystemRunClock clock;
    m_engine = std::make_unique<calrun::RunEngine>(*plan.plan, rs, setter, m_window->calibrator(), clock);
    connect(m_engine.get(), &calrun::RunEngine::stageChanged, this, &frmWizard::onStage);
    connect(m_engine.get(), &calrun::RunEngine::started, this, &frmWizard::onStarted);
    connect(m_engine.get(), &calrun::RunEngine::settlingProgress, this, &frmWizard::onSettling);
    connect(m_engine.get(), &calrun::RunEngine::pointFinished, this, &frmWizard::onPointFinished);
    connect(m_engine.get(), &calrun::RunEngine::calibrationSent, this, &frmWizard::onCalibrationSent);
    connect(m_engine.get(), &calrun::RunEngine::ended, this, &frmWizard::onEnded);

    u.txtLog->clear();
    u.tblReadings->setRowCount(0);
    u.tblPoints->setRowCount(0);
    // One row for each point, in plan order, so that the point index the engine reports is also
    // the row number in this table.
    for (std::size_t k = 0; k < plan.plan->points.size(); ++k)
        setRow(
            u.tblPoints, int(k),
            {plan.plan->points[k].id, calrun::instruction(id.id, plan.plan->points[k], ranges), QStringLiteral("—")});
    u.labResult->clear();
    u.pages->setCurrentIndex(1);
    // The check is held before the engine starts, so that the views the run takes carry the
    // window's judgements. The flag records that a release is owed; onEnded, backToSetup or the
    // destructor pays it.
    m_window->holdCheck(true);
    m_holdingCheck = true;
    m_clock.start();
    m_engine->start();
    // Brings the page in line with whatever stage start() has led to. onStage does nothing but set
    // widgets from the engine's state, so running it again for the same stage does no harm.
    onStage(m_engine->stage());
}

// Makes the one setter the run will use. Without an address the technician sets the points by hand
// and nothing can fail. With one, the profile must load and the source must open; otherwise the
// reason is left in why, no setter is made and start() refuses.
bool frmWizard::prepareSource(const Setup& setup, const WindowIdentity& id, const calrun::Ranges& ranges, QString* why)
{
    if (!setup.address) {
        m_manualSetter = std::make_unique<calrun::ManualSetter>();
        return true;
    }
    source::SourceProfile profile;
    if (!source::loadProfile(setup.profile, &profile, why))
        return false;
    m_source = std::make_unique<source::ScpiSource>(profile);
    if (!m_source->open(*setup.address, why)) {
        m_source.reset();
        return false;
    }
    // The settings as they go out; the confirmations and the error queue are the client's own.
    connect(m_source.get(), &source::ScpiSource::lineSent, this, [this](const QString& l) {
        if (!l.endsWith(QLatin1Char('?')))
            log(QStringLiteral("标准源 ← ") + l);
    });
    m_sourceSetter = std::make_unique<SourceSetter>(*m_source, id.id, ranges, abilitiesOf(profile));
    return true;
}

void frmWizard::confirmOverdue()
{
    if (m_engine && m_engine->stage() == Stage::ConfirmOverdue)
        m_engine->confirmOverdue();
}

// Returns to the first page, for a new run after an end or when the overdue question is answered
// with no. A run that is past that question is left alone; it has to be cancelled first.
void frmWizard::backToSetup()
{
    if (running()) {
        // Before the first point nothing has been taken: the run is dropped, not kept.
        if (m_engine->stage() != Stage::ConfirmOverdue)
            return;
        // The engine is dropped without cancel(), so the clean-up that onEnded does at a normal
        // end has to be done here: the check is released and the clock stopped.
        m_engine.reset();
        if (m_holdingCheck && m_window)
            m_window->holdCheck(false);
        m_holdingCheck = false;
        m_clock.stop();
    }
    m_ui->pages->setCurrentIndex(0);
}

// Ends the run at the technician's wish. At the overdue question there is nothing to keep, so it
// goes the way of the back button; later the engine is cancelled and what was taken stays in the
// record.
void frmWizard::cancelRun()
{
    if (!running())
        return;
    if (m_engine->stage() == Stage::ConfirmOverdue) {
        backToSetup();
        return;
    }
    log(QStringLiteral("技术员取消校准"));
    m_engine->cancel();
    onStage(m_engine->stage());
}

// Sets the run page for a stage: which controls are shown, which are enabled and what the texts
// say. It reads the state from the engine and changes nothing there, so it can be called at any
// time, also directly after start() and cancel().
void frmWizard::onStage(Stage stage)
{
    Ui& u = *m_ui;
    if (!m_engine)
        return;
    const calrun::RunEngine& e = *m_engine;
    const int count = int(e.plan().points.size());
    const bool atPoint =
        stage == Stage::Setting || stage == Stage::Settling || stage == Stage::Offering || stage == Stage::Calibrating;
    u.fraQuestion->setVisible(stage == Stage::ConfirmOverdue);
    if (stage == Stage::ConfirmOverdue)
        u.labQuestion->setText(e.overdue().value_or(QString()));
    // The comparison with the count guards the access to the plan's points; an index past the last
    // point leaves the heading and instruction as they were.
    if (atPoint && e.pointIndex() < count) {
        u.labPoint->setText(
            pointHeading(e.pointIndex(), count, e.plan().points[std::size_t(e.pointIndex())].id, e.measuringAsLeft()));
        u.labInstruction->setText(e.instructionText());
        u.tblPoints->selectRow(e.pointIndex());
    }
    const bool byHand = bool(m_manualSetter);
    u.cmdSourceSet->setVisible(byHand && stage == Stage::Setting);
    switch (stage) {
    case Stage::Setting:
        u.labStatus->setText(byHand ? QStringLiteral("请按上面的说明设定标准源，设好后按「已设定」")
                                    : QStringLiteral("正在设定标准源…"));
        break;
    case Stage::Settling:
        u.labStatus->setText(e.measuringAsLeft() ? QStringLiteral("校准后复核：等待读数稳定…")
                                                 : QStringLiteral("等待读数稳定…"));
        break;
    case Stage::Offering: u.labStatus->setText(QStringLiteral("额定值点有读数不合格：可以校正")); break;
    case Stage::Calibrating: u.labStatus->setText(QStringLiteral("正在通过测试窗口发送校准帧…")); break;
    case Stage::ConfirmOverdue: u.labStatus->clear(); break;
    default: u.labStatus->clear(); break;
    }
    u.barSettling->setEnabled(stage == Stage::Settling);
    u.cmdSkip->setEnabled(stage == Stage::Setting || stage == Stage::Settling);
    showOffers();
    const bool run = running();
    u.cmdCancel->setEnabled(run && stage != Stage::ConfirmOverdue);
    // A run that was begun and then cancelled can be saved by hand as well; onEnded saves without
    // being asked just for a finished one.
    u.cmdSaveCertificate->setEnabled(!run && m_begun);
    u.cmdNewRun->setEnabled(!run);
}

void frmWizard::showOffers()
{
    Ui& u = *m_ui;
    const bool offering = m_engine && m_engine->stage() == Stage::Offering;
    // The offer stays readable while its frames are on their way, but both buttons are then
    // disabled, so that it cannot be answered a second time.
    u.fraOffer->setVisible(offering || (m_engine && m_engine->stage() == Stage::Calibrating));
    u.cmdCalibrate->setEnabled(offering);
    u.cmdNoCalibration->setEnabled(offering);
    if (!offering)
        return;
    // The offers arise from the as-found readings, so the table shows these beside them.
    showRows(readingRows(m_engine->pointAtWork().asFound, false));
    QStringList lines;
    bool anyFrame = false;
    for (const calrun::CalibrationOffer& o : m_engine->offers()) {
        lines << offerText(o);
        anyFrame = anyFrame || o.send.has_value();
    }
    u.labOffer->setText(lines.join(QLatin1Char('\n')));
    // Accepting needs at least one offer with something to send: of two offers, one is enough.
    // With none, the technician can still read the reasons and go on without calibration.
    u.cmdCalibrate->setEnabled(anyFrame);
}

// Opens the record of the run. begin() gets a copy it can change, and the certificate number and
// bench name are read back from it for keptRun().
void frmWizard::onStarted(const calrun::Run& run)
{
    calrun::Run kept = run;
    QString why;
    if (!m_context.keeper.begin(kept, &why)) {
        // A run that cannot be kept is not made: it ends before its first point is taken.
        log(QStringLiteral("无法保存校准记录：") + why);
        m_ui->labResult->setText(QStringLiteral("无法保存校准记录，校准未进行：") + why);
        // This slot runs inside a signal of the engine, so the cancel waits for the event loop
        // instead of re-entering the engine. By then the run may have ended in another way, hence
        // the second look at running(). As m_begun is still false, onEnded leaves the message in
        // labResult in place.
        QTimer::singleShot(0, this, [this] {
            if (running())
                m_engine->cancel();
        });
        return;
    }
    m_begun = true;
    m_number = kept.certificateNumber;
    m_benchName = kept.benchName;
    log(QStringLiteral("开始校准：%1（版本 %2），证书编号 %3").arg(run.planName, run.planVersion, m_number));
    if (run.source.overdue)
        log(QStringLiteral("标准源校准已过期或未填写有效期，经技术员确认后进行"));
}

// Shows how many readings in a row have been steady: with 2 of 5 needed, the range is 0 to 5 and
// the bar reads "2 / 5".
void frmWizard::onSettling(int consecutive, int needed, qint64 elapsedMs, qint64 limitMs)
{
    m_ui->barSettling->setRange(0, needed);
    m_ui->barSettling->setValue(consecutive);
    m_ui->labSettling->setText(settlingText(consecutive, needed, elapsedMs, limitMs));
}

void frmWizard::onView(const TickView& view)
{
    // Views that arrive at other stages are left out: while a point is still being set, for
    // instance, they do not yet show that point.
    if (!m_engine || m_engine->stage() != Stage::Settling)
        return;
    m_engine->onView(view);
    // The view may have finished the point or the whole run inside the call above. The stage is
    // therefore read again; otherwise these rows would replace the ones onPointFinished has just
    // shown.
    if (m_engine && m_engine->stage() == Stage::Settling)
        showRows(readingRows(m_engine->lastReadings(), calrun::isFunctionalRun(m_engine->plan().window)));
}

void frmWizard::tickClock()
{
    if (!m_engine)
        return;
    m_engine->checkTime();
}

void frmWizard::onPointFinished(int index, const calrun::PointResult& point)
{
    Ui& u = *m_ui;
    const bool functional = calrun::isFunctionalRun(m_engine->plan().window);
    // After a calibration the as-left readings count and are shown; a point without them shows its
    // as-found ones.
    showRows(readingRows(point.asLeft ? *point.asLeft : point.asFound, functional));
    setRow(u.tblPoints, index, {point.id, point.instruction, pointVerdicts(point)});
    // The index starts at 0 and the log counts from 1, so index 0 is written as point 1.
    log(QStringLiteral("第 %1 点 %2：%3").arg(index + 1).arg(point.id, pointVerdicts(point)));
    QString why;
    // A point that could not be saved is reported in the log and the run goes on; a failure in
    // begin() is the one that ends it.
    if (m_begun && !m_context.keeper.point(keptRun(), index, &why))
        keepFailed(QStringLiteral("测试点 ") + point.id, why);
}

void frmWizard::onCalibrationSent(const calrun::CalibrationSent& sent)
{
    log(QStringLiteral("已发送 %1：%2，回复 %3（%4 字节）")
            .arg(sent.command, hexSpaced(sent.frame), hexSpaced(sent.reply))
            .arg(sent.count));
    QString why;
    const calrun::Run run = keptRun();
    // The calibration just sent is the last in the run's list: with two in it, the index is 1.
    // This relies on the engine adding it to the run before it emits the signal.
    if (m_begun && !m_context.keeper.calibration(run, int(run.calibrations.size()) - 1, &why))
        keepFailed(sent.command, why);
}

// Closes a run however it ended, finished, cancelled or stopped. The window gets its check back
// and the source is told to switch off before the record is closed, so these steps do not depend
// on whether saving works.
void frmWizard::onEnded(const calrun::Run&)
{
    Ui& u = *m_ui;
    m_clock.stop();
    if (m_holdingCheck && m_window)
        m_window->holdCheck(false);
    m_holdingCheck = false;
    if (m_sourceSetter)
        m_sourceSetter->switchOff([this, self = QPointer(this)](bool ok, const QString& error) {
            if (self && !ok)
                log(QStringLiteral("标准源未能关闭输出：") + error);
        });
    const calrun::Run run = keptRun();
    QString why;
    // The record is closed before the certificate is written, so trouble with the PDF or CSV
    // cannot keep the run from being recorded.
    if (m_begun && !m_context.keeper.finish(run, &why))
        keepFailed(QStringLiteral("校准记录"), why);
    if (m_begun) {
        u.labResult->setText(QStringLiteral("%1　证书编号 %2").arg(endText(run), m_number));
        log(endText(run));
        if (run.finished)
            saveCertificate();
    }
    // Green needs both a finished run and an overall pass. A run cancelled after good points is
    // red, and so is the message of a run that could not be begun.
    u.labResult->setStyleSheet(run.finished && run.overall == calrun::Verdict::Pass ? QStringLiteral("color: green")
                                                                                    : QStringLiteral("color: red"));
    onStage(m_engine->stage());
    emit runEnded(run);
    // The wizard was closed while the engine still had to end. deleteLater and not delete: this
    // slot is called from the engine, which the wizard owns, and the engine must return first.
    if (m_closeWhenEnded)
        deleteLater();
}

// Writes the certificate as PDF and CSV under its number. The two are independent: if one fails,
// the reason is logged and the other is still written, and m_files lists those that succeeded. It
// may be used again after the run and writes to the same names.
void frmWizard::saveCertificate()
{
    if (!m_begun || running())
        return;
    const calrun::Run run = keptRun();
    const QString folder = m_setup.certificateFolder;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        log(QStringLiteral("无法建立证书文件夹 ") + folder);
        return;
    }
    const QString base = QDir(folder).filePath(run.certificateNumber);
    QStringList files;
    QString why;
    if (calrun::writeCertificatePdf(run, base + QStringLiteral(".pdf"), &why) > 0)
        files << QDir::toNativeSeparators(base + QStringLiteral(".pdf"));
    else
        log(QStringLiteral("证书 PDF 未能写出：") + why);
    QFile csv(base + QStringLiteral(".csv"));
    // write() may leave the bytes in a buffer. flush() passes them on, so that a full disk shows
    // as an error here and not after the file was reported as saved.
    if (csv.open(QIODevice::WriteOnly | QIODevice::Truncate) && csv.write(calrun::certificateCsv(run)) >= 0
        && csv.flush())
        files << QDir::toNativeSeparators(csv.fileName());
    else
        log(QStringLiteral("证书 CSV 未能写出：") + csv.errorString());
    csv.close();
    m_files = files;
    for (const QString& f : files)
        log(QStringLiteral("证书已保存：") + f);
}

// Without the window no more views come, so the run cannot go on. At the overdue question it is
// dropped; later it is cancelled, which keeps what was taken.
void frmWizard::onWindowClosed()
{
    if (!running())
        return;
    log(QStringLiteral("测试窗口已关闭，校准中止"));
    if (m_engine->stage() == Stage::ConfirmOverdue)
        backToSetup();
    else
        m_engine->cancel();
}

void frmWizard::closeEvent(QCloseEvent* e)
{
    // Closing ends the run where it stands; what was taken is kept as not finished.
    if (running()) {
        if (m_engine->stage() == Stage::ConfirmOverdue)
            backToSetup();
        else
            m_engine->cancel();
    }
    m_closeWhenEnded = running(); // a calibration frame on its way: its reply is kept first
    // No end is awaited, so the wizard can go as soon as the event loop is reached. In the other
    // case it is hidden but alive, and onEnded deletes it.
    if (!m_closeWhenEnded)
        deleteLater();
    e->accept();
}

// The row count is set first, so that a shorter list removes old rows: six rows after eight leave
// six and not two stale ones at the bottom.
void frmWizard::showRows(const std::vector<QStringList>& rows)
{
    QTableWidget* t = m_ui->tblReadings;
    t->setRowCount(int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        setRow(t, int(r), rows[r]);
}

void frmWizard::log(const QString& line) { m_ui->txtLog->appendPlainText(line); }

// Reports a record that could not be saved, in the log alone; the engine is not told.
void frmWizard::keepFailed(const QString& what, const QString& why)
{
    log(QStringLiteral("未能保存%1：%2").arg(what, why));
}

} // namespace rx::wizard
