/*
 * Guides one calibration of a module from its open test window: a setup page collects the
 * particulars, and a run page shows the engine's progress and the certificate's approval. A start
 * or a resumption goes through prepare() and prepareSource() to launch(), which builds the engine.
 * From then on the window's views and a clock feed the engine, and its signals update the page and
 * hand each result to the keeper. The engine works through a setter made over the source client,
 * so the three are dropped in that order: engine, setter, source. m_begun says that the store has
 * the run; keeping, saving, printing and approving all depend on it.
 */
#include "wizard/frmWizard.h"

#include <QCloseEvent>
#include <QComboBox>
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

#include "calrun/admission.h"
#include "calrun/certificate.h"
#include "calrun/plan.h"
#include "link/frames.h"
#include "link/modulestate.h"
#include "link/settingstext.h"
#include "platform/platform.h"
#include "platform/widgets.h"
#include "source/scpisource.h"
#include "testwin/textforms.h"
#include "testwin/windows.h"
#include "wizard/keeper.h"
#include "wizard/memory.h"
#include "wizard/runtext.h"
#include "wizard/sourcesetter.h"

namespace rx::wizard {

using Stage = calrun::RunEngine::Stage;

// The widgets the form reads or changes after building. Their Qt parents own them, so nothing is
// deleted through these pointers, and each is null until its page has been built.
struct frmWizard::Ui {
    QStackedWidget* pages = nullptr;
    QLabel* labModule = nullptr;

    // The first page.
    QLineEdit* txtTechnician = nullptr;
    QLineEdit* txtSerial = nullptr;
    QLineEdit* txtAsset = nullptr;
    QLineEdit* txtCustomer = nullptr;
    QLineEdit* txtTemperature = nullptr;
    QLineEdit* txtHumidity = nullptr;
    // The items stand in the order of m_standards and carry the standard's id as data:
    // showStandard() goes by the row, fields() by the id.
    QComboBox* cboStandard = nullptr;
    QLabel* labStandard = nullptr;
    QGroupBox* fraOverride = nullptr;
    QLineEdit* txtOverrideReason = nullptr;
    QLineEdit* txtOverrideBy = nullptr;
    QLineEdit* txtSourceAddress = nullptr;
    QLineEdit* txtSourceProfile = nullptr;
    QLineEdit* txtPlanFile = nullptr;
    QLabel* labPlan = nullptr;
    QLineEdit* txtCertificateFolder = nullptr;
    // The reason the last start was refused; it also says that the source is being asked while its
    // answer is awaited.
    QLabel* labProblem = nullptr;
    QLabel* labResume = nullptr;
    QPushButton* cmdResume = nullptr;
    QPushButton* cmdStart = nullptr;

    // The run.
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
    QGroupBox* fraApproval = nullptr;
    QLineEdit* txtApprover = nullptr;
    QPushButton* cmdApprove = nullptr;
    QLabel* labApproval = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSaveCertificate = nullptr;
    QPushButton* cmdPrintCertificate = nullptr;
    QPushButton* cmdNewRun = nullptr;
    QPushButton* cmdClose = nullptr;
};

namespace {

// Word wrap lets a long reason or instruction break into lines instead of forcing the window
// wider.
QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = named<QLabel>(parent, name, text);
    l->setWordWrap(true);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    return named<QPushButton>(parent, name, caption);
}

// A frame with a text and two buttons under it at the right: a question the run waits on.
struct Choice {
    QGroupBox* frame;
    QLabel* text;
    QPushButton* yes;
    QPushButton* no;
};
// A button's object name together with its caption, so that choice() takes each button as one
// argument.
struct Named {
    const char* name;
    QString caption;
};
// Builds the frame and returns its parts unconnected; the caller wires the buttons and decides
// when the frame is visible.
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

// A read-only table that starts without rows; setRow() adds them as they are needed.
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

// Every column but the last as wide as its texts, so that a point's setting shows whole; the
// last takes what is left.
void fitColumns(QTableWidget* t)
{
    // Stopping one short leaves the last column to the header's stretching: of three columns, 0
    // and 1 are fitted. A table without columns is left alone.
    for (int c = 0; c + 1 < t->columnCount(); ++c)
        t->resizeColumnToContents(c);
}

// Writes one row in place and grows the table to reach it: row 4 in a table of two rows makes
// five. Cells beyond the last column are dropped, and a column without a cell keeps its old text.
void setRow(QTableWidget* t, int row, const QStringList& cells)
{
    if (t->rowCount() <= row)
        t->setRowCount(row + 1);
    for (int c = 0; c < cells.size() && c < t->columnCount(); ++c) {
        QTableWidgetItem* item = t->item(row, c);
        // A row just added has no items yet, so item() gives null; setItem() hands the new item to
        // the table, which owns it from then on.
        if (!item)
            t->setItem(row, c, item = new QTableWidgetItem);
        item->setText(cells[c]);
    }
}

// Puts a box and its button into one widget, as a form row takes a single field. The layout makes
// that widget the parent of both, and the box takes the spare width.
QWidget* withButton(QWidget* parent, QLineEdit* box, QPushButton* b)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box, 1);
    l->addWidget(b);
    return w;
}

// The ranges as numbers. An empty box, or one without a leading number, becomes 0, and prepare()
// has rangesComplete() judge the result before a run can begin.
calrun::Ranges rangesOf(const WindowIdentity& id)
{
    return {numericValue(id.voltageRange), numericValue(id.currentRange)};
}

} // namespace

