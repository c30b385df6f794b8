/*
 * Lists modules by when their calibration falls due, with the latest certificate and the days
 * left. refresh() reads the register from the history store, filters it, refills the table and
 * writes the status line; filter changes, a switched store and a changed interval lead back to it.
 * m_listed holds the records in row order and turns the selected row into a serial number, so
 * table and vector must change together. The actions on a module start from that serial.
 */
#include "history/frmDue.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "calrun/plan.h"
#include "history/frmModule.h"
#include "platform/widgets.h"
#include "results/results.h"
#include "results/store.h"

namespace rx::results {

namespace {

const QString kTitle = QStringLiteral("到期模块");

} // namespace

// A column without a case gets an empty text here and in dueText(), so a new DueCol value needs an
// entry in both switches.
QString dueHeader(int column)
{
    switch (column) {
    case DueCol::Serial: return QStringLiteral("序列号");
    case DueCol::Model: return QStringLiteral("型号");
    case DueCol::Asset: return QStringLiteral("资产编号");
    case DueCol::Certificate: return QStringLiteral("最近证书");
    case DueCol::Calibrated: return QStringLiteral("校准日期");
    case DueCol::Due: return QStringLiteral("到期日");
    case DueCol::DaysLeft: return QStringLiteral("剩余天数");
    case DueCol::Interval: return QStringLiteral("校准间隔");
    default: return {};
    }
}

// An interval of 180 days set on the module itself reads "180 天（本模块）". Any source other than the
// module or its model is shown as the plan.
QString intervalText(const Interval& interval)
{
    if (!interval.days)
        return QStringLiteral("无校准间隔");
    const char* from = interval.from == IntervalFrom::Module  ? "本模块"
                       : interval.from == IntervalFrom::Model ? "型号"
                                                              : "方案";
    return QStringLiteral("%1 天（%2）").arg(*interval.days).arg(QString::fromUtf8(from));
}

QString dueText(const ModuleRecord& m, int column, const QDate& today)
{
    switch (column) {
    case DueCol::Serial: return m.serial;
    case DueCol::Model: return m.model;
    case DueCol::Asset: return m.asset;
    case DueCol::Certificate: return m.lastCertificate.isEmpty() ? QStringLiteral("无已批准证书") : m.lastCertificate;
    case DueCol::Calibrated:
        // The day is the bench's local one: a calibration at 20:00 UTC shows the next day's date
        // at UTC+8.
        return m.calibrated.isValid() ? m.calibrated.toLocalTime().date().toString(Qt::ISODate) : QString();
    case DueCol::Due:
        if (m.due.isValid())
            return m.due.toString(Qt::ISODate);
        // A missing due date has two causes, told apart here: no approved certificate to count
        // from, or a certificate but no interval.
        return m.lastCertificate.isEmpty() ? QStringLiteral("—") : QStringLiteral("无校准间隔");
    case DueCol::DaysLeft: {
        const std::optional<int> left = m.daysLeft(today);
        if (!left)
            return {};
        // -3 gives "逾期 3 天", while 0 is printed as a plain number and does not count as overdue.
        return *left < 0 ? QStringLiteral("逾期 %1 天").arg(-*left) : QString::number(*left);
    }
    case DueCol::Interval: return intervalText(m.interval);
    default: return {};
    }
}

// An empty today falls back on the system date; a caller's own function sets the day for the list
// and for the history windows opened from it.
frmDue::frmDue(Results& results, frmHistory::Report report, Today today, QWidget* parent)
    : QWidget(parent, Qt::Window), m_results(results), m_report(std::move(report)),
      m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
{
    setObjectName(QStringLiteral("frmDue"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);

    spnWithin = named<QSpinBox>(this, "spnWithin");
    spnWithin->setRange(0, calrun::kLongestIntervalDays);
    // Set before the signals are connected, so building the form reads the store once, in the
    // refresh() at the end.
    spnWithin->setValue(30);
    spnWithin->setSuffix(QStringLiteral(" 天内"));
    cheAll = named<QCheckBox>(this, "cheAll", QStringLiteral("全部模块(&A)"));
    auto* within = new QLabel(QStringLiteral("到期(&W)"), this);
    within->setBuddy(spnWithin);

    tblModules = named<QTableWidget>(this, "tblModules", 0, int(DueCol::Count));
    for (int c = 0; c < DueCol::Count; ++c)
        tblModules->setHorizontalHeaderItem(c, new QTableWidgetItem(dueHeader(c)));
    tblModules->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblModules->setSelectionMode(QAbstractItemView::SingleSelection);
    tblModules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblModules->verticalHeader()->hide();
    tblModules->horizontalHeader()->setStretchLastSection(true);
    tblModules->setWordWrap(false);

    spnInterval = named<QSpinBox>(this, "spnInterval");
    spnInterval->setRange(0, calrun::kLongestIntervalDays);
    spnInterval->setSuffix(QStringLiteral(" 天"));
    // Qt shows this text in place of the minimum, so a value of 0 reads as having no interval of
    // its own.
    spnInterval->setSpecialValueText(QStringLiteral("按型号或方案"));
    auto* interval = new QLabel(QStringLiteral("本模块的校准间隔(&I)"), this);
    interval->setBuddy(spnInterval);
    cmdInterval = named<QPushButton>(this, "cmdInterval", QStringLiteral("设定(&S)"));
    cmdHistory = named<QPushButton>(this, "cmdHistory", QStringLiteral("校准历史(&H)"));
    cmdRefresh = named<QPushButton>(this, "cmdRefresh", QStringLiteral("刷新(&R)"));
    labStatus = named<QLabel>(this, "labStatus");
    labStatus->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(within);
    top->addWidget(spnWithin);
    top->addWidget(cheAll);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(interval);
    bottom->addWidget(spnInterval);
    bottom->addWidget(cmdInterval);
    bottom->addStretch(1);
    bottom->addWidget(cmdHistory);
    bottom->addWidget(cmdRefresh);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(tblModules, 1);
    column->addWidget(labStatus);
    column->addLayout(bottom);
    resize(900, 500);

    connect(spnWithin, &QSpinBox::valueChanged, this, &frmDue::refresh);
    connect(cheAll, &QCheckBox::toggled, this, [this](bool all) {
        spnWithin->setEnabled(!all);
        refresh();
    });
    connect(tblModules, &QTableWidget::itemSelectionChanged, this, &frmDue::selectionChanged);
    connect(tblModules, &QTableWidget::cellDoubleClicked, this, &frmDue::openHistory);
    connect(cmdInterval, &QPushButton::clicked, this, &frmDue::setInterval);
    connect(cmdHistory, &QPushButton::clicked, this, &frmDue::openHistory);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmDue::refresh);
    connect(&m_results, &Results::historySwitched, this, &frmDue::refresh);
    // A run written on the bench causes a reread only while the list does not come from the
    // server.
    connect(&m_results, &Results::runWritten, this, [this] {
        if (!m_results.historyIsServer())
            refresh();
    });
    refresh();
}

void frmDue::refresh()
{
    // Read before m_listed is replaced, since the selected row is looked up in the old list.
    const QString selected = selectedSerial();
    const QDate today = m_today();
    QString why;
    Store* store = m_results.historyStore(&why);
    // Without a store the list is empty, and why carries the reason to the status line.
    std::vector<ModuleRecord> all = store ? listModules(*store, &why) : std::vector<ModuleRecord>{};
    m_listed = cheAll->isChecked() ? std::move(all) : dueWithin(std::move(all), today, spnWithin->value());

    // Holds back itemSelectionChanged while the rows are half filled; the table's inner model
    // still signals the view. selectionChanged() is called by hand at the end instead.
    const QSignalBlocker quiet(tblModules);
    tblModules->clearContents();
    tblModules->setRowCount(int(m_listed.size()));
    int overdue = 0;
    for (int row = 0; row < int(m_listed.size()); ++row) {
        const ModuleRecord& m = m_listed[size_t(row)];
        const std::optional<int> left = m.daysLeft(today);
        const bool late = left && *left < 0;
        overdue += late;
        for (int c = 0; c < DueCol::Count; ++c) {
            auto* item = new QTableWidgetItem(dueText(m, c, today));
            if (late)
                item->setForeground(Qt::red);
            tblModules->setItem(row, c, item);
        }
        // Rows move when records change, so the selection is restored by serial number, not by
        // row.
        if (m.serial == selected)
            tblModules->selectRow(row);
    }
    tblModules->resizeColumnsToContents();

    QStringList status;
    // A read error takes the place of the count. With 30 days chosen, 5 modules listed and 2 of
    // them late, the line reads "5 个模块在 30 天内到期，2 个已逾期": the late ones are among the 5.
    if (!why.isEmpty())
        status << QStringLiteral("读取模块登记出错：%1").arg(why);
    else if (cheAll->isChecked())
        status << QStringLiteral("共 %1 个模块").arg(m_listed.size());
    else
        status << QStringLiteral("%1 个模块在 %2 天内到期").arg(m_listed.size()).arg(spnWithin->value());
    if (overdue > 0)
        status << QStringLiteral("%1 个已逾期").arg(overdue);
    if (m_results.config().server && !m_results.historyIsServer())
        status << QStringLiteral("服务器不可用，只列出本台的记录");
    labStatus->setText(status.join(QStringLiteral("，")));
    selectionChanged();
}

QString frmDue::selectedSerial() const
{
    const QList<QTableWidgetSelectionRange> ranges = tblModules->selectedRanges();
    if (ranges.isEmpty() || size_t(ranges.first().topRow()) >= m_listed.size())
        return {};
    return m_listed[size_t(ranges.first().topRow())].serial;
}

// Loads the selected module's own interval into the box, 0 when it has none. Nothing is stored
// until setInterval().
void frmDue::selectionChanged()
{
    const QString serial = selectedSerial();
    cmdInterval->setEnabled(!serial.isEmpty());
    cmdHistory->setEnabled(!serial.isEmpty());
    for (const ModuleRecord& m : m_listed)
        if (m.serial == serial)
            spnInterval->setValue(m.ownInterval.value_or(0));
}

void frmDue::setInterval()
{
    const QString serial = selectedSerial();
    if (serial.isEmpty())
        return;
    const int days = spnInterval->value();
    QString why;
    // 0 is passed on as no value, meaning no interval of the module's own; 180 is passed as 180.
    if (!m_results.setModuleInterval(serial, days > 0 ? std::optional(days) : std::nullopt, &why)) {
        m_report(MessageBoxes::Icon::Warning, kTitle,
                 QStringLiteral("无法设定模块 %1 的校准间隔：%2").arg(serial, why));
        return;
    }
    // A new interval can move the due date, and so take the module out of the list or to another
    // row.
    refresh();
}

void frmDue::openHistory()
{
    const QString serial = selectedSerial();
    if (serial.isEmpty())
        return;
    QString why;
    Store* store = m_results.historyStore(&why);
    const std::optional<ModuleHistory> history = store ? moduleHistory(*store, serial, &why) : std::nullopt;
    if (!history) {
        m_report(MessageBoxes::Icon::Warning, kTitle, QStringLiteral("无法读取模块 %1 的记录：%2").arg(serial, why));
        return;
    }
    // A child of this window, so it goes when the list is closed and deleted.
    auto* window = new frmModule(*history, m_today(), this);
    window->show();
}

} // namespace rx::results
