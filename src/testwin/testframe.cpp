#include "testwin/testframe.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/bench.h"
#include "link/line.h"
#include "platform/screen.h"
#include "testwin/checks.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

constexpr int kCanvasMinWidth = 8700;
constexpr int kMargin = 120;
constexpr int kHiddenOuterHeight = 3700;
constexpr int kShownOuterHeight = 7965;
const QString kHide = QStringLiteral("隐藏调试窗口");
const QString kShow = QStringLiteral("打开调试窗口");
// Who started the energy clear and the text line after it, as the traffic monitor shows it.
const QString kEnergyClearPurpose = QStringLiteral("电能清零");

QString addressText(int address) { return QStringLiteral("地址：") + rowText(address); }

template <class W>
W* place(W* w, int left, int top, int width, int height, const char* name = nullptr)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    if (name)
        w->setObjectName(QLatin1String(name));
    return w;
}

QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height = 300)
{
    return place(new QLabel(text, parent), left, top, width, height);
}

void enable(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

void select(QComboBox* combo, int index)
{
    if (combo)
        combo->setCurrentIndex(index);
}

int selected(const QComboBox* combo, int none)
{
    return combo ? combo->currentIndex() : none;
}

} // namespace

std::vector<CalibrationButton> powerCalibrationButtons()
{
    return {{Command::CurrentZero, "电流零点调试"},   {Command::VoltageZero, "电压零点调试"},
            {Command::StandardValues, "电压电流置标准值"}, {Command::InitialPhase, "置初始相位值"},
            {Command::RatedValue, "额定值校正"},       {Command::PhaseCalibration, "相位调试"}};
}

TestFrame::TestFrame(Bench& bench, FrameDescription description, std::uint8_t address)
    : m_bench(bench), m_desc(std::move(description)), m_address(address)
{
    setObjectName(QLatin1String(formName(m_desc.id)));
    setWindowTitle(QString::fromUtf8(m_desc.caption));
    if (m_desc.resizable)
        setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                       | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
}

TestFrame::~TestFrame() { m_bench.line().cancel(this); }

void TestFrame::setRed(QLineEdit* box, bool red)
{
    if (isRed(box) == red)
        return; // a palette change repolishes the box: only when the colour changes
    QPalette p = box->palette();
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    box->setPalette(p);
}

void TestFrame::setBoxText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

bool TestFrame::isRed(const QLineEdit* box)
{
    return box->palette().color(QPalette::Text) == QColor(Qt::red);
}

void TestFrame::bindTo(std::uint8_t address)
{
    // The module cleared has moved with the window: its text line follows it.
    if (EnergyClearPending && EnergyClearAddress == m_address)
        EnergyClearAddress = address;
    m_address = address;
    if (LabAddress)
        LabAddress->setText(addressText(address));
}

void TestFrame::buildExtras(QWidget*) {}
void TestFrame::loadExtras() {}
void TestFrame::readExtras(TickInput&) const {}
void TestFrame::showExtras(const TickView&) {}

void TestFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous() && !Canvas)
        load();
}

// Readouts: Text3 boxes with their labels, row by row.
int TestFrame::buildReadouts(QWidget* c)
{
    const ReadoutSection& s = m_desc.readouts;
    const int cellWidth = s.labelWidth + s.boxWidth + kMargin;
    int bottom = 0;
    for (std::size_t n = 0; n < s.cells.size(); ++n) {
        const Readout& r = s.cells[n];
        Q_ASSERT(r.index >= 0 && r.index < kMaxBoxes);
        const int labelWidth = r.labelWidth > 0 ? r.labelWidth : s.labelWidth;
        const int boxWidth = r.boxWidth > 0 ? r.boxWidth : s.boxWidth;
        const int left = r.left >= 0 ? r.left : kMargin + int(n % std::size_t(s.columns)) * cellWidth;
        const int top = r.top >= 0 ? r.top : 150 + int(n / std::size_t(s.columns)) * s.rowPitch;
        QLabel* l = label(c, QString::fromUtf8(r.label), left, top + 30, labelWidth);
        if (r.labelName)
            l->setObjectName(QLatin1String(r.labelName));
        if (r.labelColour.isValid())
            l->setStyleSheet(QStringLiteral("color: %1;").arg(r.labelColour.name()));
        Text3[r.index] = place(new QLineEdit(c), left + labelWidth, top, boxWidth, 315);
        Text3[r.index]->setObjectName(QStringLiteral("Text3(%1)").arg(r.index));
        bottom = std::max(bottom, top + s.rowPitch);
    }
    return bottom;
}