// The brought standard must be known before build(), because the setup page preselects it there.
// The window's signals are connected last, when the widgets their handlers write to exist.
frmWizard::frmWizard(BoundWindow& window, WizardContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_window(&window), m_context(std::move(context)), m_ui(std::make_unique<Ui>())
{
    setObjectName(QStringLiteral("frmWizard"));
    // The form deletes itself with deleteLater(), from closeEvent() or from onEnded(). Deletion by
    // the close itself would cut off a run that still waits for the reply to a calibration frame.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A given source with an empty setting counts as none given.
    m_sourceGiven = m_context.givenSource && !m_context.givenSource->isEmpty();
    // The source the bench gives brings its entry for the register: the one offered first.
    QString why;
    // When the entry cannot be brought in, the id stays empty and the setup page falls back to the
    // first standard of the register, unless the fields name one.
    if (m_sourceGiven && !m_context.givenSource->standardFile.isEmpty())
        m_broughtStandard =
            m_context.keeper.bringStandard(m_context.givenSource->standardFile, &why).value_or(QString());
    build();
    showIdentity();
    // The engine's time check runs five times a second, whether or not views arrive. The clock
    // goes from launch() to onEnded().
    m_clock.setInterval(200);
    connect(&m_clock, &QTimer::timeout, this, &frmWizard::tickClock);
    connect(&window, &BoundWindow::viewShown, this, &frmWizard::onView);
    connect(&window, &BoundWindow::closed, this, &frmWizard::onWindowClosed);
    // Closing and destruction lead to the same handler, which does nothing once the run is over,
    // so getting both signals is harmless.
    connect(&window, &QObject::destroyed, this, &frmWizard::onWindowClosed);
}

frmWizard::~frmWizard()
{
    // A run still at work ends here, kept as not finished.
    if (running())
        m_engine->cancel();
    // When cancel() has ended the run at once, onEnded() has already released the check. This
    // covers a run whose end has not come yet, so that the window is not left with its check held
    // on.
    if (m_holdingCheck && m_window)
        m_window->holdCheck(false);
    // The engine was given a reference to the setter, so it is destroyed while the setters still
    // exist, whatever the order of the members.
    m_engine.reset();
}

// Idle and the three end stages count as not running; every other stage does, the waiting for an
// answer to an offer included. Starting, going back, saving, printing and approving are all barred
// while this is true.
bool frmWizard::running() const
{
    if (!m_engine)
        return false;
    const Stage s = m_engine->stage();
    return s != Stage::Idle && s != Stage::Finished && s != Stage::Cancelled && s != Stage::Stopped;
}

// The engine's run with the number, bench name and approval the form holds written over it. The
// store, the certificate and the printer get this copy: an approval given after the end is in
// m_approval and not in the engine's run. Without an engine the result is an empty run.
calrun::Run frmWizard::keptRun() const
{
    if (!m_engine)
        return {};
    calrun::Run run = m_engine->run();
    run.certificateNumber = m_number;
    run.benchName = m_benchName;
    run.approval = m_approval;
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
    // The order fixes the page numbers used elsewhere: 0 is the setup page, 1 the run page.
    u.pages->addWidget(buildSetupPage());
    u.pages->addWidget(buildRunPage());
    outer->addWidget(u.pages, 1);
    resize(880, 700);
}

QWidget* frmWizard::buildSetupPage()
{
    Ui& u = *m_ui;
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    // Without a given source an empty setting is passed, so that initialFields() can be called the
    // same way in both cases.
    const SetupFields f =
        initialFields(m_context.memory, m_context.givenSource ? *m_context.givenSource : source::SourceSetting{});

    u.txtTechnician = namedEdit(page, "txtTechnician", f.technician);
    form->addRow(QStringLiteral("技术员(&T)："), u.txtTechnician);

    // What the certificate is of, for whom, and in what conditions.
    auto* module = new QGroupBox(QStringLiteral("被校模块"), page);
    auto* mf = new QFormLayout(module);
    // The serial number, asset number, temperature and humidity start empty, unlike the technician
    // and the customer, so they are typed anew for the module at hand.
    u.txtSerial = namedEdit(module, "txtSerial", {}, QStringLiteral("铭牌上的出厂编号（必填）"));
    mf->addRow(QStringLiteral("出厂编号(&N)："), u.txtSerial);
    u.txtAsset = namedEdit(module, "txtAsset", {}, QStringLiteral("客户的资产编号（可不填）"));
    mf->addRow(QStringLiteral("资产编号："), u.txtAsset);
    u.txtCustomer = namedEdit(module, "txtCustomer", f.customer, QStringLiteral("可不填"));
    mf->addRow(QStringLiteral("客户(&U)："), u.txtCustomer);
    u.txtTemperature = namedEdit(module, "txtTemperature", {}, QStringLiteral("°C；不填则为“未记录”"));
    u.txtHumidity = namedEdit(module, "txtHumidity", {}, QStringLiteral("%"));
    auto* conditions = new QWidget(module);
    auto* cl = new QHBoxLayout(conditions);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(new QLabel(QStringLiteral("温度"), conditions));
    cl->addWidget(u.txtTemperature);
    cl->addWidget(new QLabel(QStringLiteral("°C　相对湿度"), conditions));
    cl->addWidget(u.txtHumidity);
    cl->addWidget(new QLabel(QStringLiteral("%"), conditions));
    mf->addRow(QStringLiteral("环境条件(&E)："), conditions);
    form->addRow(module);

    auto* source = new QGroupBox(QStringLiteral("标准源"), page);
    auto* sf = new QFormLayout(source);
    u.cboStandard = new QComboBox(source);
    u.cboStandard->setObjectName(QStringLiteral("cboStandard"));
    auto* register_ = button(source, "cmdStandards", QStringLiteral("标准器(&T)…"));
    // Without a callback to open the register the button stays grey. What is changed there shows
    // up here through changeEvent(), when this window becomes active again.
    register_->setEnabled(bool(m_context.openStandards));
    auto* standardRow = new QWidget(source);
    auto* sr = new QHBoxLayout(standardRow);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->addWidget(u.cboStandard, 1);
    sr->addWidget(register_);
    sf->addRow(QStringLiteral("标准器(&I)："), standardRow);
    u.labStandard = label(source, "labStandard");
    sf->addRow(QString(), u.labStandard);
    connect(register_, &QPushButton::clicked, this, [this] {
        if (m_context.openStandards)
            m_context.openStandards();
    });
    // An overdue standard is used only with the reason and the name of who decided it.
    u.fraOverride = new QGroupBox(QStringLiteral("标准器已过校准有效期"), source);
    // showStandard() shows this frame for an overdue standard and hides it for any other.
    u.fraOverride->setObjectName(QStringLiteral("fraOverride"));
    auto* of = new QFormLayout(u.fraOverride);
    u.txtOverrideReason = namedEdit(u.fraOverride, "txtOverrideReason", {}, QStringLiteral("为何仍用它校准"));
    of->addRow(QStringLiteral("使用理由(&E)："), u.txtOverrideReason);
    u.txtOverrideBy = namedEdit(u.fraOverride, "txtOverrideBy", {}, QStringLiteral("决定使用的人"));
    of->addRow(QStringLiteral("决定人(&Y)："), u.txtOverrideBy);
    sf->addRow(u.fraOverride);
    // The address decides the kind of run: without one prepareSource() makes a setter the
    // technician confirms by hand, with one it opens a client that sets the source.
    u.txtSourceAddress =
        namedEdit(source, "txtSourceAddress", f.sourceAddress,
                  QStringLiteral("空：手动设定；%1@9600 或 tcp:主机:5025").arg(defaultSerialDevice(2)));
    sf->addRow(QStringLiteral("地址(&S)："), u.txtSourceAddress);
    u.txtSourceProfile = namedEdit(source, "txtSourceProfile", f.sourceProfile);
    auto* chooseProfile = button(source, "cmdChooseProfile", QStringLiteral("选择…"));
    sf->addRow(QStringLiteral("配置文件(&P)："), withButton(source, u.txtSourceProfile, chooseProfile));
    connect(chooseProfile, &QPushButton::clicked, this, [this] {
        chooseFile(m_ui->txtSourceProfile, false, QStringLiteral("标准源配置文件"),
                   QStringLiteral("配置文件 (*.profile);;所有文件 (*)"));
    });
    if (m_sourceGiven)
        source->setTitle(QStringLiteral("标准源（由工作台提供）"));
    form->addRow(source);

    u.txtPlanFile = namedEdit(page, "txtPlanFile", f.planFile, QStringLiteral("空：本窗口的标准计划"));
    auto* choosePlan = button(page, "cmdChoosePlan", QStringLiteral("选择…"));
    form->addRow(QStringLiteral("校准计划(&L)："), withButton(page, u.txtPlanFile, choosePlan));
    connect(choosePlan, &QPushButton::clicked, this, [this] {
        chooseFile(m_ui->txtPlanFile, false, QStringLiteral("校准计划"),
                   QStringLiteral("校准计划 (*.json);;所有文件 (*)"));
    });
    u.labPlan = label(page, "labPlan");
    form->addRow(QString(), u.labPlan);

    u.txtCertificateFolder = namedEdit(page, "txtCertificateFolder", f.certificateFolder);
    auto* chooseFolder = button(page, "cmdChooseFolder", QStringLiteral("选择…"));
    form->addRow(QStringLiteral("证书文件夹(&F)："), withButton(page, u.txtCertificateFolder, chooseFolder));
    connect(chooseFolder, &QPushButton::clicked, this,
            [this] { chooseFile(m_ui->txtCertificateFolder, true, QStringLiteral("保存证书的文件夹"), {}); });

    u.labProblem = label(page, "labProblem");
    u.labProblem->setStyleSheet(QStringLiteral("color: red"));
    form->addRow(u.labProblem);

    u.labResume = label(page, "labResume");
    form->addRow(u.labResume);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    u.cmdResume = button(page, "cmdResume", QStringLiteral("继续未完成的校准(&U)"));
    buttons->addWidget(u.cmdResume);
    connect(u.cmdResume, &QPushButton::clicked, this, &frmWizard::resume);
    u.cmdStart = button(page, "cmdStart", QStringLiteral("开始校准(&B)"));
    u.cmdStart->setDefault(true);
    auto* close = button(page, "cmdSetupClose", QStringLiteral("关闭"));
    buttons->addWidget(u.cmdStart);
    buttons->addWidget(close);
    form->addRow(buttons);
    connect(u.cmdStart, &QPushButton::clicked, this, &frmWizard::start);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // This goes on to showStandard() and showResumable(), which write to labStandard, fraOverride,
    // labResume and cmdResume, so it has to come after all of them are made. A standard named by
    // the initial fields goes before the one the source brought.
    showStandards(f.standard.isEmpty() ? m_broughtStandard : f.standard);
    // Connected after the first filling, which has already updated both parts of the page itself.
    connect(u.cboStandard, &QComboBox::currentIndexChanged, this, [this] {
        showStandard();
        showResumable();
    });
    return page;
}

// The page is built once and serves every run: launch() empties it, and onStage() sets its
// buttons. It exists before the first engine does, so the handlers here test their target before
// using it.
QWidget* frmWizard::buildRunPage()
{
    Ui& u = *m_ui;
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);

    u.labPoint = label(page, "labPoint");
    QFont bold = u.labPoint->font();
    bold.setBold(true);
    u.labPoint->setFont(bold);
    v->addWidget(u.labPoint);
    u.labInstruction = label(page, "labInstruction");
    QFont big = u.labInstruction->font();
    // A quarter larger than the page's own text: 9 points become 11.25.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    u.labInstruction->setFont(big);
    v->addWidget(u.labInstruction);

    auto* status = new QHBoxLayout;
    u.labStatus = label(page, "labStatus");
    status->addWidget(u.labStatus, 1);
    u.cmdSourceSet = button(page, "cmdSourceSet", QStringLiteral("已设定"));
    status->addWidget(u.cmdSourceSet);
    v->addLayout(status);
    // The setter is replaced for each run and is null when a source is set by its client, so the
    // click looks it up instead of keeping a pointer.
    connect(u.cmdSourceSet, &QPushButton::clicked, this, [this] {
        if (m_manualSetter)
            m_manualSetter->confirm();
    });

    auto* settling = new QHBoxLayout;
    u.barSettling = new QProgressBar(page);
    u.barSettling->setObjectName(QStringLiteral("barSettling"));
    // QProgressBar puts the value for %v and the maximum for %m, so the bar reads "3 / 5";
    // onSettling() supplies both.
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
    // The text can be marked with the mouse, so the offered values can be copied.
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
    // Beyond 2000 lines the oldest are dropped, which bounds the memory of a long session; the
    // stored record does not depend on this text.
    u.txtLog->setMaximumBlockCount(2000);
    v->addWidget(u.txtLog, 1);

    u.labResult = label(page, "labResult");
    u.labResult->setFont(bold);
    v->addWidget(u.labResult);

    // A finished run's certificate is a draft until someone approves it.
    u.fraApproval = new QGroupBox(QStringLiteral("批准"), page);
    u.fraApproval->setObjectName(QStringLiteral("fraApproval"));
    auto* al = new QHBoxLayout(u.fraApproval);
    al->addWidget(new QLabel(QStringLiteral("批准人(&P)："), u.fraApproval));
    u.txtApprover = namedEdit(u.fraApproval, "txtApprover");
    al->addWidget(u.txtApprover, 1);
    u.cmdApprove = button(u.fraApproval, "cmdApprove", QStringLiteral("批准签发(&I)"));
    al->addWidget(u.cmdApprove);
    u.labApproval = label(u.fraApproval, "labApproval");
    al->addWidget(u.labApproval, 2);
    // Hidden until showApproval() finds a finished run whose certificate is not refused.
    u.fraApproval->setVisible(false);
    v->addWidget(u.fraApproval);
    connect(u.cmdApprove, &QPushButton::clicked, this, &frmWizard::approve);

    auto* b = new QHBoxLayout;
    b->addStretch(1);
    u.cmdCancel = button(page, "cmdCancel", QStringLiteral("取消校准(&X)"));
    u.cmdSaveCertificate = button(page, "cmdSaveCertificate", QStringLiteral("保存证书(&S)"));
    u.cmdPrintCertificate = button(page, "cmdPrintCertificate", QStringLiteral("打印证书(&T)"));
    u.cmdNewRun = button(page, "cmdNewRun", QStringLiteral("重新校准(&R)"));
    u.cmdClose = button(page, "cmdClose", QStringLiteral("关闭"));
    for (QPushButton* x : {u.cmdCancel, u.cmdSaveCertificate, u.cmdPrintCertificate, u.cmdNewRun, u.cmdClose})
        b->addWidget(x);
    v->addLayout(b);
    connect(u.cmdCancel, &QPushButton::clicked, this, &frmWizard::cancelRun);
    connect(u.cmdSaveCertificate, &QPushButton::clicked, this, &frmWizard::saveCertificate);
    connect(u.cmdPrintCertificate, &QPushButton::clicked, this, &frmWizard::printCertificate);
    connect(u.cmdNewRun, &QPushButton::clicked, this, &frmWizard::backToSetup);
    connect(u.cmdClose, &QPushButton::clicked, this, &QWidget::close);
    return page;
}

