/*
 * Builds the monitor window: one tab lists captured traffic with filters, saving and a journal,
 * the other shows counters per module. The line feeds m_capture, m_model presents the capture to
 * the list, and the filter controls and the pause act on the model alone, so capturing goes on
 * whatever is shown. Warnings and the question about replacing a file go through the line's
 * afterJob(), and file dialogs return at once and answer through callbacks. The journal is
 * attached to the capture only once it is open, and detached before the window closes it.
 */
#include "monitor/frmMonitor.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "link/line.h"
#include "monitor/trafficview.h"

namespace rx::monitor {
namespace {

const QString kTitle = QStringLiteral("通讯监视");

// Local time to the second, without characters that a file name cannot hold. Two names proposed
// within the same second are equal.
QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

} // namespace

// m_capture listens to the line from construction on, so traffic is gathered before the window is
// first shown and while it is hidden. Qt::Window makes this a window of its own even with a
// parent.
frmMonitor::frmMonitor(Line& line, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), m_line(line), m_messages(messages), m_capture(line), m_model(m_capture)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(kTitle);
    resize(1100, 640);
    connect(&m_journal, &Journal::failed, this, &frmMonitor::journalFailed);

    auto* column = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    column->addWidget(tabs);

    // The list with its controls.
    auto* page = new QWidget(tabs);
    auto* pageColumn = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    // The owner is a parameter because the counters tab makes its reset button with this too.
    auto button = [&](QWidget* owner, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, owner);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cmdPause = button(page, "cmdPause", QStringLiteral("暂停(&P)"));
    cmdPause->setCheckable(true);
    cmdClear = button(page, "cmdClear", QStringLiteral("清除(&L)"));
    cmdCopy = button(page, "cmdCopy", QStringLiteral("复制(&C)"));
    top->addWidget(cmdPause);
    top->addWidget(cmdClear);
    top->addWidget(cmdCopy);
    top->addSpacing(16);
    auto* addressLabel = new QLabel(QStringLiteral("地址(&A)"), page);
    txtAddress = new QSpinBox(page);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setRange(-1, 255);
    // A spin box shows the special text at its minimum only, so the value for all addresses has to
    // be the lowest, -1, just below the real addresses from 0.
    txtAddress->setSpecialValueText(QStringLiteral("全部"));
    // A new spin box stands at 0, which is within the range; without this it would open on address
    // 0 instead of 全部.
    txtAddress->setValue(-1);
    addressLabel->setBuddy(txtAddress);
    auto* functionLabel = new QLabel(QStringLiteral("功能码(&F)"), page);
    cboFunction = new QComboBox(page);
    cboFunction->setObjectName(QStringLiteral("cboFunction"));
    // The function code travels as item data, which applyFilter() reads, so neither the caption
    // nor the order of the entries matters to the filter.
    cboFunction->addItem(QStringLiteral("全部"), -1);
    cboFunction->addItem(QStringLiteral("03 读寄存器"), 0x03);
    cboFunction->addItem(QStringLiteral("10 写寄存器"), 0x10);
    cboFunction->addItem(QStringLiteral("D3 校准命令"), 0xD3);
    functionLabel->setBuddy(cboFunction);
    cheErrors = new QCheckBox(QStringLiteral("只看错误(&E)"), page);
    cheErrors->setObjectName(QStringLiteral("cheErrors"));
    cheWrites = new QCheckBox(QStringLiteral("只看写操作(&O)"), page);
    cheWrites->setObjectName(QStringLiteral("cheWrites"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{addressLabel, txtAddress, functionLabel, cboFunction, cheErrors, cheWrites})
        top->addWidget(w);
    top->addStretch();
    labCount = new QLabel(page);
    labCount->setObjectName(QStringLiteral("labCount"));
    // A fixed size with room for the largest counts: a new count lays nothing out anew (the tab
    // widget would repaint the whole window for it).
    labCount->setFixedSize(labCount->fontMetrics().horizontalAdvance(QStringLiteral("共 100000 行，显示 100000 行"))
                               + 8,
                           labCount->sizeHint().height());
    labCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(labCount);
    pageColumn->addLayout(top);

    lstTraffic = new TrafficView(page);
    lstTraffic->setObjectName(QStringLiteral("lstTraffic"));
    lstTraffic->setModel(&m_model);
    lstTraffic->setItemDelegate(new TrafficDelegate(m_model, lstTraffic));
    // selectedText() relies on whole rows being selected: selectedRows() leaves out a row of which
    // only some cells are.
    lstTraffic->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstTraffic->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTraffic->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTraffic->setWordWrap(false);
    lstTraffic->setShowGrid(false);
    lstTraffic->verticalHeader()->hide();
    // All rows share one fixed height, so that no row has to be measured for its contents, however
    // many the ring holds.
    lstTraffic->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstTraffic->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lstTraffic->horizontalHeader()->setStretchLastSection(true);
    // One width for each column, in the model's order. The last is only a starting value, since
    // the last section stretches. A width left out when kColumns grows would be 0.
    const int widths[kColumns] = {90, 44, 150, 330, 50, 40, 50, 64, 56, 200};
    for (int c = 0; c < kColumns; ++c)
        lstTraffic->setColumnWidth(c, widths[c]);
    lstTraffic->installEventFilter(this);
    pageColumn->addWidget(lstTraffic, 1);

    auto* bottom = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("从(&R)"), page);
    auto spin = [&](const char* name) {
        auto* s = new QDoubleSpinBox(page);
        s->setObjectName(QLatin1String(name));
        s->setDecimals(1);
        // The upper end, 10^10 ms, is about 115 days.
        s->setRange(0, 1e10);
        s->setSuffix(QStringLiteral(" ms"));
        s->setGroupSeparatorShown(false);
        return s;
    };
    txtFrom = spin("txtFrom");
    fromLabel->setBuddy(txtFrom);
    auto* toLabel = new QLabel(QStringLiteral("到(&T)"), page);
    txtTo = spin("txtTo");
    // 0 is the minimum and therefore shows as 末尾; save() takes it as no upper limit. An untouched
    // box thus saves up to the newest line.
    txtTo->setSpecialValueText(QStringLiteral("末尾"));
    toLabel->setBuddy(txtTo);
    cmdSave = button(page, "cmdSave", QStringLiteral("保存(&S)..."));
    cheJournal = new QCheckBox(QStringLiteral("写日志文件(&J)"), page);
    cheJournal->setObjectName(QStringLiteral("cheJournal"));
    labJournal = new QLabel(page);
    labJournal->setObjectName(QStringLiteral("labJournal"));
    for (QWidget* w : std::initializer_list<QWidget*>{fromLabel, txtFrom, toLabel, txtTo, cmdSave})
        bottom->addWidget(w);
    bottom->addSpacing(24);
    bottom->addWidget(cheJournal);
    bottom->addWidget(labJournal, 1);
    pageColumn->addLayout(bottom);
    tabs->addTab(page, QStringLiteral("报文"));