// The range boxes, the energy clear and the hide/show button, one under the other.
int TestFrame::buildRangeColumn(QWidget* c, int left)
{
    int top = 150;
    for (const RangeBox& r : m_desc.ranges) {
        QLabel* caption = label(c, QString::fromUtf8(r.label), left, top + 30, 900);
        if (r.labelName)
            caption->setObjectName(QLatin1String(r.labelName));
        auto* box = place(new QLineEdit(QStringLiteral("1"), c), left + 900, top, 600, 315,
                          r.box == 1 ? "Text1" : "Text2");
        (r.box == 1 ? Text1 : Text2) = box;
        QLabel* unit = label(c, QString::fromUtf8(r.unit), left + 1540, top + 30, 300);
        if (r.unitName)
            unit->setObjectName(QLatin1String(r.unitName));
        top += 420;
    }
    if (m_desc.energyClear) {
        Command4 = place(new QPushButton(QStringLiteral("电量清零"), c), left, top, 1500, 375, "Command4");
        connect(Command4, &QPushButton::clicked, this, &TestFrame::energyClear);
        top += 420;
    }
    if (m_desc.hideShow) {
        Command5 = place(new QPushButton(kHide, c), left, top, 1500, 375, m_desc.hideShowName);
        connect(Command5, &QPushButton::clicked, this, &TestFrame::hideShow);
        top += 420;
    }
    return top;
}

// The unit line, flowed into the width left of the automatic-check box. Returns its bottom.
int TestFrame::buildUnitLine(QWidget* c, int top)
{
    int x = twips(kMargin), y = twips(top), bottom = y;
    for (const QString& u : m_desc.readouts.unitLine) {
        auto* l = new QLabel(u, c);
        const QSize hint = l->sizeHint();
        if (x > twips(kMargin) && x + hint.width() > twips(4440)) {
            x = twips(kMargin);
            y += twips(230);
        }
        l->setGeometry(x, y, hint.width(), hint.height());
        x += hint.width() + twips(150);
        bottom = std::max(bottom, y + hint.height());
    }
    return bottom * kTwipsPerPixel;
}

// The automatic check: Text5, CheAutodata with its note, the three test-point frames.
void TestFrame::buildCheck(QWidget* c, int top)
{
    const CheckSection& s = m_desc.check;
    Text5 = place(new QPlainTextEdit(QStringLiteral("超标提示窗口\n"), c), kMargin, top + 550, 4300, 700, "Text5");
    Text5->setTabChangesFocus(true); // Tab moves on, as from every other control
    CheAutodata = place(new QCheckBox(QStringLiteral("执行自动检验数据"), c), 4560, top + 30, 2400, 300, "CheAutodata");
    label(c, QStringLiteral(" 线性测试为自动跟踪"), 4560, top + 320, 2400)->setObjectName(QStringLiteral("Label7"));
    CheAutodata->setVisible(s.cheAutodataVisible);
    connect(CheAutodata, &QCheckBox::clicked, this, &TestFrame::autoCheckSwitch);
    auto pointFrame = [&](const char* name, const QString& title, int left, int width, QComboBox** combo,
                          const QStringList& entries, const char* comboName, const QString& unit) {
        auto* f = place(new QGroupBox(title, c), left, top + 600, width, 650, name);
        *combo = place(new QComboBox(f), 90, 260, width - 380, 300, comboName);
        (*combo)->addItems(entries);
        if (!unit.isEmpty())
            label(f, unit, width - 280, 290, 200);
        return f;
    };
    const QStringList& volt = s.voltEntries.isEmpty() ? comVoltEntries() : s.voltEntries;
    if (s.volt || !s.onlyItsFrames)
        Fravolt = pointFrame("Fravolt", QStringLiteral("电压线性点"), 4560, 1250, &ComVolt, volt, "ComVolt", "%");
    if (s.current || !s.onlyItsFrames)
        Fraline = pointFrame("Fraline", QStringLiteral("电流线性点"), 5860, 1250, &ComCurren, comCurrenEntries(),
                             "ComCurren", "%");
    if (s.phase || !s.onlyItsFrames)
        Fraphase = pointFrame("Fraphase", QStringLiteral("相位角测试点"), 7160, 1400, &Comphase, comphaseEntries(),
                              "Comphase", "");
}