// Lets the technician pick a folder or an existing file and writes the path into the box. The call
// returns before a choice is made, and a cancelled dialog leaves the box as it was.
void frmWizard::chooseFile(QLineEdit* box, bool folder, const QString& title, const QString& filter)
{
    // Window-modal and shown with open(): no loop of its own, the windows go on polling.
    auto* dialog = new QFileDialog(this, title, QFileInfo(box->text()).absolutePath(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    // absolutePath() gives the directory that holds the path, which for a folder is its parent:
    // "/certs/2024" would open in "/certs". The dialog is therefore pointed at the folder itself.
    if (folder) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setDirectory(box->text());
    }
    // The box is the connection's context object, so a choice made after the box is gone writes
    // nowhere.
    connect(dialog, &QFileDialog::fileSelected, box,
            [box](const QString& path) { box->setText(QDir::toNativeSeparators(path)); });
    dialog->open();
}

// Called at construction and again at each prepare(), so that ranges changed in the test window
// meanwhile are shown as the run will use them.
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
    // The four texts go in through a single arg() call, so that a text containing something like
    // "%2" is not filled with one of the others; the polling period then takes the place left.
    m_ui->labModule->setText(QStringLiteral("模块 %1，地址 %2，%3；量程 %4；发送周期 %5 毫秒")
                                 .arg(id.model, rowText(id.address), port.settings,
                                      ranges.isEmpty() ? QStringLiteral("—") : ranges.join(QStringLiteral("、")))
                                 .arg(id.pollingMs));
    // Describes the built-in plan of the window, also when the box above names a plan file. If
    // there is none, its error is shown instead.
    const calrun::PlanLoad plan = calrun::builtInPlan(id.id);
    m_ui->labPlan->setText(plan.plan ? QStringLiteral("本窗口的标准计划：%1（版本 %2，%3 个测试点）")
                                           .arg(plan.plan->name, plan.plan->version)
                                           .arg(plan.plan->points.size())
                                     : plan.error);
}

