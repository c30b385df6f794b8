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
#include "app/frmComm.h"
#include "platform/screen.h"
#include "link/line.h"
#include "testwin/checks.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

// The design canvas, in twips: the upper band above 3400, the debug band below it, the clock
// frame to the right of the mode frame.
constexpr int kCanvasWidth = 8700;
constexpr int kCanvasHeight = 7700;
constexpr int kHiddenOuterHeight = 3700;
constexpr int kShownOuterHeight = 7965;
const QString kHide = QStringLiteral("隐藏调试窗口");
const QString kShow = QStringLiteral("打开调试窗口");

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

} // namespace

TestFrame::TestFrame(Bench& bench, FrameDescription description) : m_bench(bench), m_desc(std::move(description))
{
    setObjectName(QLatin1String(m_desc.formName));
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

void TestFrame::clearReadings()
{
    for (const Reading& r : m_desc.readings)
        setBoxText(Text3[r.index], QString());
    setText5(QString());
}

void TestFrame::setText5(const QString& text)
{
    if (Text5->toPlainText() != text)
        Text5->setPlainText(text);
}

bool TestFrame::isRed(const QLineEdit* box)
{
    return box->palette().color(QPalette::Text) == QColor(Qt::red);
}

std::uint8_t TestFrame::address() const { return std::uint8_t(m_bench.state.ModuleAddr); }

void TestFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous() && !Canvas)
        load();
}