void TestFrame::buildMode(QWidget* c, int top)
{
    ModeFrame = place(new QGroupBox(QStringLiteral("读数据与调试"), c), kMargin, top, 2500, 1000, "ModeFrame");
    Option2 = place(new QRadioButton(QStringLiteral("开始读数,停止调试"), ModeFrame), 120, 280, 2300, 300, "Option2");
    Option1 = place(new QRadioButton(QStringLiteral("停止读数,开始调试"), ModeFrame), 120, 620, 2300, 300, "Option1");
    connect(Option2, &QRadioButton::clicked, this, &TestFrame::readingModeEntry);
    connect(Option1, &QRadioButton::clicked, this, &TestFrame::debugModeEntry);
}

// The elapsed-time clock and the polling period.
void TestFrame::buildClock(QWidget* c, int left, int top)
{
    auto* clock = place(new QGroupBox(QStringLiteral("定时器"), c), left, top, 1900, 2350, "FraTimer");
    label(clock, QStringLiteral("累积时间:"), 100, 280, 800);
    Label20 = place(new QLabel(clock), 900, 280, 950, 300, "Label20");
    Command1 = place(new QPushButton(QStringLiteral("重新计时"), clock), 100, 650, 1700, 375, "Command1");
    Command3 = place(new QPushButton(QStringLiteral("停止计时"), clock), 100, 1080, 1700, 375, "Command3");
    Check1 = place(new QCheckBox(QStringLiteral("发送周期"), clock), 100, 1520, 1700, 300, "Check1");
    Text6 = place(new QLineEdit(QStringLiteral("200"), clock), 100, 1880, 900, 315, "Text6");
    label(clock, QStringLiteral("毫秒"), 1080, 1910, 700);
    if (!m_desc.clockInert) {
        connect(Command1, &QPushButton::clicked, this, &TestFrame::restartClock);
        connect(Command3, &QPushButton::clicked, this, &TestFrame::stopClock);
        connect(Check1, &QCheckBox::clicked, this, &TestFrame::pollingPeriod);
    }
}