// A snapshot of the texts as typed; readSetup() does the checking. The standard is given by its
// id, so it does not depend on the row or the wording of the list.
SetupFields frmWizard::fields() const
{
    const Ui& u = *m_ui;
    SetupFields f;
    f.technician = u.txtTechnician->text();
    f.serial = u.txtSerial->text();
    f.asset = u.txtAsset->text();
    f.customer = u.txtCustomer->text();
    f.temperature = u.txtTemperature->text();
    f.humidity = u.txtHumidity->text();
    f.standard = u.cboStandard->currentData().toString();
    f.overrideReason = u.txtOverrideReason->text();
    f.overrideBy = u.txtOverrideBy->text();
    f.sourceAddress = u.txtSourceAddress->text();
    f.sourceProfile = u.txtSourceProfile->text();
    f.planFile = u.txtPlanFile->text();
    f.certificateFolder = u.txtCertificateFolder->text();
    return f;
}

// Reads the register anew and rebuilds the list while keeping the choice. With an empty argument
// the id chosen at present is kept, and it has to be read before clear() removes it.
void frmWizard::showStandards(const QString& select)
{
    Ui& u = *m_ui;
    const QString chosen = select.isEmpty() ? u.cboStandard->currentData().toString() : select;
    QString why;
    m_standards = m_context.keeper.standards(&why);
    // A reason counts only with an empty list: the register could not be read, and prepare()
    // refuses with that reason. An empty list without a reason is a register with nothing in it.
    m_registerProblem = m_standards.empty() ? why : QString();
    // Without the blocker, clear(), addItem() and setCurrentIndex() could each run the connected
    // handler on a half-built list. The two calls at the end do its work once.
    const QSignalBlocker quiet(u.cboStandard);
    u.cboStandard->clear();
    for (const calrun::Standard& s : m_standards)
        u.cboStandard->addItem(QStringLiteral("%1　%2").arg(s.id, s.description()), s.id);
    // An id no longer registered gives -1, which max() turns into the first entry. In an empty
    // combo index 0 does not exist, so nothing is selected and the placeholder text shows.
    u.cboStandard->setCurrentIndex(std::max(0, u.cboStandard->findData(chosen)));
    if (m_standards.empty())
        u.cboStandard->setPlaceholderText(why.isEmpty() ? QStringLiteral("标准器登记中没有标准器") : why);
    showStandard();
    showResumable();
}

void frmWizard::showStandard()
{
    Ui& u = *m_ui;
    const int k = u.cboStandard->currentIndex();
    // An empty list gives index -1; the second test keeps the row within m_standards.
    if (k < 0 || std::size_t(k) >= m_standards.size()) {
        u.labStandard->setText(QStringLiteral("请先在“标准器”登记中登记标准器"));
        u.fraOverride->setVisible(false);
        return;
    }
    const calrun::Standard& s = m_standards[std::size_t(k)];
    // Judged by today's date for the display. readSetup() is given the date again at the start, so
    // a page left open overnight does not decide by yesterday's.
    const bool overdue = calrun::overdueOn(s, QDate::currentDate());
    QStringList accuracy;
    for (const calrun::Accuracy& a : s.accuracy)
        accuracy << calrun::functionName(a.function) + QLatin1Char(' ') + calrun::accuracyText(a);
    u.labStandard->setText(QStringLiteral("证书 %1（%2），有效期至 %3%4\n%5")
                               .arg(s.certificate, s.calibratedBy,
                                    s.due.isValid() ? s.due.toString(Qt::ISODate) : QStringLiteral("未填写"),
                                    overdue ? QStringLiteral("（已过期）") : QString(),
                                    accuracy.join(QStringLiteral("；"))));
    u.labStandard->setStyleSheet(overdue ? QStringLiteral("color: red") : QString());
    u.fraOverride->setVisible(overdue);
}