    // The counters.
    auto* counters = new QWidget(tabs);
    auto* countersColumn = new QVBoxLayout(counters);
    lstCounters = new QTableWidget(counters);
    lstCounters->setObjectName(QStringLiteral("lstCounters"));
    lstCounters->setColumnCount(int(counterTitles().size()));
    lstCounters->setHorizontalHeaderLabels(counterTitles());
    lstCounters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCounters->verticalHeader()->hide();
    lstCounters->horizontalHeader()->setStretchLastSection(true);
    // Every column as wide as its heading and its figures: the headings show whole.
    lstCounters->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    countersColumn->addWidget(lstCounters, 1);
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    cmdReset = button(counters, "cmdReset", QStringLiteral("计数清零(&Z)"));
    resetRow->addWidget(cmdReset);
    countersColumn->addLayout(resetRow);
    tabs->addTab(counters, QStringLiteral("统计"));

    connect(cmdPause, &QPushButton::toggled, this, [this](bool on) {
        // Only the model pauses; the capture and the journal go on taking lines, and the ring may
        // meanwhile drop old ones. The caption then names what the next click does.
        m_model.setPaused(on);
        cmdPause->setText(on ? QStringLiteral("继续(&P)") : QStringLiteral("暂停(&P)"));
    });
    // This empties the capture itself, not just the view, so a later save no longer finds these
    // lines. The counters have their own reset button.
    connect(cmdClear, &QPushButton::clicked, &m_capture, &Capture::clear);
    connect(cmdCopy, &QPushButton::clicked, this, &frmMonitor::copySelected);
    // Qt drops the values these signals carry, as applyFilter() takes none and reads all four
    // controls itself.
    connect(txtAddress, &QSpinBox::valueChanged, this, &frmMonitor::applyFilter);
    connect(cboFunction, &QComboBox::currentIndexChanged, this, &frmMonitor::applyFilter);
    connect(cheErrors, &QCheckBox::toggled, this, &frmMonitor::applyFilter);
    connect(cheWrites, &QCheckBox::toggled, this, &frmMonitor::applyFilter);
    connect(cmdSave, &QPushButton::clicked, this, &frmMonitor::save);
    // It has to be clicked and not toggled: setChecked() does not emit clicked, so the code can
    // untick the box after a failure or a cancelled dialog without running journalClicked() again.
    connect(cheJournal, &QCheckBox::clicked, this, &frmMonitor::journalClicked);
    connect(cmdReset, &QPushButton::clicked, this, [this] {
        m_capture.counters().reset();
        refreshCounters();
    });