// The debug band: calibration buttons, the reply display and counter, the command box and
// the command set.
void TestFrame::buildDebugBand(QWidget* c, int top)
{
    const DebugBand& d = m_desc.debug;
    auto* frame = place(new QGroupBox(QStringLiteral("调试框"), c), kMargin, top + 1100, 2500,
                        270 + int(d.buttons.size() + 1) * 360 + 60, "FraDebug");
    int row = 0;
    auto calButton = [&](const char* name, const char* caption) {
        return place(new QPushButton(QString::fromUtf8(caption), frame), 100, 270 + row++ * 360, 2300, 330, name);
    };
    for (const CalibrationButton& b : d.buttons) {
        QPushButton* button = calButton(buttonName(b.command), b.caption);
        m_buttons[b.command] = button;
        connect(button, &QPushButton::clicked, this, [this, command = b.command] { this->command(command); });
    }
    comi = button(Command::CurrentZero);
    Comv = button(Command::VoltageZero);
    comzbzj = button(Command::StandardValues);
    Command7 = button(Command::InitialPhase);
    Comfzjz = button(Command::RatedValue);
    ComPhaseAngle = button(Command::PhaseCalibration);
    if (ComPhaseAngle)
        ComPhaseAngle->setToolTip(QStringLiteral("三隔离产品使用"));
    Comajfw = calButton("Comajfw", "产品复位"); // enabled and disabled with the others, no action

    const int x = d.columnLeft;
    label(c, QStringLiteral("调试返回值："), x, top, 1500);
    Text4 = place(new QPlainTextEdit(c), x, top + 280, 3300, 1000, "Text4");
    Text4->setTabChangesFocus(true);
    label(c, QStringLiteral("返回字节数:"), x, top + 1350, 1100);
    Labfhzj = place(new QLabel(QStringLiteral("0"), c), x + 1100, top + 1350, 800, 300, "Labfhzj");
    Command2 = place(new QPushButton(QStringLiteral("清空显示"), c), x, top + 1700, 1500, 375, "Command2");
    connect(Command2, &QPushButton::clicked, this, [this] { Text4->clear(); });
    if (d.hasCommand6) {
        Command6 = place(new QPushButton(QStringLiteral("清除计数"), c), x + 1600, top + 1700, 1500, 375, "Command6");
        connect(Command6, &QPushButton::clicked, this, [this] { Labfhzj->setText(QStringLiteral("0")); });
    }
    label(c, QString::fromUtf8(d.commandBoxLabel), x, top + 2230, 1600);
    checkoutsendtxt = place(new QLineEdit(d.commandBoxDefault, c), x + 1600, top + 2200, 1400, 315, "checkoutsendtxt");

    // The command set: a frame drawn around the code buttons. Only those marked as inside it
    // are its children; the others are enabled and disabled by nothing but the mode.
    FraOrder = place(new QGroupBox(QStringLiteral("调试命令集"), c), x, top + 2600, 3400, 1300, "FraOrder");
    int slot = 0;
    auto slotGeometry = [&](QWidget* w, int width, bool inside) {
        const int left = 100 + (slot % 4) * 800, rowTop = 280 + (slot / 4) * 450;
        if (inside)
            place(w, left, rowTop, width, 375);
        else
            place(w, x + left, top + 2600 + rowTop, width, 375);
        w->raise();
        ++slot;
    };
    for (const CodeButton& description : d.codeButtons) {
        auto* b = new QPushButton(QString::fromUtf8(description.caption),
                                  description.insideFraOrder ? static_cast<QWidget*>(FraOrder) : c);
        b->setObjectName(QLatin1String(description.name));
        b->setToolTip(QString::fromUtf8(description.tooltip));
        slotGeometry(b, 750, description.insideFraOrder);
        connect(b, &QPushButton::clicked, this, [this, description] { codeButton(description); });
        codeButtons.push_back(b);
    }
    Com40 = new QPushButton(QString::fromUtf8(d.com40Caption), c);
    Com40->setObjectName(QStringLiteral("Com40"));
    Com40->setToolTip(QStringLiteral("单相调试标准数"));
    slotGeometry(Com40, 1000, false);
    connect(Com40, &QPushButton::clicked, this, &TestFrame::com40);
}

// The address polled, at its own size where the window has room for it.
void TestFrame::buildAddressLabel(QWidget* c, QPoint at)
{
    LabAddress = new QLabel(addressText(m_address), c);
    LabAddress->setObjectName(QStringLiteral("LabAddress"));
    LabAddress->move(twips(at.x()), twips(at.y()));
    LabAddress->resize(LabAddress->sizeHint());
    LabAddress->raise();
}

QPushButton* TestFrame::button(Command c) const
{
    const auto it = m_buttons.find(c);
    return it == m_buttons.end() ? nullptr : it->second;
}