void frmWizard::showResumable()
{
    Ui& u = *m_ui;
    // Cleared first, so that resume() cannot take up an earlier find when the window is gone or
    // the store has nothing. The day is compared in local time: a run begun at 23:30 UTC on the
    // 4th belongs to the 5th on a bench at UTC+8.
    m_unfinished.reset();
    if (m_window) {
        const WindowIdentity id = m_window->identity();
        m_unfinished = m_context.keeper.unfinished(id.model, id.address);
    }
    // Only a run of today can be taken up; an older one is left as it ended.
    if (m_unfinished && m_unfinished->started.toLocalTime().date() != QDate::currentDate())
        m_unfinished.reset();
    u.cmdResume->setVisible(m_unfinished.has_value());
    u.labResume->setVisible(m_unfinished.has_value());
    if (m_unfinished)
        u.labResume->setText(
            QStringLiteral("本模块今天有一次未完成的校准（证书编号 %1，已测 %2 个测试点，%3）："
                           "可以从第一个未测的测试点继续，也可以重新校准。")
                .arg(m_unfinished->certificateNumber)
                .arg(m_unfinished->points.size())
                .arg(m_unfinished->stopReason.isEmpty() ? QStringLiteral("中断") : m_unfinished->stopReason));
}

// ActivationChange also comes when the window loses activation, hence the test for being active.
// During a run, or with the run page up, the list is left alone.
void frmWizard::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The register may have changed in its window meanwhile.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_ui->pages->currentIndex() == 0 && !running())
        showStandards();
}

void frmWizard::start()
{
    if (running() || !m_window)
        return;
    prepare(std::nullopt);
}

void frmWizard::resume()
{
    if (running() || !m_window || !m_unfinished)
        return;
    prepare(m_unfinished);
}

// Makes all the checks that can refuse a run, then chooses the setter. A refusal before the resets
// leaves the last run's engine, and so its certificate, in place. True does not yet mean a run:
// with a source, launch() follows from the callback and may still be refused there.
bool frmWizard::prepare(const std::optional<calrun::Run>& resumed)
{
    Ui& u = *m_ui;
    // Shows the reason and returns false, so that each check can end in one return statement.
    const auto refuse = [&](const QString& why) {
        u.labProblem->setText(why);
        return false;
    };
    showIdentity();
    if (!m_registerProblem.isEmpty())
        return refuse(QStringLiteral("无法读取标准器登记：") + m_registerProblem);
    Setup setup;
    QString why;
    if (!readSetup(fields(), m_standards, QDate::currentDate(), &setup, &why))
        return refuse(why);
    const WindowIdentity id = m_window->identity();
    const calrun::Ranges ranges = rangesOf(id);
    if (!calrun::rangesComplete(id.id, ranges))
        return refuse(QStringLiteral("请先在测试窗口中填写量程"));
    // A run taken up goes on by the plan it began with.
    const calrun::PlanLoad plan = resumed ? calrun::parsePlan(resumed->planText, resumed->certificateNumber)
                                  : setup.planFile.isEmpty() ? calrun::builtInPlan(id.id)
                                                             : calrun::loadPlan(setup.planFile);
    if (!plan.plan)
        return refuse(plan.error);
    // A plan from a file or from a record names the window it was made for, and its points mean
    // something for that window alone.
    if (plan.plan->window != id.id)
        return refuse(QStringLiteral("计划「%1」是 %2 的计划，不适用于 %3")
                          .arg(plan.plan->name, QLatin1String(formName(plan.plan->window)), id.formName));
    if (const std::optional<QString> refused = calrun::accuracyRefusal(setup.standard.standard, *plan.plan, ranges))
        return refuse(*refused);
    if (resumed) {
        if (const std::optional<QString> refused =
                calrun::resumeRefusal(*resumed, setup.standard.standard, QDate::currentDate()))
            return refuse(*refused);
        // The numbers are compared, not the texts: "5" and "5.0" in the range box both read 5 and
        // match, while 5 against 5.1 is refused. Points taken at different ranges would otherwise
        // end up in one record.
        if (resumed->voltageRange != ranges.voltage || resumed->currentRange != ranges.current)
            return refuse(QStringLiteral("记录 %1 的量程与测试窗口中的不同：只能以同样的量程继续")
                              .arg(resumed->certificateNumber));
    }

    // The engine goes first because it refers to a setter, then the setters because one is made
    // over m_source, which prepareSource() may replace next.
    m_engine.reset();
    m_sourceSetter.reset();
    m_manualSetter.reset();
    if (!prepareSource(setup, id, ranges, &why))
        return refuse(why);
    u.labProblem->clear();
    m_setup = setup;
    // With a source set by hand there is no one to ask, so the run starts at once with an empty
    // identity.
    if (!m_source) {
        launch(*plan.plan, resumed, QString());
        return true;
    }
    // The source says who it is before a point is set: an answer that is not the standard chosen
    // ends it here.
    u.cmdStart->setEnabled(false);
    // Both buttons stay off while the answer is awaited: running() is still false then, and a
    // second prepare() would destroy the setter that is waiting.
    u.cmdResume->setEnabled(false);
    u.labProblem->setText(QStringLiteral("正在询问标准源…"));
    // The plan and the resumed run are captured as copies, since the answer comes later: resumed
    // may refer to m_unfinished, which showResumable() resets whenever the page refreshes. The
    // form itself may be gone by then, which the guarded pointer tells.
    m_sourceSetter->begin([this, self = QPointer(this), p = *plan.plan, resumed](bool ok, const QString& text) {
        if (!self)
            return;
        m_ui->cmdStart->setEnabled(true);
        m_ui->cmdResume->setEnabled(true);
        std::optional<QString> refused;
        if (!ok)
            refused = QStringLiteral("标准源没有回答：") + text;
        else
            refused = calrun::identityRefusal(m_setup.standard.standard, text, QString());
        if (refused) {
            m_ui->labProblem->setText(*refused);
            // The session ends as it began: the source back to local.
            m_sourceSetter->switchOff([](bool, const QString&) {});
            return;
        }
        m_ui->labProblem->clear();
        launch(p, resumed, text);
    });
    return true;
}

