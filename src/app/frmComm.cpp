/*
 * Builds the main window, with its tool strip, menus and list of found modules, and keeps the
 * selection that testing and configuring act on. The selection lives in Bench::state: SelIndex is
 * the row number counted from 1, with 0 for none, beside the module's address and model. A rescan
 * calls clearRows(), which drops the row number but remembers that there was one, and then
 * addModuleRow() for each module found, which picks the same module up again. selectFirstRow()
 * fills in when nothing is selected. Code that moves SelIndex to or from 0 must call
 * updateRowActions(), which switches the buttons and menu entries that need a row.
 */
#include "app/frmComm.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/bench.h"
#include "app/frmabout.h"
#include "discovery/frmConfig.h"
#include "platform/icons.h"

namespace rx {

frmComm::frmComm(Bench& bench) : m_bench(bench)
{
    setObjectName(QStringLiteral("frmComm"));
    setWindowTitle(QStringLiteral("RX-M产品Modbus协议测试软件V3.0版---Tamrix公司"));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tool buttons carry their captions under their icons: the strip is as much taller
    // than its design as the captions need, and the window with it.
    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("Toolbar"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(twips(60), twips(60), 0, twips(60));
    row->setSpacing(twips(30));
    auto button = [&](const char* name, const QString& caption, ToolbarIcon icon) {
        auto* b = new QToolButton(strip);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(toolbarIcon(icon));
        b->setIconSize(QSize(twips(495) - 8, twips(495) - 8));
        // The hint is read after the caption, icon and style are set, since it is worked out from
        // them. The button is at least 495 twips each way and grows where its caption needs more.
        const QSize hint = b->sizeHint();
        b->setFixedSize(std::max(twips(495), hint.width()), std::max(twips(495), hint.height()));
        b->setAutoRaise(false);
        row->addWidget(b);
        return b;
    };
    Command1 = button("Command1", QStringLiteral("搜索"), ToolbarIcon::Search);
    Command2 = button("Command2", QStringLiteral("通讯设置"), ToolbarIcon::Settings);
    Command3 = button("Command3", QStringLiteral("配置"), ToolbarIcon::Configure);
    Command4 = button("Command4", QStringLiteral("测试"), ToolbarIcon::Test);
    row->addStretch();
    strip->setFixedHeight(Command1->height() + 2 * twips(60));
    // The design height of the strip is 615 twips: a 495 twip button with 60 above and 60 below.
    // What is left is the extra that the captions took, and load() adds it to the window's height
    // so that the list loses nothing.
    m_captionsHeight = strip->height() - twips(615);
    column->addWidget(strip);

    LV = new QTreeWidget(central);
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    // With stretching on, Qt would widen the last column past the width load() gives it.
    LV->header()->setStretchLastSection(false);
    // Key presses go to the list when it has the focus, so the window has to watch them through
    // eventFilter().
    LV->installEventFilter(this);
    column->addWidget(LV, 1);
    setCentralWidget(central);

    auto* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    mnuHistory = file->addAction(QStringLiteral("测试记录(&R)"));
    mnuResults = file->addAction(QStringLiteral("结果存储(&S)..."));
    mnuStandards = file->addAction(QStringLiteral("标准器(&T)"));
    mnuLaboratory = file->addAction(QStringLiteral("实验室(&L)..."));
    file->addSeparator();
    mnuExit = file->addAction(QStringLiteral("退出(&x)"));
    auto* config = menuBar()->addMenu(QStringLiteral("配置操作(&C)"));
    mnuSettings = config->addAction(QStringLiteral("串口通讯设置(&C)"));
    mnuAddress = config->addAction(QStringLiteral("地址设置(&A)"));
    mnuSearch = config->addAction(QStringLiteral("搜索(&S)"));
    mnuTerminal = config->addAction(QStringLiteral("终端(&T)"));
    mnuCalibrate = config->addAction(QStringLiteral("校准(&a)"));
    mnuMonitor = config->addAction(QStringLiteral("监测(&M)"));
    mnuTest = config->addAction(QStringLiteral("测试(&D)"));
    config->addSeparator();
    mnuTraffic = config->addAction(QStringLiteral("通讯监视(&W)"));
    auto* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    mnuTitle = help->addAction(QStringLiteral("标题(&C)"));
    mnuContents = help->addAction(QStringLiteral("内容(C)"));
    mnuAbout = help->addAction(QStringLiteral("联系我们(&A)"));
    mnuContents->setShortcut(QKeySequence::HelpContents);
    // These four have no handler connected. The traffic monitor opens from mnuTraffic, not from
    // mnuMonitor.
    for (QAction* off : {mnuTerminal, mnuCalibrate, mnuMonitor, mnuTitle})
        off->setEnabled(false);

    connect(mnuExit, &QAction::triggered, &m_bench, &Bench::exit);
    connect(mnuHistory, &QAction::triggered, &m_bench, &Bench::showHistory);
    connect(mnuResults, &QAction::triggered, &m_bench, &Bench::showResultsSettings);
    connect(mnuStandards, &QAction::triggered, &m_bench, &Bench::showStandards);
    connect(mnuLaboratory, &QAction::triggered, &m_bench, &Bench::showLaboratory);
    connect(Command1, &QToolButton::clicked, &m_bench, &Bench::showSearch);
    connect(mnuSearch, &QAction::triggered, &m_bench, &Bench::showSearch);
    connect(Command2, &QToolButton::clicked, &m_bench, &Bench::showSettings);
    connect(mnuSettings, &QAction::triggered, &m_bench, &Bench::showSettings);
    connect(Command3, &QToolButton::clicked, this, &frmComm::configure);
    connect(mnuAddress, &QAction::triggered, this, &frmComm::configure);
    connect(Command4, &QToolButton::clicked, this, &frmComm::test);
    connect(mnuTest, &QAction::triggered, this, &frmComm::test);
    connect(mnuTraffic, &QAction::triggered, &m_bench, &Bench::showMonitor);
    connect(mnuAbout, &QAction::triggered, this, &frmComm::about);
    connect(mnuContents, &QAction::triggered, &m_bench, &Bench::showManual);
    // itemClicked comes from the mouse only. Setting the current item in code does not send it, so
    // the methods that do so bring the state up to date themselves.
    connect(LV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { select(item); });

    // The dialogs and windows reach this window only through the bench's requests.
    connect(&m_bench, &Bench::mainEnableRequested, this, &QWidget::setEnabled);
    connect(&m_bench, &Bench::rowsClearRequested, this, &frmComm::clearRows);
    connect(&m_bench, &Bench::moduleFound, this, &frmComm::addModuleRow);
    connect(&m_bench, &Bench::moduleReaddressed, this, &frmComm::xxx);
    connect(&m_bench, &Bench::scanEnded, this, &frmComm::selectFirstRow);

    // load() needs the finished menu bar, the list and m_captionsHeight, so it comes after all of
    // them. Bench::main() is still null while this constructor runs.
    load();
    updateRowActions();
}

void frmComm::load()
{
    resize(twips(8535), twips(5625) + menuBar()->sizeHint().height() + m_captionsHeight);
    centre(this, m_bench.screen());
    if (centralWidget()->layout())
        centralWidget()->layout()->activate();
    const QStringList captions{"Address", "Model", "HighLimit", "LowLimit", "Format", "Alarm", "Remark"};
    // The captions must be set before neededColumnWidths(), which measures them in the header, and
    // there must be kListColumns of them.
    LV->setHeaderLabels(captions);
    const int listWidth = width(); // the list spans the client area
    const ColumnWidths w = columnWidths(listWidth, neededColumnWidths());
    for (int c = 0; c < kListColumns; ++c)
        LV->setColumnWidth(c, w[c]);
}

// The widths are worked out before there are any rows, so they come from the texts that rows may
// get. Columns 2, 3 and 5 have no texts in addModuleRow() and need room for their captions alone.
ColumnWidths frmComm::neededColumnWidths() const
{
    // What the rows can hold: any address, the known model codes and the fixed sub-items.
    QStringList texts[kListColumns];
    for (int a = 0; a <= 255; ++a)
        texts[0] << rowText(a);
    for (const TestWindowKind& kind : testWindowKinds())
        texts[1] << kind.models;
    // This text and the next are the ones addModuleRow() writes; a change there must be made here
    // too, or the column may be too narrow.
    texts[4] << QStringLiteral("Analog Input");
    texts[6] << QStringLiteral("% of Full");

    const QFontMetricsF fm(LV->font());
    // An item's text sits between two margins of the style's focus frame.
    const int margins = 2 * (LV->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LV) + 1);
    ColumnWidths needed{};
    for (int c = 0; c < kListColumns; ++c) {
        // The caption's own width is the least a column needs. Text widths are rounded up, so that
        // a fraction of a pixel does not cut off the last character.
        needed[c] = LV->header()->sectionSizeHint(c);
        for (const QString& t : texts[c])
            needed[c] = std::max(needed[c], int(std::ceil(fm.horizontalAdvance(t))) + margins);
    }
    return needed;
}

void frmComm::addModuleRow(int address, const QString& model)
{
    // Rows stand in address order; the fast scan's second pass finds some after higher ones.
    int at = LV->topLevelItemCount();
    while (at > 0 && leadingNumber(LV->topLevelItem(at - 1)->text(0)) > address)
        --at;
    auto* item = new QTreeWidgetItem;
    LV->insertTopLevelItem(at, item);
    item->setText(0, rowText(address));
    item->setText(1, model);
    item->setText(4, QStringLiteral("Analog Input"));
    item->setText(6, QStringLiteral("% of Full"));

    ModuleState& s = m_bench.state;
    // SelIndex counts from 1 and 'at' from 0, so this holds when the new row went in at or above
    // the selected one. With SelIndex 2, a row inserted at 1 makes it 3, while one inserted at 2
    // leaves it alone. SelIndex 0 does not pass the test.
    if (s.SelIndex > at) {
        ++s.SelIndex; // the selected row moved down by one
    } else if (m_selectionToFind && address == s.ModuleAddr && model == s.SelModel) {
        // Cleared at the first match, so a second row with the same address and model cannot take
        // the selection over. The address and model in the state already fit this row, so only the
        // row number is set.
        m_selectionToFind = false;
        s.SelIndex = std::int16_t(at + 1);
        LV->setCurrentItem(item);
    }
    updateRowActions();
}

void frmComm::clearRows()
{
    LV->clear();
    // A row number means nothing in the new list: until the scan finds the selected module
    // (its address and model) again, nothing is selected, and if it does not, Test and
    // Configure act on no module at all rather than on whatever row now has that number.
    ModuleState& s = m_bench.state;
    // Read before SelIndex is zeroed. ModuleAddr and SelModel are left as they are, because
    // addModuleRow() compares the new rows with them.
    m_selectionToFind = s.SelIndex != 0;
    s.SelIndex = 0;
    updateRowActions();
}

void frmComm::selectFirstRow()
{
    // A selection found again during the scan is kept; an empty list leaves nothing selected.
    if (m_bench.state.SelIndex != 0 || LV->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* first = LV->topLevelItem(0);
    LV->setCurrentItem(first);
    // setCurrentItem() only moves the highlight; this call records the row in the state.
    select(first);
}

void frmComm::updateRowActions()
{
    const bool row = m_bench.state.SelIndex != 0;
    const QString none = QStringLiteral("（请先在列表中选择一个模块）");
    Command3->setEnabled(row);
    Command4->setEnabled(row);
    Command3->setToolTip(QStringLiteral("配置") + (row ? QString() : none));
    Command4->setToolTip(QStringLiteral("测试") + (row ? QString() : none));
    for (QAction* a : {mnuAddress, mnuTest})
        a->setEnabled(row);
}

void frmComm::select(QTreeWidgetItem* item)
{
    // The list has no current item when it is empty, and a key press there still leads here.
    if (!item)
        return;
    ModuleState& s = m_bench.state;
    // A row chosen now ends the search for the one selected before the rescan.
    m_selectionToFind = false;
    s.SelIndex = std::int16_t(LV->indexOfTopLevelItem(item) + 1);
    // The address is read back from the cell, so the text that rowText() writes has to begin with
    // the number.
    s.ModuleAddr = std::int16_t(leadingNumber(item->text(0)));
    s.SelModel = item->text(1);
    updateRowActions();
}

// Gives the row counted from 0, or -1 if no row has the address. The selected row is tried first,
// so that it wins when two rows show the same address. SelIndex is checked against the list's
// length before it is used.
int frmComm::rowOf(int address) const
{
    const int selected = m_bench.state.SelIndex - 1;
    if (selected >= 0 && selected < LV->topLevelItemCount()
        && leadingNumber(LV->topLevelItem(selected)->text(0)) == address)
        return selected;
    for (int r = 0; r < LV->topLevelItemCount(); ++r)
        if (leadingNumber(LV->topLevelItem(r)->text(0)) == address)
            return r;
    return -1;
}

void frmComm::xxx(int from, int to)
{
    // The module's row, not row SelIndex: a rescan may have given that number to another.
    const int row = rowOf(from);
    if (row < 0)
        return;
    // The row keeps its place: in a list of 3, 5, 7, moving 5 to 9 gives 3, 9, 7. The order is not
    // needed again until a scan, which empties the list first.
    LV->topLevelItem(row)->setText(0, rowText(to));
    // Bench::readdressed() has already set ModuleAddr to the new address, so equality means the
    // selected module is the one that moved. In the example, SelIndex becomes 2.
    if (m_bench.state.SelIndex != 0 && m_bench.state.ModuleAddr == to)
        m_bench.state.SelIndex = std::int16_t(row + 1);
}

void frmComm::test()
{
    // While a dialog holds the window disabled, a call from elsewhere starts no test.
    if (!isEnabled())
        return;
    if (m_bench.state.SelIndex == 0) {
        // Enter with no row selected: the buttons are off, and this says why.
        m_bench.messages().inform(QStringLiteral("提示"), QStringLiteral("请先在列表中选择一个模块，再按“测试”。"));
        return;
    }
    // Emptying the buffer is a job of its own, so it cannot discard another window's reply.
    m_bench.line().post(
        this, nullptr, [this] { m_bench.port().discardInput(); }, QStringLiteral("测试"));
    // A false result means that no test window is known for the model.
    if (!m_bench.registry().open(m_bench, m_bench.state.SelModel, m_bench.state.ModuleAddr))
        m_bench.messages().inform(QStringLiteral("提示"),
                                  QStringLiteral("非常抱歉,测试软件中无此产品型号的测试功能,请与我们联系！谢谢！"));
}

void frmComm::configure()
{
    if (m_bench.state.SelIndex == 0)
        return;
    setEnabled(false);
    QList<int> listed;
    // The dialog gets the address of each row in the list, the selected module's own among them.
    for (int r = 0; r < LV->topLevelItemCount(); ++r)
        listed << leadingNumber(LV->topLevelItem(r)->text(0));
    auto* config = new frmConfig(m_bench, m_bench.state.ModuleAddr, m_bench.state.SelModel, listed);
    connect(config, &BenchDialog::closed, this, [this] { setEnabled(true); });
    // A new address comes back by way of the bench, which updates the state and then has xxx()
    // change the row.
    connect(config, &frmConfig::moduleReaddressed, &m_bench, &Bench::readdressed);
    config->show();
}

void frmComm::about()
{
    if (!m_about || !m_about->isVisible())
        m_about = new frmabout(m_bench);
    showInFront(m_about);
}

void frmComm::closeEvent(QCloseEvent* e)
{
    // The close box ends the program as Exit does.
    e->ignore();
    m_bench.exit();
}

void frmComm::keyPressEvent(QKeyEvent* e)
{
    // Command4 is the window's default button: Enter runs Test.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Called even with no row selected: the disabled button cannot be clicked then, so this is
        // the way to the message in test().
        test();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

bool frmComm::eventFilter(QObject* watched, QEvent* e)
{
    // Moving through the list with the keyboard selects the row as a click does.
    if (watched == LV && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The filter sees the key before the list does, so the current item is still the old
            // one. Queued, the call runs after the list has moved: Down on the second row selects
            // the third, where a direct call would select the second again.
            QMetaObject::invokeMethod(
                this, [this] { select(LV->currentItem()); }, Qt::QueuedConnection);
            break;
        default: break;
        }
    }
    // The key is passed on rather than swallowed, or the list would not move at all.
    return QMainWindow::eventFilter(watched, e);
}

} // namespace rx