void TestFrame::build()
{
    Canvas = new QWidget(this);
    Canvas->setObjectName(QStringLiteral("Canvas"));
    QWidget* c = Canvas;

    const ReadoutSection& r = m_desc.readouts;
    const int readoutsBottom = buildReadouts(c);
    const int rangeLeft = m_desc.rangeLeft >= 0
                              ? m_desc.rangeLeft
                              : kMargin + r.columns * (r.labelWidth + r.boxWidth + kMargin);
    const int rangeBottom = buildRangeColumn(c, rangeLeft);
    const int unitTop = std::max({readoutsBottom, rangeBottom - 420 + 375, 1300}) + 200;
    const int unitBottom = buildUnitLine(c, unitTop);
    const int checkTop = m_desc.check.belowUnitLine ? unitBottom + 100 : unitTop;
    if (m_desc.check.present)
        buildCheck(c, checkTop);
    const int bandTop = checkTop + 1400;
    if (m_desc.mode.present)
        buildMode(c, bandTop);
    buildClock(c, m_desc.clockAt.x() >= 0 ? m_desc.clockAt.x() : 2700,
               m_desc.clockAt.y() >= 0 ? m_desc.clockAt.y() : bandTop);
    if (m_desc.debug.present)
        buildDebugBand(c, bandTop);
    buildExtras(c);
    // Under the range column's last button unless the window has a place of its own for it.
    buildAddressLabel(c, m_desc.addressAt.x() >= 0 ? m_desc.addressAt : QPoint(rangeLeft, rangeBottom - 30));

    const QRect used = c->childrenRect();
    c->resize(std::max(twips(kCanvasMinWidth), used.right() + twips(kMargin)), used.bottom() + twips(kMargin));

    Timer1 = new LineTimer(m_bench.line(), this, [this] { tick(); }, Canvas);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(m_desc.timer1Ms);
    Timer2 = new QTimer(Canvas);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &TestFrame::clockTick);
    Canvas->show();
}

void TestFrame::load()
{
    build();
    resize(twips(m_desc.clientWidth), twips(m_desc.clientHeight));
    if (!m_desc.resizable)
        setFixedWidth(width());
    if (m_desc.outerHeightAtLoad)
        setOuterHeight(m_desc.outerHeightAtLoad);
    else if (!m_desc.resizable)
        setFixedHeight(height());
    if (m_desc.centred)
        centre(this, m_bench.screen());

    // Design-disabled controls: disabled here and enabled by nothing.
    const ModeSection& mode = m_desc.mode;
    enable(Option1, !mode.option1Disabled);
    enable(Option2, !mode.option2Disabled);
    enable(ModeFrame, !mode.frameDisabled);
    enable(Command5, !m_desc.hideShowDisabled);

    if (Option2)
        Option2->setChecked(true);
    readingModeEntry();
    for (QPushButton* b : {comi, Comv, Comajfw, Comfzjz, comzbzj})
        enable(b, false);
    Timer2->start();
    Label20->setText(QStringLiteral("0:00:00"));
    for (QGroupBox* f : {Fraline, Fravolt, Fraphase})
        enable(f, false);
    enable(Command7, false);
    enable(ComPhaseAngle, false);
    select(ComCurren, kCurrentZeroIndex);
    select(Comphase, kPhaseZeroIndex);
    select(ComVolt, kVoltZeroIndex);
    loadExtras();
}

void TestFrame::readingModeEntry()
{
    Timer1->setEnabled(true);
    if (!Timer2->isActive())
        Timer2->start();
    for (QPushButton* b : {Comv, comi, Comajfw, Comfzjz, comzbzj, Command7, ComPhaseAngle})
        enable(b, false);
    enable(CheAutodata, !m_desc.check.cheAutodataDisabled);
    if (m_desc.mode.fraOrderFollowsDebug)
        enable(FraOrder, false);
}

void TestFrame::debugModeEntry()
{
    if (CheAutodata && CheAutodata->isChecked()) {
        Option1->setChecked(false);
        Option2->setChecked(true);
        readingModeEntry();
        m_bench.messages().inform(QStringLiteral("提示！"), QStringLiteral("请先停止'自动检验数据'再进行调试！"));
        return;
    }
    Timer1->setEnabled(false);
    Timer2->stop();
    for (QPushButton* b : {Comv, comi, Comajfw, comzbzj, Command7})
        enable(b, true);
    enable(CheAutodata, false);
    enable(FraOrder, m_desc.mode.fraOrderFollowsDebug);
}