// Begins the run that prepare() has admitted, with m_setup filled and one of the two setters made.
// As a source's answer may have taken a while, the window is tested again and its ranges are read
// anew.
void frmWizard::launch(const calrun::Plan& plan, const std::optional<calrun::Run>& resumed, const QString& identity)
{
    Ui& u = *m_ui;
    if (!m_window)
        return;
    const WindowIdentity id = m_window->identity();
    const calrun::Ranges ranges = rangesOf(id);
    rememberFields(m_context.memory, fields(), m_sourceGiven);
    // An override is said for one run: the next one asks again.
    u.txtOverrideReason->clear();
    u.txtOverrideBy->clear();
    m_setup.standard.identity = identity;
    // Everything known of the previous run is cleared before the engine starts. onStarted() sets
    // m_begun, the number and the bench name, and until then nothing can be kept under the old
    // number.
    m_begun = false;
    m_approval = {};
    m_resumed = resumed.has_value();
    m_number.clear();
    m_benchName.clear();
    m_files.clear();

    calrun::RunSetup rs;
    rs.benchVersion = m_context.benchVersion;
    rs.technician = m_setup.technician;
    rs.model = id.model;
    rs.serial = m_setup.serial;
    rs.asset = m_setup.asset;
    rs.customer = m_setup.customer;
    rs.environment = m_setup.environment;
    // The callback is optional; without it the run keeps the default laboratory data.
    if (m_context.laboratory)
        rs.lab = m_context.laboratory().laboratory();
    rs.address = id.address;
    // A settings text that cannot be parsed falls back to the default baud rate of PortSettings.
    rs.baud = parseSettings(m_window->port().settings).value_or(PortSettings{}).baud;
    rs.ranges = ranges;
    rs.standard = m_setup.standard;
    // prepare() dropped both setters and prepareSource() made one, so the manual setter exists
    // whenever the source's is null.
    calrun::PointSetter& setter = m_sourceSetter ? static_cast<calrun::PointSetter&>(*m_sourceSetter)
                                                 : static_cast<calrun::PointSetter&>(*m_manualSetter);
    // Static, so that the clock outlives every engine it is given to.
    static const calrun::SystemRunClock clock;
    m_engine = std::make_unique<calrun::RunEngine>(plan, rs, setter, m_window->calibrator(), clock);
    // Connected before the engine starts, because onStarted() must open the record before the
    // first point is taken.
    connect(m_engine.get(), &calrun::RunEngine::stageChanged, this, &frmWizard::onStage);
    connect(m_engine.get(), &calrun::RunEngine::started, this, &frmWizard::onStarted);
    connect(m_engine.get(), &calrun::RunEngine::settlingProgress, this, &frmWizard::onSettling);
    connect(m_engine.get(), &calrun::RunEngine::pointFinished, this, &frmWizard::onPointFinished);
    connect(m_engine.get(), &calrun::RunEngine::calibrationSent, this, &frmWizard::onCalibrationSent);
    connect(m_engine.get(), &calrun::RunEngine::ended, this, &frmWizard::onEnded);

    u.txtLog->clear();
    u.tblReadings->setRowCount(0);
    u.tblPoints->setRowCount(0);
    // The results of a resumed run fill the first rows: with 3 of 8 points taken, rows 0 to 2 show
    // their verdicts and the other five a dash.
    for (std::size_t k = 0; k < plan.points.size(); ++k) {
        const bool done = resumed && k < resumed->points.size();
        setRow(u.tblPoints, int(k),
               {plan.points[k].id, calrun::instruction(id.id, plan.points[k], ranges),
                done ? pointVerdicts(resumed->points[k]) : QStringLiteral("—")});
    }
    fitColumns(u.tblPoints);
    u.labResult->clear();
    u.labApproval->clear();
    u.txtApprover->clear();
    u.fraApproval->setVisible(false);
    u.pages->setCurrentIndex(1);
    // Switched on before the engine starts, so that the views it samples carry the window's
    // judgements. onEnded() releases the check, or the destructor if no end came.
    m_window->holdCheck(true);
    m_holdingCheck = true;
    m_clock.start();
    if (resumed)
        m_engine->resume(*resumed);
    else
        m_engine->start();
    // Brings the page in line with the stage reached by now. onStage() sets everything afresh, so
    // running it twice for one stage changes nothing.
    if (m_engine)
        onStage(m_engine->stage());
}

// On success one setter stands ready, on failure none. The caller must have dropped the engine and
// the old setters, since m_source may be destroyed here.
bool frmWizard::prepareSource(const Setup& setup, const WindowIdentity& id, const calrun::Ranges& ranges, QString* why)
{
    if (!setup.address) {
        m_source.reset();
        m_manualSetter = std::make_unique<calrun::ManualSetter>();
        return true;
    }
    source::SourceProfile profile;
    if (!source::loadProfile(setup.profile, &profile, why)) {
        m_source.reset();
        return false;
    }
    // The same source on the same line keeps its client, so that what it still has to do for
    // the last run (the output off, the teardown, an answer owed to a cancelled request) is
    // done before the new session's first question, and no late answer is read as its reply.
    if (!m_source || !(m_source->profile() == profile) || !(m_source->address() == *setup.address)) {
        // The old client is gone before the new one opens, as both may name the same line, for
        // instance when just the profile has changed.
        m_source.reset();
        m_source = std::make_unique<source::ScpiSource>(profile);
        // After a failed opening m_source is null again, so the next try opens a new client
        // instead of reusing one without a connection.
        if (!m_source->open(*setup.address, why)) {
            m_source.reset();
            return false;
        }
        // The settings as they go out; the confirmations and the error queue are the client's own.
        connect(m_source.get(), &source::ScpiSource::lineSent, this, [this](const QString& l) {
            // Queries end in a question mark and are left out: "*IDN?" is not logged, a setting
            // command is. The connection is made with a new client alone, so a client kept for
            // another run does not log its lines twice.
            if (!l.endsWith(QLatin1Char('?')))
                log(QStringLiteral("标准源 ← ") + l);
        });
    }
    // Made anew for each run, even over a client that was kept, because it carries the window and
    // the ranges of this run.
    m_sourceSetter = std::make_unique<SourceSetter>(*m_source, id.id, ranges, abilitiesOf(profile));
    return true;
}

void frmWizard::backToSetup()
{
    if (running())
        return;
    // The ended engine stays until the next prepare(). The refresh also looks for an unfinished
    // run, so one just cancelled can be offered for resumption.
    m_ui->pages->setCurrentIndex(0);
    showStandards();
}