void TestFrame::build()
{
    Canvas = new QWidget(this);
    Canvas->setObjectName(QStringLiteral("Canvas"));
    Canvas->setGeometry(0, 0, twips(kCanvasWidth), twips(kCanvasHeight));
    QWidget* c = Canvas;

    // Upper band: readings two to a row, the range boxes and the energy clear beside them.
    for (std::size_t n = 0; n < m_desc.readings.size(); ++n) {
        const Reading& r = m_desc.readings[n];
        const int left = (n % 2) ? 2640 : 120;
        const int top = 150 + int(n / 2) * 420;
        label(c, QString::fromUtf8(r.label), left, top + 30, 1100);
        Text3[r.index] = place(new QLineEdit(c), left + 1100, top, 1300, 315);
        Text3[r.index]->setObjectName(QStringLiteral("Text3(%1)").arg(r.index));
    }
    if (m_desc.hasRanges) {
        label(c, QStringLiteral("电压量程:"), 5160, 180, 900);
        Text1 = place(new QLineEdit(QStringLiteral("1"), c), 6060, 150, 600, 315, "Text1");
        label(c, QStringLiteral("V"), 6700, 180, 200);
        label(c, QStringLiteral("电流量程:"), 5160, 600, 900);
        Text2 = place(new QLineEdit(QStringLiteral("1"), c), 6060, 570, 600, 315, "Text2");
        label(c, QStringLiteral("A"), 6700, 600, 200);
    }
    if (m_desc.commands) {
        Command4 = place(new QPushButton(QStringLiteral("电量清零"), c), 5160, 990, 1500, 375, "Command4");
        connect(Command4, &QPushButton::clicked, this, &TestFrame::energyClear);
    }
    Command5 = place(new QPushButton(kHide, c), 5160, 1410, 1500, 375, "Command5");
    connect(Command5, &QPushButton::clicked, this, &TestFrame::hideShow);

    // The unit line, flowed into the width left of the automatic-check box.
    int unitX = twips(120), unitY = twips(2100);
    for (const QString& u : m_desc.unitLine) {
        auto* l = new QLabel(u, c);
        const QSize hint = l->sizeHint();
        if (unitX > twips(120) && unitX + hint.width() > twips(4440)) {
            unitX = twips(120);
            unitY += twips(250);
        }
        l->setGeometry(unitX, unitY, hint.width(), hint.height());
        unitX += hint.width() + twips(150);
    }
    Text5 = place(new QPlainTextEdit(QStringLiteral("超标提示窗口\n"), c), 120, 2650, 4300, 700, "Text5");

    CheAutodata = place(new QCheckBox(QStringLiteral("执行自动检验数据"), c), 4560, 2130, 2400, 300, "CheAutodata");
    label(c, QStringLiteral(" 线性测试为自动跟踪"), 4560, 2420, 2400);
    CheAutodata->setVisible(m_desc.cheAutodataVisible);
    connect(CheAutodata, &QCheckBox::clicked, this, &TestFrame::autoCheckSwitch);
    auto pointFrame = [&](const char* name, const QString& title, int left, int width, QComboBox** combo,
                          const QStringList& entries, const char* comboName, const QString& unit) {
        auto* f = place(new QGroupBox(title, c), left, 2700, width, 650, name);
        *combo = place(new QComboBox(f), 90, 260, width - 380, 300, comboName);
        (*combo)->addItems(entries);
        if (!unit.isEmpty())
            label(f, unit, width - 280, 290, 200);
        return f;
    };
    Fravolt = pointFrame("Fravolt", QStringLiteral("电压线性点"), 4560, 1250, &ComVolt, comVoltEntries(), "ComVolt", "%");
    Fraline = pointFrame("Fraline", QStringLiteral("电流线性点"), 5860, 1250, &ComCurren, comCurrenEntries(), "ComCurren", "%");
    Fraphase = pointFrame("Fraphase", QStringLiteral("相位角测试点"), 7160, 1400, &Comphase, comphaseEntries(), "Comphase", "");

    // Debug band.
    ModeFrame = place(new QGroupBox(QStringLiteral("读数据与调试"), c), 120, 3500, 2500, 1000, "ModeFrame");
    Option2 = place(new QRadioButton(QStringLiteral("开始读数,停止调试"), ModeFrame), 120, 280, 2300, 300, "Option2");
    Option1 = place(new QRadioButton(QStringLiteral("停止读数,开始调试"), ModeFrame), 120, 620, 2300, 300, "Option1");
    connect(Option2, &QRadioButton::clicked, this, &TestFrame::readingModeEntry);
    connect(Option1, &QRadioButton::clicked, this, &TestFrame::debugModeEntry);

    auto* clock = place(new QGroupBox(QStringLiteral("定时器"), c), 2700, 3500, 1900, 2350, "FraTimer");
    label(clock, QStringLiteral("累积时间:"), 100, 280, 800);
    Label20 = place(new QLabel(clock), 900, 280, 950, 300, "Label20");
    Command1 = place(new QPushButton(QStringLiteral("重新计时"), clock), 100, 650, 1700, 375, "Command1");
    Command3 = place(new QPushButton(QStringLiteral("停止计时"), clock), 100, 1080, 1700, 375, "Command3");
    Check1 = place(new QCheckBox(QStringLiteral("发送周期"), clock), 100, 1520, 1700, 300, "Check1");
    Text6 = place(new QLineEdit(QStringLiteral("200"), clock), 100, 1880, 900, 315, "Text6");
    label(clock, QStringLiteral("毫秒"), 1080, 1910, 700);
    if (!m_desc.clockButtonsInert) {
        connect(Command1, &QPushButton::clicked, this, &TestFrame::restartClock);
        connect(Command3, &QPushButton::clicked, this, &TestFrame::stopClock);
        connect(Check1, &QCheckBox::clicked, this, &TestFrame::pollingPeriod);
    }

    if (m_desc.commands) {
        auto* debug = place(new QGroupBox(QStringLiteral("调试框"), c), 120, 4600, 2500, 2800, "FraDebug");
        int row = 0;
        auto calButton = [&](const char* name, const QString& caption) {
            auto* b = place(new QPushButton(caption, debug), 100, 270 + row++ * 360, 2300, 330, name);
            return b;
        };
        comi = calButton("comi", QStringLiteral("电流零点调试"));
        Comv = calButton("Comv", QStringLiteral("电压零点调试"));
        comzbzj = calButton("comzbzj", QStringLiteral("电压电流置标准值"));
        Command7 = calButton("Command7", QStringLiteral("置初始相位值"));
        Comfzjz = calButton("Comfzjz", QStringLiteral("额定值校正"));
        ComPhaseAngle = calButton("ComPhaseAngle", QStringLiteral("相位调试"));
        ComPhaseAngle->setToolTip(QStringLiteral("三隔离产品使用"));
        Comajfw = calButton("Comajfw", QStringLiteral("产品复位")); // enabled and disabled, no action
        for (auto [button, name] : {std::pair{comi, "comi"}, {Comv, "Comv"}, {comzbzj, "comzbzj"},
                                    {Command7, "Command7"}, {Comfzjz, "Comfzjz"}, {ComPhaseAngle, "ComPhaseAngle"}})
            connect(button, &QPushButton::clicked, this, [this, name] { command(name); });
    }

    label(c, QStringLiteral("调试返回值："), 4700, 3500, 1500);
    Text4 = place(new QPlainTextEdit(c), 4700, 3780, 3300, 1000, "Text4");
    label(c, QStringLiteral("返回字节数:"), 4700, 4850, 1100);
    Labfhzj = place(new QLabel(QStringLiteral("0"), c), 5800, 4850, 800, 300, "Labfhzj");
    Command2 = place(new QPushButton(QStringLiteral("清空显示"), c), 4700, 5200, 1500, 375, "Command2");
    connect(Command2, &QPushButton::clicked, this, [this] { Text4->clear(); });
    if (m_desc.hasCommand6) {
        Command6 = place(new QPushButton(QStringLiteral("清除计数"), c), 6300, 5200, 1500, 375, "Command6");
        connect(Command6, &QPushButton::clicked, this, [this] { Labfhzj->setText(QStringLiteral("0")); });
    }
    label(c, QString::fromUtf8(m_desc.commandBoxLabel), 4700, 5730, 1600);
    checkoutsendtxt = place(new QLineEdit(m_desc.commandBoxDefault, c), 6300, 5700, 1400, 315, "checkoutsendtxt");

    // The command set: a frame drawn around the code buttons, which are not its children, so
    // enabling or disabling it leaves them alone.
    FraOrder = place(new QGroupBox(QStringLiteral("调试命令集"), c), 4700, 6100, 3400, 1300, "FraOrder");
    int slot = 0;
    auto slotGeometry = [&](QWidget* w, int width) {
        place(w, 4800 + (slot % 4) * 800, 6380 + (slot / 4) * 450, width, 375);
        ++slot;
    };
    for (const CodeButton& description : m_desc.codeButtons) {
        auto* b = new QPushButton(QString::fromUtf8(description.caption), c);
        b->setObjectName(QLatin1String(description.name));
        b->setToolTip(QString::fromUtf8(description.tooltip));
        slotGeometry(b, 750);
        connect(b, &QPushButton::clicked, this, [this, description] { codeButton(description); });
        codeButtons.push_back(b);
    }
    Com40 = new QPushButton(QString::fromUtf8(m_desc.com40Caption), c);
    Com40->setObjectName(QStringLiteral("Com40"));
    Com40->setToolTip(QStringLiteral("单相调试标准数"));
    slotGeometry(Com40, 1000);
    connect(Com40, &QPushButton::clicked, this, &TestFrame::com40);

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
    enable(Option1, !m_desc.option1Disabled);
    enable(Option2, !m_desc.option2Disabled);
    enable(ModeFrame, !m_desc.modeFrameDisabled);
    enable(Command5, !m_desc.command5Disabled);

    Option2->setChecked(true);
    readingModeEntry();
    for (QPushButton* b : {comi, Comv, Comajfw, Comfzjz, comzbzj})
        enable(b, false);
    Timer2->start();
    Label20->setText(QStringLiteral("0:00:00"));
    for (QGroupBox* f : {Fraline, Fravolt, Fraphase})
        f->setEnabled(false);
    enable(Command7, false);
    enable(ComPhaseAngle, false);
    ComCurren->setCurrentIndex(kCurrentZeroIndex);
    Comphase->setCurrentIndex(kPhaseZeroIndex);
    ComVolt->setCurrentIndex(kVoltZeroIndex);
}