    // New lines keep the newest in view, unless the technician has scrolled away from it.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // The position is judged before the rows go in. Afterwards the maximum may have grown, and
        // a bar that stood at the end would seem to have been scrolled away.
        const QScrollBar* bar = lstTraffic->verticalScrollBar();
        m_follow = bar->value() == bar->maximum();
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_follow)
            lstTraffic->scrollToBottom();
    });
    // Published lines change the total even when the filter lets none of them into the list, so
    // the model's own signals would not be enough.
    connect(&m_capture, &Capture::published, this, &frmMonitor::refreshCounts);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &frmMonitor::refreshCounts);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &frmMonitor::refreshCounts);

    // The counters are refreshed once a second while they are in view, and at once when they
    // come into view; the timer runs only then.
    m_counterTimer.setInterval(1000);
    connect(&m_counterTimer, &QTimer::timeout, this, &frmMonitor::refreshCounters);
    connect(tabs, &QTabWidget::currentChanged, this, &frmMonitor::countersInView);
    refreshCounts();
}

frmMonitor::~frmMonitor()
{
    // The capture lets go of the journal first, so that no line can reach it once it is closed.
    m_capture.setJournal(nullptr);
    m_journal.close();
}

void frmMonitor::applyFilter()
{
    // The filter is built whole at each change, so there is no earlier state to keep in step with
    // the controls.
    Filter f;
    f.address = txtAddress->value();
    f.function = cboFunction->currentData().toInt();
    f.errorsOnly = cheErrors->isChecked();
    f.writesOnly = cheWrites->isChecked();
    m_model.setFilter(f);
}

void frmMonitor::refreshCounts()
{
    // The first figure is what the ring holds, including lines not yet published; the second is
    // the number of rows in the model.
    labCount->setText(QStringLiteral("共 %1 行，显示 %2 行").arg(m_capture.size()).arg(m_model.rowCount()));
}

void frmMonitor::refreshCounters()
{
    const std::vector<QStringList> rows = counterRows(m_capture.counters());
    // After a reset there may be fewer rows than before; the table then deletes the surplus rows
    // with their items.
    lstCounters->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c) {
            // Cells are made once and afterwards only given new text, so a selection or scroll
            // position survives the refresh each second.
            QTableWidgetItem* item = lstCounters->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                // Alignment is set only when a cell is made. Columns 0 and 8 stand to the left,
                // the others to the right so that their figures line up.
                item->setTextAlignment(c == 0 || c == 8 ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
                // The table owns the item from here on.
                lstCounters->setItem(r, c, item);
            }
            item->setText(rows[std::size_t(r)][c]);
        }
    }
}

QString frmMonitor::selectedText() const
{
    QModelIndexList rows = lstTraffic->selectionModel()->selectedRows();
    // The selection model gives rows in the order of selecting, which with Ctrl+click can be any;
    // sorting puts the copied lines back in the order of the list.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& i : rows)
        text += formatLine(m_model.lineAt(i.row()), m_capture.time(), Format::Text) + QLatin1Char('\n');
    return text;
}

void frmMonitor::copySelected()
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void frmMonitor::countersInView()
{
    // Index 1 is the counters tab, the second one added in the constructor; a tab put before it
    // would shift this number.
    const bool shown = isVisible() && tabs->currentIndex() == 1;
    // Tab changes and show and hide events all come here. A call that finds the timer running
    // changes nothing, so the refresh keeps its rhythm.
    if (shown && !m_counterTimer.isActive()) {
        refreshCounters();
        m_counterTimer.start();
    } else if (!shown) {
        m_counterTimer.stop();
    }
}

void frmMonitor::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Qt has already set isVisible() when this event arrives, so a window shown again on the
    // counters tab gets fresh figures at once.
    countersInView();
}

void frmMonitor::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    countersInView();
}