void TestFrame::clockTick()
{
    if (++ElapsedSeconds == 60) {
        ElapsedSeconds = 0;
        if (++ElapsedMinutes == 60) {
            ElapsedMinutes = 0;
            ++ElapsedHours;
        }
    }
    auto part = [](int n) { return QLatin1Char(' ') + QString::number(n); };
    Label20->setText(part(ElapsedHours) + QLatin1Char(':') + part(ElapsedMinutes) + QLatin1Char(':')
                     + part(ElapsedSeconds));
}

void TestFrame::restartClock()
{
    ElapsedHours = ElapsedMinutes = ElapsedSeconds = 0;
    Timer2->start();
    Command1->setEnabled(false);
    Command3->setEnabled(true);
}

void TestFrame::stopClock()
{
    Timer2->stop();
    Command3->setEnabled(false);
    Command1->setEnabled(true);
}

void TestFrame::pollingPeriod()
{
    if (!Check1->isChecked()) {
        Text6->setText(QStringLiteral("100"));
        Timer1->setInterval(100);
        return;
    }
    const double ms = roundHalfEven(numericValue(Text6->text()));
    // The timer takes 0 to 65535 ms; anything else leaves the period as it was.
    if (ms < 0 || ms > 65535) {
        Check1->setChecked(false);
        m_bench.messages().inform(QStringLiteral("输入提示！"), QStringLiteral("发送周期应在0到65535毫秒之间！"));
        return;
    }
    Timer1->setInterval(int(ms));
}

void TestFrame::setOuterHeight(int twipsHeight)
{
    const int decoration = isVisible() ? frameGeometry().height() - height() : 0;
    const int h = std::max(1, twips(twipsHeight) - decoration);
    if (m_desc.resizable)
        resize(width(), h);
    else
        setFixedHeight(h);
}

void TestFrame::hideShow()
{
    if (Command5->text() == kHide) {
        setOuterHeight(kHiddenOuterHeight);
        Command5->setText(kShow);
    } else {
        setOuterHeight(kShownOuterHeight);
        Command5->setText(kHide);
    }
}

void TestFrame::codeButton(const CodeButton& b)
{
    if (m_desc.debug.codesNeedDebugMode && !(Option1 && Option1->isChecked()))
        return;
    if (b.code)
        checkoutsendtxt->setText(QString::fromUtf8(b.code));
    if (b.comfzjz != Switch::Keep)
        enable(Comfzjz, b.comfzjz == Switch::Enable);
    if (b.phaseAngle != Switch::Keep)
        enable(ComPhaseAngle, b.phaseAngle == Switch::Enable);
}

void TestFrame::com40()
{
    if (checkoutsendtxt->text().size() == 2) {
        checkoutsendtxt->setText(checkoutsendtxt->text() + QStringLiteral("400000"));
        return;
    }
    m_bench.messages().inform(QStringLiteral("输入提示！"), QStringLiteral("文本框中字符有错或已经输入“400000”！"));
}

void TestFrame::autoCheckSwitch()
{
    const bool on = CheAutodata->isChecked();
    const CheckSection& s = m_desc.check;
    if (s.current) Fraline->setEnabled(on);
    if (s.volt) Fravolt->setEnabled(on);
    if (s.phase) Fraphase->setEnabled(on);
}

// The tick empties its boxes before the exchange and fills them when the reply is in. Their
// painting is held over the wait, so a box is painted once a tick, and not at all when it
// ends showing what it showed before.
void TestFrame::clearReadings()
{
    m_held = true;
    for (const Readout& r : m_desc.readouts.cells) {
        QLineEdit* box = Text3[r.index];
        m_beforeTick[std::size_t(r.index)] = {box->text(), isRed(box)};
        box->setUpdatesEnabled(false);
        setBoxText(box, QString());
    }
    if (Text5 && !Text5->toPlainText().isEmpty())
        Text5->setPlainText(QString());
}

QStringList TestFrame::shownReadings() const
{
    QStringList shown;
    for (int i = 0; i < kMaxBoxes; ++i) {
        const QLineEdit* box = Text3[i];
        shown << (!box ? QString() : m_held ? m_beforeTick[std::size_t(i)].first : box->text());
    }
    return shown;
}