void TestFrame::readingModeEntry()
{
    Timer1->setEnabled(true);
    if (!Timer2->isActive())
        Timer2->start();
    for (QPushButton* b : {Comv, comi, Comajfw, Comfzjz, comzbzj, Command7, ComPhaseAngle})
        enable(b, false);
    enable(CheAutodata, !m_desc.cheAutodataDisabled);
    if (m_desc.fraOrderFollowsDebug)
        FraOrder->setEnabled(false);
}

void TestFrame::debugModeEntry()
{
    if (CheAutodata->isChecked()) {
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
    CheAutodata->setEnabled(false);
    FraOrder->setEnabled(m_desc.fraOrderFollowsDebug);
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

void TestFrame::apply(Switch s, QPushButton* button)
{
    if (s != Switch::Keep)
        enable(button, s == Switch::Enable);
}

void TestFrame::codeButton(const CodeButton& b)
{
    if (m_desc.codesNeedDebugMode && !Option1->isChecked())
        return;
    if (b.code)
        checkoutsendtxt->setText(QString::fromUtf8(b.code));
    apply(b.comfzjz, Comfzjz);
    apply(b.phaseAngle, ComPhaseAngle);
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
    if (m_desc.autoEnablesLine) Fraline->setEnabled(on);
    if (m_desc.autoEnablesVolt) Fravolt->setEnabled(on);
    if (m_desc.autoEnablesPhase) Fraphase->setEnabled(on);
}

void TestFrame::poll(int count, std::function<void(const QByteArray&)> then, std::uint16_t reg)
{
    m_bench.line().exchange(makeRequest(ExchangeKind::X3, pollFrame(address(), std::uint16_t(count), reg), 5 + 2 * count),
                            std::move(then));
}

void TestFrame::sendPendingTextLine()
{
    if (!EnergyClearPending)
        return;
    EnergyClearPending = false;
    // What comes back is not read; the next poll empties the buffer.
    m_bench.line().exchange(makeRequest(ExchangeKind::X4, textFrame(address())), [](const QByteArray&) {});
}

void TestFrame::command(const char* name)
{
    m_bench.line().post(this, nullptr, [this, name] {
        const WindowId window = *m_desc.commands;
        const CommandRow* row = commandRow(window, name);
        if (!row)
            return;
        const QString button = QLatin1String(name);
        if (button == QLatin1String("comzbzj") && !confirmStandardValues(m_bench.messages()))
            return;
        if (button == QLatin1String("Comfzjz")) {
            QStringList text3;
            for (QLineEdit* box : Text3)
                text3 << (box ? box->text() : QString());
            const auto send = ratedValueCalibration(window, address(), checkoutsendtxt->text(), text3,
                                                    Text1 ? Text1->text() : QString(),
                                                    Text2 ? Text2->text() : QString(), m_bench.messages());
            if (!send)
                return;
            checkoutsendtxt->setText(send->box);
            runCommand(*row, send->frame);
            return;
        }
        if (button == QLatin1String("ComPhaseAngle")) {
            const int box = windowCommands(window).powerFactorBox;
            const PhaseCalibration cal = phaseCalibration(window, address(), Text3[box] ? Text3[box]->text() : QString(),
                                                          m_bench.messages());
            if (cal.box)
                checkoutsendtxt->setText(*cal.box);
            if (!cal.frame.isEmpty())
                runCommand(*row, cal.frame);
            return;
        }
        runCommand(*row, commandFrame(*row, address()));
    });
}

void TestFrame::runCommand(const CommandRow& row, const QByteArray& frame)
{
    m_bench.line().exchange(commandRequest(row, frame), [this, r = &row](const QByteArray& reply) {
        const ReplyShown shown = shownReply(*r, reply, Text4->toPlainText(), Labfhzj->text());
        Text4->setPlainText(shown.text4);
        Labfhzj->setText(shown.labfhzj);
    });
}

void TestFrame::energyClear()
{
    m_bench.line().post(this, nullptr, [this] {
        const CommandRow* row = commandRow(*m_desc.commands, "Command4");
        if (!row)
            return;
        EnergyClearPending = true;
        Timer1->setEnabled(false);
        m_bench.line().exchange(commandRequest(*row, commandFrame(*row, address())), [this, row](const QByteArray& reply) {
            const ReplyShown shown = shownReply(*row, reply, Text4->toPlainText(), Labfhzj->text());
            Labfhzj->setText(shown.labfhzj);
            Text4->setPlainText(shown.text4);
            m_bench.ensurePortOpen(false);
            if (!m_desc.energyClearStopsPolling)
                Timer1->setEnabled(true);
        });
    });
}

void TestFrame::closeEvent(QCloseEvent* e)
{
    m_bench.main()->setEnabled(true);
    // Closing stops all of this window's traffic; its controls go and are made anew at the
    // next opening, while the window state stays.
    m_bench.line().cancel(this);
    if (Canvas) {
        Timer1->setEnabled(false);
        Timer2->stop();
        Canvas->deleteLater();
        Canvas = nullptr;
        Timer1 = nullptr;
        Timer2 = nullptr;
        for (QLineEdit*& box : Text3)
            box = nullptr;
        Text1 = Text2 = nullptr;
        comi = Comv = comzbzj = Command7 = Comfzjz = ComPhaseAngle = Comajfw = Command4 = Command6 = nullptr;
        codeButtons.clear();
    }
    QWidget::closeEvent(e);
}

} // namespace rx
