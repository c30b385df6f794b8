#include "modules/DiagnostMD.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "link/line.h"
#include "modules/area.h"
#include "modules/switchinputs.h"
#include "platform/clock.h"

namespace rx {
namespace {

constexpr qint64 kStaleNs = 1'000'000'000;
const QString kStop = QStringLiteral("停止读数");
const QString kStart = QStringLiteral("开始读数");

} // namespace

FrameDescription DiagnostMD::description()
{
    FrameDescription s;
    s.addressAt = kAddressInMakerFrame;
    s.id = WindowId::DiagnostMD;
    s.caption = "RX-MD90产品测试窗口";
    s.registers = kSwitchInputsRegisters;
    s.decode = &switchInputsTick;
    s.timer1Ms = 100;
    s.clientWidth = 8700;
    s.clientHeight = 5160;
    s.resizable = true;
    s.centred = false;
    s.outerHeightAtLoad = 3000;
    s.ranges = {};
    s.hideShow = false;
    s.check.present = false;
    s.mode.present = false;
    s.debug.present = false;
    s.clockInert = true;
    s.clockAt = {6780, 60};
    return s;
}

DiagnostMD::DiagnostMD(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

void DiagnostMD::buildExtras(QWidget* canvas)
{
    // The state frame: inputs 8 to 1 from left to right, each state under its number, so the
    // row reads as the register's low byte in base 2.
    Area frame4(canvas, "Frame4", QString(), 120, 60, 4560, 2350);
    frame4.makerLabels("Label9", "Label10", 240, 240);
    frame4.label(QStringLiteral("开关量状态信息"), 240, 900, 2400, "Label12");
    QFont bold = frame4.box()->font();
    bold.setBold(true);
    for (int k = 8; k >= 1; --k) {
        const int left = 300 + (8 - k) * 520;
        frame4.label(QString::number(k), left, 1300, 400, QStringLiteral("Lab%1").arg(k).toLatin1().constData())
            ->setAlignment(Qt::AlignCenter);
        QLabel* state = frame4.label(QStringLiteral("0"), left, 1700, 400,
                                     switchStateLabel(k - 1).toLatin1().constData());
        state->setAlignment(Qt::AlignCenter);
        state->setFont(bold);
        LabKGL1[std::size_t(k - 1)] = state;
    }
    m_stale = false;
    paintStates();

    Area frame1(canvas, "Frame1", QStringLiteral("设定"), 4800, 60, 1880, 2350);
    Command2 = new QPushButton(kStop, frame1.box());
    placeTwips(Command2, 150, 330, 1580, 375, "Command2");
    connect(Command2, &QPushButton::clicked, this, &DiagnostMD::pollingSwitch);
    frame1.label(QStringLiteral("0：代表断开"), 150, 850, 1600, "Label4");
    frame1.label(QStringLiteral("1：代表闭合"), 150, 1180, 1600, "Label2");
    CheSC = new QCheckBox(QStringLiteral("Orvel专用协议V3.2"), frame1.box());
    placeTwips(CheSC, 150, 1510, 1600, 300, "CheSC");
    CheSC->hide();
    CmdTsgc = new QPushButton(QStringLiteral("调试规程"), frame1.box());
    placeTwips(CmdTsgc, 150, 1850, 1580, 375, "CmdTsgc");
    CmdTsgc->hide();
    CmdTsgc->setEnabled(false);

    // The procedure frame lies below the others, out of view at the height set at load.
    Area frame3(canvas, "Frame3", QStringLiteral("调试检验规程"), 120, 3050, 8460, 2000);
    Text1 = new QPlainTextEdit(frame3.box());
    placeTwips(Text1, 150, 300, 8160, 1550, "Text1");
    Text1->setReadOnly(true);
    Text1->setTabChangesFocus(true);

    m_staleTimer = new QTimer(canvas);
    m_staleTimer->setSingleShot(true);
    connect(m_staleTimer, &QTimer::timeout, this, &DiagnostMD::staleCheck);
}

void DiagnostMD::loadExtras()
{
    m_lastGoodNs = monotonicNs();
    m_staleTimer->start(int(kStaleNs / 1'000'000));
}

std::uint16_t DiagnostMD::pollRegister() const
{
    // A module of the Orvel protocol V3.2 keeps the word in register 0x0000.
    return CheSC && CheSC->isChecked() ? 0x0000 : TestFrame::description().pollRegister;
}

void DiagnostMD::showExtras(const TickView& view)
{
    if (!view.complete)
        return;
    m_lastGoodNs = monotonicNs();
    setStale(false);
    m_staleTimer->start(int(kStaleNs / 1'000'000));
}

// The timer may fire a little early: the monotonic clock decides.
void DiagnostMD::staleCheck()
{
    const qint64 left = kStaleNs - (monotonicNs() - m_lastGoodNs);
    if (left > 0)
        m_staleTimer->start(int((left + 999'999) / 1'000'000));
    else
        setStale(true);
}

void DiagnostMD::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    paintStates();
}

// Red while the states are confirmed, grey once they are stale.
void DiagnostMD::paintStates()
{
    for (QLabel* l : LabKGL1) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, m_stale ? Qt::gray : Qt::red);
        l->setPalette(p);
    }
}

void DiagnostMD::pollingSwitch()
{
    const bool stop = Command2->text() == kStop;
    Timer1->setEnabled(!stop);
    Command2->setText(stop ? kStart : kStop);
}

void DiagnostMD::closeEvent(QCloseEvent* e)
{
    if (m_staleTimer)
        m_staleTimer->stop();
    TestFrame::closeEvent(e);
    LabKGL1.fill(nullptr);
    CheSC = nullptr;
    CmdTsgc = nullptr;
    Text1 = nullptr;
    m_staleTimer = nullptr;
}

} // namespace rx