void TestFrame::tick()
{
    const std::uint8_t addr = address();
    // The text line after an energy clear is for the module cleared, and for no other.
    if (EnergyClearPending && EnergyClearAddress != addr)
        EnergyClearPending = false;
    clearReadings();
    const int registers = m_desc.registers;
    Request poll = makeRequest(ExchangeKind::X3, pollFrame(addr, std::uint16_t(registers), pollRegister()),
                               5 + 2 * registers);
    // Bytes that are not the module's answer (a late reply to someone else) do not end the wait.
    poll.complete = [addr, registers](const QByteArray& received) {
        return isReadReply(received, addr, registers);
    };
    m_bench.line().exchange(poll, [this, addr](const QByteArray& reply) {
        const TickView v = decode(input(reply));
        showView(v);
        if (v.complete)
            sendPendingTextLine(addr);
    });
}

TickInput TestFrame::input(const QByteArray& reply) const
{
    TickInput in;
    in.reply = reply;
    in.address = address();
    in.lastReplyData = LastReplyData;
    in.text1 = Text1 ? Text1->text() : QString();
    in.text2 = Text2 ? Text2->text() : QString();
    in.autoCheck = CheAutodata && CheAutodata->isChecked();
    in.points = {selected(ComVolt, kVoltZeroIndex), selected(ComCurren, kCurrentZeroIndex),
                 selected(Comphase, kPhaseZeroIndex)};
    for (int i = 0; i < kMaxBoxes; ++i)
        in.red[std::size_t(i)] = Text3[i] && isRed(Text3[i]);
    readExtras(in);
    return in;
}

// What a tick's decode returned, copied to the widgets once for every window.
void TestFrame::showView(const TickView& v)
{
    LastReplyData = v.lastReplyData;
    // A range box the operator is typing in keeps its text: a check that reads it as 0 computes
    // with 1 without writing it there ("0" on the way to "0.5" must not become "1").
    for (auto [box, text] : {std::pair{Text1, &v.text1}, std::pair{Text2, &v.text2}})
        if (box && !box->hasFocus())
            setBoxText(box, *text);
    m_held = false;
    for (const Readout& r : m_desc.readouts.cells) {
        QLineEdit* box = Text3[r.index];
        const std::size_t i = std::size_t(r.index);
        setBoxText(box, v.text3[i]);
        // A value longer than its box shows its beginning (the sign and leading digits), and
        // the whole of it in the tool tip.
        if (box->cursorPosition() != 0)
            box->setCursorPosition(0);
        const QString tip = v.outOfBounds[i] ? outOfBoundsText() : v.text3[i];
        if (box->toolTip() != tip)
            box->setToolTip(tip);
        setRed(box, v.red[i]);
        if (box->updatesEnabled())
            continue;
        if (m_beforeTick[i].first == box->text() && m_beforeTick[i].second == v.red[i])
            box->setAttribute(Qt::WA_UpdatesDisabled, false); // unchanged on screen: no repaint
        else
            box->setUpdatesEnabled(true); // repaints it
    }
    select(ComVolt, v.points.volt);
    select(ComCurren, v.points.current);
    select(Comphase, v.points.phase);
    if (Text5) {
        if (Text5->toPlainText() != v.text5)
            Text5->setPlainText(v.text5);
        if (v.showText5)
            Text5->setVisible(true);
    }
    for (auto it = v.labels.begin(); it != v.labels.end(); ++it)
        if (auto* l = Canvas->findChild<QLabel*>(it.key()); l && l->text() != it.value())
            l->setText(it.value());
    showExtras(v);
}

void TestFrame::sendPendingTextLine(std::uint8_t polled)
{
    if (!EnergyClearPending || polled != EnergyClearAddress)
        return;
    EnergyClearPending = false;
    // What comes back is not read; the next poll empties the buffer.
    Request line = makeRequest(ExchangeKind::X4, textFrame(EnergyClearAddress));
    line.purpose = kEnergyClearPurpose;
    m_bench.line().exchange(line, [](const QByteArray&) {});
}