void frmWizard::cancelRun()
{
    if (!running())
        return;
    log(QStringLiteral("技术员取消校准"));
    m_engine->cancel();
    // cancel() need not end the run at once: a calibration frame on its way may have its reply
    // awaited. The buttons are therefore set from the stage the engine is in now.
    onStage(m_engine->stage());
}

// Sets the run page from the engine's stage alone, without relying on the stage before it, so it
// can be called at any time.
void frmWizard::onStage(Stage stage)
{
    Ui& u = *m_ui;
    if (!m_engine)
        return;
    const calrun::RunEngine& e = *m_engine;
    const int count = int(e.plan().points.size());
    const bool atPoint = stage == Stage::Setting || stage == Stage::Settling || stage == Stage::Sampling
                         || stage == Stage::Offering || stage == Stage::Calibrating;
    // At the other stages the heading, the instruction and the marked row stay on the last point.
    // The index is tested because it may stand past the last point of the plan.
    if (atPoint && e.pointIndex() < count) {
        u.labPoint->setText(
            pointHeading(e.pointIndex(), count, e.plan().points[std::size_t(e.pointIndex())].id, e.pass()));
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
    case Stage::Settling: u.labStatus->setText(QStringLiteral("等待读数稳定…")); break;
    case Stage::Sampling: u.labStatus->setText(QStringLiteral("读数已稳定，正在采样…")); break;
    case Stage::Offering: u.labStatus->setText(QStringLiteral("额定值点有读数不合格：可以校正")); break;
    case Stage::Calibrating: u.labStatus->setText(QStringLiteral("正在通过测试窗口发送校准帧…")); break;
    default: u.labStatus->clear(); break;
    }
    u.barSettling->setEnabled(stage == Stage::Settling || stage == Stage::Sampling);
    // An offer is answered by its own two buttons, and a frame already on its way cannot be
    // skipped.
    u.cmdSkip->setEnabled(stage == Stage::Setting || stage == Stage::Settling || stage == Stage::Sampling);
    showOffers();
    const bool run = running();
    u.cmdCancel->setEnabled(run);
    // Without m_begun there is no record and no number, so there is nothing to certify even though
    // the run has ended.
    u.cmdSaveCertificate->setEnabled(!run && m_begun);
    u.cmdPrintCertificate->setEnabled(!run && m_begun);
    u.cmdNewRun->setEnabled(!run);
}

// While the frame is being sent the question stays visible with both buttons off, so that it
// cannot be answered twice.
void frmWizard::showOffers()
{
    Ui& u = *m_ui;
    const bool offering = m_engine && m_engine->stage() == Stage::Offering;
    u.fraOffer->setVisible(offering || (m_engine && m_engine->stage() == Stage::Calibrating));
    u.cmdCalibrate->setEnabled(offering);
    u.cmdNoCalibration->setEnabled(offering);
    if (!offering)
        return;
    // Puts the readings as found back into the table, since the question is about them.
    showRows(readingRows(m_engine->pointAtWork().asFound, false));
    QStringList lines;
    // An offer may come without a frame to send. If that holds for all of them, the send button
    // goes off and declining is the way on.
    bool anyFrame = false;
    for (const calrun::CalibrationOffer& o : m_engine->offers()) {
        lines << offerText(o);
        anyFrame = anyFrame || o.send.has_value();
    }
    u.labOffer->setText(lines.join(QLatin1Char('\n')));
    u.cmdCalibrate->setEnabled(anyFrame);
}