bool frmMonitor::eventFilter(QObject* watched, QEvent* e)
{
    // Ctrl+C copies whole lines, not the list's current cell.
    if (watched == lstTraffic && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        copySelected();
        // The key ends here even when nothing was selected; passed on, the list would put its
        // current cell on the clipboard.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void frmMonitor::report(const QString& text)
{
    // A journal can fail while a line is being captured, in the middle of an exchange, so the
    // message waits for the line. The text is captured by copy because the caller may have
    // returned by then.
    m_line.afterJob(this, [this, text] { m_messages.warn(kTitle, text); });
}

void frmMonitor::askFile(const QString& title, const QString& name, const QStringList& filters,
                         std::function<void(const QString&, const QString&)> chosen, std::function<void()> cancelled)
{
    // Returns once the dialog is up. Later either chosen runs with the path and the selected name
    // filter, or cancelled runs, so both must hold copies of whatever they need from the caller.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a documents folder that does not exist; the home folder then takes its
    // place.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    auto* dialog = new QFileDialog(this, title, QDir(dir).filePath(name));
    dialog->setObjectName(QStringLiteral("fileDialog"));
    // The dialog deletes itself after closing. The lambda below uses the pointer only while the
    // dialog's own signal is being delivered, when it still exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Replacing a file is asked here, once the line is free.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilters(filters);
    connect(dialog, &QFileDialog::fileSelected, this,
            [dialog, chosen](const QString& path) { chosen(path, dialog->selectedNameFilter()); });
    connect(dialog, &QFileDialog::rejected, this, cancelled);
    // Shown without a local event loop: the windows go on polling while it is up.
    dialog->open();
}

void frmMonitor::save()
{
    // The values are fixed at different moments: the time range when the button is pressed, the
    // filter when the file is chosen, and the lines when write runs. Lines captured while the
    // dialog is open can therefore still be saved.
    const double from = txtFrom->value();
    const double to = txtTo->value() > 0 ? txtTo->value() : std::numeric_limits<double>::infinity();
    const QStringList filters{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("CSV 文件 (*.csv)")};
    askFile(
        QStringLiteral("保存通讯记录"), QStringLiteral("通讯记录-%1.txt").arg(stamp()), filters,
        [this, from, to, filters](const QString& chosenPath, const QString& filter) {
            QString path = chosenPath;
            // The ending typed decides before the dialog's name filter does: a.csv under the text
            // filter is written as CSV, a.txt under the CSV filter as text. Any other name follows
            // the filter, so a.log under the CSV filter holds CSV.
            const bool csv = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
                             || (filter == filters[1] && !path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive));
            // Only a name without an ending gets one: a becomes a.csv or a.txt, while a.log stays.
            // This comes before the check for an existing file, which has to look at the final
            // name.
            if (QFileInfo(path).suffix().isEmpty())
                path += csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
            const Filter filterNow = m_model.filter();
            // Everything is captured by copy, since the call may come from afterJob(), after this
            // function has returned.
            auto write = [this, path, csv, from, to, filterNow] {
                QString why;
                if (!saveLines(path, csv ? Format::Csv : Format::Text, m_capture, from, to, filterNow, &why))
                    report(QStringLiteral("无法保存文件 %1：%2").arg(path, why));
            };
            // A new file needs no question, so it is written without waiting for the line.
            if (!QFileInfo::exists(path)) {
                write();
                return;
            }
            m_line.afterJob(this, [this, path, write] {
                // Any answer but OK leaves the old file untouched and saves nothing.
                if (m_messages.show(MessageBoxes::Icon::Warning, kTitle,
                                    QStringLiteral("文件 %1 已存在，要替换它吗？").arg(path),
                                    MessageBoxes::Buttons::OkCancel)
                    == MessageBoxes::Answer::Ok)
                    write();
            });
        },
        [] {});
}

void frmMonitor::journalClicked(bool on)
{
    if (!on) {
        // Detached before closing, as in the destructor, so that no captured line meets a closed
        // journal.
        m_capture.setJournal(nullptr);
        m_journal.close();
        labJournal->clear();
        return;
    }
    // The box is already ticked while the dialog is up, so a cancelled dialog and a file that
    // cannot be opened both have to untick it.
    askFile(
        QStringLiteral("日志文件"), QStringLiteral("通讯日志-%1.log").arg(stamp()),
        {QStringLiteral("日志文件 (*.log)"), QStringLiteral("所有文件 (*)")},
        [this](const QString& path, const QString&) {
            QString why;
            if (!m_journal.open(path, &why)) {
                cheJournal->setChecked(false);
                report(QStringLiteral("无法打开日志文件 %1：%2").arg(path, why));
                return;
            }
            // The journal begins with the next line captured; those already in the ring are not
            // written to it.
            m_capture.setJournal(&m_journal);
            labJournal->setText(QDir::toNativeSeparators(path));
        },
        [this] { cheJournal->setChecked(false); });
}

void frmMonitor::journalFailed(const QString& why)
{
    // Detached before anything else, as lines go on arriving while the warning waits and each
    // would be handed to the failed journal again.
    m_capture.setJournal(nullptr);
    cheJournal->setChecked(false);
    labJournal->clear();
    report(QStringLiteral("日志文件写入失败，已停止写日志：%1").arg(why));
}

} // namespace rx::monitor