void TestFrame::command(Command c)
{
    const WindowId window = m_desc.id;
    const CommandRow* row = commandRow(window, c);
    if (!row)
        return;
    // Prompts and messages come first, while no job of this window holds the line, so that
    // every open window goes on polling while they are up.
    switch (c) {
    case Command::StandardValues:
        if (!confirmStandardValues(m_bench.messages()))
            return;
        break;
    case Command::RatedValue: {
        const auto cal = ratedValueCalibration(window, address(), checkoutsendtxt->text(), shownReadings(),
                                               Text1 ? Text1->text() : QString(), Text2 ? Text2->text() : QString(),
                                               m_bench.messages());
        if (!cal)
            return;
        checkoutsendtxt->setText(cal->box);
        send(*row, cal->frame);
        return;
    }
    case Command::PhaseCalibration: {
        const PhaseCalibration cal = phaseCalibration(window, address(),
                                                      shownReadings().value(windowCommands(window).powerFactorBox),
                                                      m_bench.messages());
        if (cal.box)
            checkoutsendtxt->setText(*cal.box);
        if (!cal.frame.isEmpty())
            send(*row, cal.frame);
        return;
    }
    default:
        break;
    }
    send(*row, commandFrame(*row, address()));
}

// A command's frame as a job on the line; its reply is shown when it is in.
void TestFrame::send(const CommandRow& row, const QByteArray& frame)
{
    m_bench.line().post(this, nullptr, [this, r = &row, frame] {
        m_bench.line().exchange(commandRequest(*r, frame), [this, r](const QByteArray& reply) {
            const ReplyShown shown = shownReply(*r, reply, Labfhzj->text());
            Text4->setPlainText(shown.text4);
            Labfhzj->setText(shown.labfhzj);
        });
    });
}

void TestFrame::energyClear()
{
    m_bench.line().post(this, nullptr, [this] {
        const CommandRow* row = commandRow(m_desc.id, Command::EnergyClear);
        if (!row)
            return;
        EnergyClearPending = true;
        EnergyClearAddress = address();
        Timer1->setEnabled(false);
        Request clear = commandRequest(*row, commandFrame(*row, EnergyClearAddress));
        clear.purpose = kEnergyClearPurpose;
        m_bench.line().exchange(clear, [this, row](const QByteArray& reply) {
            const ReplyShown shown = shownReply(*row, reply, Labfhzj->text());
            Labfhzj->setText(shown.labfhzj);
            Text4->setPlainText(shown.text4);
            m_bench.ensurePortOpen(false);
            // Polling goes on at once, so the readings never look live while they are not; the
            // text line follows the module's next complete reply.
            Timer1->setEnabled(true);
        });
    });
}

void TestFrame::closeEvent(QCloseEvent* e)
{
    emit m_bench.mainEnableRequested(true);
    // Closing stops all of this window's traffic; its controls go and are made anew at the
    // next opening, while the window state stays.
    m_bench.line().cancel(this);
    if (Canvas) {
        Timer1->setEnabled(false);
        Timer2->stop();
        Canvas->deleteLater();
        // Every control pointer goes with the canvas.
        Canvas = nullptr;
        Timer1 = nullptr;
        Timer2 = nullptr;
        Label20 = nullptr;
        Command1 = Command3 = Command5 = Command2 = Command6 = Com40 = Command4 = nullptr;
        LabAddress = nullptr;
        Check1 = CheAutodata = nullptr;
        Text6 = checkoutsendtxt = Text1 = Text2 = nullptr;
        ModeFrame = Fraline = Fravolt = Fraphase = FraOrder = nullptr;
        Option1 = Option2 = nullptr;
        ComCurren = ComVolt = Comphase = nullptr;
        Text5 = Text4 = nullptr;
        Labfhzj = nullptr;
        for (QLineEdit*& box : Text3)
            box = nullptr;
        comi = Comv = comzbzj = Command7 = Comfzjz = ComPhaseAngle = Comajfw = nullptr;
        codeButtons.clear();
        m_buttons.clear();
        m_held = false; // a tick cut short by the closing holds nothing any more
    }
    QWidget::closeEvent(e);
}

} // namespace rx