void frmWizard::onStarted(const calrun::Run& run)
{
    if (m_resumed) {
        // The store has the run: it goes on under its number.
        m_begun = true;
        m_number = run.certificateNumber;
        m_benchName = run.benchName;
        // With 3 points taken, the run goes on at the 4th.
        log(QStringLiteral("继续校准：证书编号 %1，从第 %2 个测试点起").arg(m_number).arg(run.points.size() + 1));
        return;
    }
    // A copy, because begin() fills in the certificate number and the bench name, which are read
    // from it below.
    calrun::Run kept = run;
    QString why;
    if (!m_context.keeper.begin(kept, &why)) {
        // A run that cannot be kept is not made: it ends before its first point is taken.
        log(QStringLiteral("无法保存校准记录：") + why);
        m_ui->labResult->setText(QStringLiteral("无法保存校准记录，校准未进行：") + why);
        // This handler runs inside the engine's own start, so the cancelling waits for the event
        // loop instead of ending the run from within. As m_begun stays false, onEnded() stores
        // nothing and leaves the reason standing in labResult.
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
    if (run.standard.overdue)
        log(QStringLiteral("标准器已过校准有效期，由 %1 决定使用：%2")
                .arg(run.standard.overrideBy, run.standard.overrideReason));
}

void frmWizard::onSettling(int consecutive, int needed, qint64 elapsedMs, qint64 limitMs)
{
    // The range goes before the value, because QProgressBar ignores a value outside its range:
    // going from a maximum of 3 to 5, a value of 4 would be lost.
    m_ui->barSettling->setRange(0, needed);
    m_ui->barSettling->setValue(consecutive);
    m_ui->labSettling->setText(
        settlingText(consecutive, needed, elapsedMs, limitMs, m_engine && m_engine->stage() == Stage::Sampling));
}

void frmWizard::onView(const TickView& view)
{
    // Asked twice, because the view may finish the point. onPointFinished() has then shown the
    // point's results, and the readings of this view must not replace them.
    const auto measuring = [this] {
        return m_engine && (m_engine->stage() == Stage::Settling || m_engine->stage() == Stage::Sampling);
    };
    if (!measuring())
        return;
    m_engine->onView(view);
    if (measuring())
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
    // Where the point has readings as left, those are shown in place of the ones as found.
    showRows(readingRows(point.asLeft ? *point.asLeft : point.asFound, functional));
    setRow(u.tblPoints, index, {point.id, point.instruction, pointVerdicts(point)});
    fitColumns(u.tblPoints);
    log(QStringLiteral("第 %1 点 %2：%3").arg(index + 1).arg(point.id, pointVerdicts(point)));
    QString why;
    // Each point is stored as soon as it is finished, so a run that breaks off can be taken up
    // after it. A failure is logged and the run goes on.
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
    // Stores the newest entry of the run's calibrations, which the engine must have added before
    // its signal: with two entries, index 1 is stored.
    if (m_begun && !m_context.keeper.calibration(run, int(run.calibrations.size()) - 1, &why))
        keepFailed(sent.command, why);
}

// Handles every end, whether finished, cancelled or stopped. The clock and the held check are let
// go first, then the source is switched off, the record closed and the certificate written.
void frmWizard::onEnded(const calrun::Run&)
{
    Ui& u = *m_ui;
    m_clock.stop();
    if (m_holdingCheck && m_window)
        m_window->holdCheck(false);
    m_holdingCheck = false;
    // The output goes off after a cancelled run too. The answer may come when the form is gone,
    // hence the guarded pointer.
    if (m_sourceSetter)
        m_sourceSetter->switchOff([this, self = QPointer(this)](bool ok, const QString& error) {
            if (self && !ok)
                log(QStringLiteral("标准源未能关闭输出：") + error);
        });
    const calrun::Run run = keptRun();
    QString why;
    if (m_begun && !m_context.keeper.finish(run, &why))
        keepFailed(QStringLiteral("校准记录"), why);
    if (m_begun) {
        u.labResult->setText(QStringLiteral("%1　证书编号 %2").arg(endText(run), m_number));
        log(endText(run));
        // Only a finished run is written without asking; for one broken off, the save button
        // remains. saveCertificate() does nothing while running(), so the engine must have reached
        // an end stage before it signals the end.
        if (run.finished)
            saveCertificate();
    }
    // Green needs both a finished run and a pass: a cancelled run is red even if every point taken
    // so far passed.
    u.labResult->setStyleSheet(run.finished && run.overall == calrun::Verdict::Pass ? QStringLiteral("color: green")
                                                                                    : QStringLiteral("color: red"));
    onStage(m_engine->stage());
    emit runEnded(run);
    // The form was closed while a calibration reply was awaited, and closeEvent() left the
    // deletion to this place. It is deferred because the engine, which the form owns, is still
    // sending its signal.
    if (m_closeWhenEnded)
        deleteLater();
}

// Runs at the end of a finished run, at the button, and again after approve(), when the run
// carries the approval.
void frmWizard::saveCertificate()
{
    if (!m_begun || running())
        return;
    const calrun::Run run = keptRun();
    QString why;
    QStringList files = calrun::writeCertificateFiles(run, m_setup.certificateFolder, &why);
    for (QString& f : files)
        f = QDir::toNativeSeparators(f);
    // The reason and the files are handled apart, so files that were written are listed even if
    // another failed.
    if (!why.isEmpty())
        log(QStringLiteral("证书未能写出：") + why);
    m_files = files;
    // A finished run without approval is called a draft. One that was broken off is not, as it
    // does not await approval.
    for (const QString& f : files)
        log((run.approval.approved() || !run.finished ? QStringLiteral("已保存：") : QStringLiteral("草稿已保存："))
            + f);
    showApproval();
}

// The certificate as 保存证书 writes it (a draft until approved), on a printer the technician
// chooses; the files are written as they were.
void frmWizard::printCertificate()
{
    if (!m_begun || running())
        return;
    // The callbacks hold copies of the run and its number, so what is printed stays as it is now,
    // even if the form starts another run or closes while the dialog is open.
    const calrun::Run run = keptRun();
    if (const std::optional<QString> refused = calrun::certificateRefusal(run)) {
        log(QStringLiteral("证书未能打印：") + *refused);
        return;
    }
    printThroughDialog(
        this, QStringLiteral("证书 %1").arg(run.certificateNumber), printDialog,
        [run](QPagedPaintDevice& printer) { return calrun::printCertificate(run, printer); },
        [self = QPointer(this), number = run.certificateNumber](int pages) {
            if (!self)
                return;
            self->log(pages > 0 ? QStringLiteral("证书 %1 已打印（%2 页）").arg(number).arg(pages)
                                : QStringLiteral("证书 %1 未能打印").arg(number));
        });
}

// After the approval the frame stays visible with its box and button off, naming who approved.
void frmWizard::showApproval()
{
    Ui& u = *m_ui;
    const calrun::Run run = keptRun();
    const bool awaiting = m_begun && !running() && run.finished && !calrun::certificateRefusal(run);
    u.fraApproval->setVisible(awaiting);
    u.cmdApprove->setEnabled(awaiting && !run.approval.approved());
    u.txtApprover->setEnabled(awaiting && !run.approval.approved());
    if (run.approval.approved())
        u.labApproval->setText(QStringLiteral("已由 %1 批准签发").arg(run.approval.by));
}

void frmWizard::approve()
{
    if (!m_begun || running())
        return;
    // A copy that can be changed: approve() of the keeper writes the approval into it. m_approval
    // is set only after the store has accepted it, so a failed save leaves the certificate a
    // draft.
    calrun::Run run = keptRun();
    // Without the callback, the approval is judged by default laboratory settings.
    const results::LabSettings lab = m_context.laboratory ? m_context.laboratory() : results::LabSettings{};
    QString why;
    if (const std::optional<QString> refused = results::approvalRefusal(run, m_ui->txtApprover->text(), lab)) {
        m_ui->labApproval->setText(*refused);
        return;
    }
    if (!m_context.keeper.approve(run, m_ui->txtApprover->text(), QDateTime::currentDateTimeUtc(), &why)) {
        m_ui->labApproval->setText(QStringLiteral("未能保存批准：") + why);
        return;
    }
    m_approval = run.approval;
    log(QStringLiteral("证书 %1 已由 %2 批准签发").arg(run.certificateNumber, run.approval.by));
    // Writes the files again, now with the approval, and through showApproval() locks the box and
    // the button.
    saveCertificate();
}

// Without the window no more views come, so the run cannot go on and is cancelled; if none is at
// work there is nothing to do.
void frmWizard::onWindowClosed()
{
    if (!running())
        return;
    log(QStringLiteral("测试窗口已关闭，校准中止"));
    m_engine->cancel();
}

void frmWizard::closeEvent(QCloseEvent* e)
{
    // Closing ends the run where it stands; what was taken is kept as not finished.
    if (running())
        m_engine->cancel();
    m_closeWhenEnded = running(); // a calibration frame on its way: its reply is kept first
    // The form is deleted here when the run is over, and by onEnded() when a reply is still
    // awaited. The flag is set after cancel(), so an end within that call leaves the deletion to
    // this line.
    if (!m_closeWhenEnded)
        deleteLater();
    e->accept();
}

void frmWizard::showRows(const std::vector<QStringList>& rows)
{
    QTableWidget* t = m_ui->tblReadings;
    // Setting the count first removes rows left over from a longer list.
    t->setRowCount(int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        setRow(t, int(r), rows[r]);
    t->resizeColumnsToContents();
}

void frmWizard::log(const QString& line) { m_ui->txtLog->appendPlainText(line); }

// A failed save is reported in the log and does not stop the run.
void frmWizard::keepFailed(const QString& what, const QString& why)
{
    log(QStringLiteral("未能保存%1：%2").arg(what, why));
}

} // namespace rx::wizard
