/*
 * Builds the switch-input window's controls and keeps the eight state labels in step with the
 * polling replies. Each complete reply stamps m_lastGoodNs and restarts staleTimer; when that runs
 * out, staleCheck asks the monotonic clock whether to wait on or to turn the labels grey. The
 * polling button only switches Timer1, so after a stop the states go grey as well. buildControls
 * must come before loadControls, which starts staleTimer without a null check.
 */
#include "modules/DiagnostMDwindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "link/line.h"
#include "modules/DiagnostMD.h"
#include "modules/area.h"
#include "modules/switchinputs.h"
#include "platform/clock.h"

namespace rx {
namespace {

constexpr qint64 kStaleNs = 1'000'000'000;
const QString kStop = QStringLiteral("停止读数");
const QString kStart = QStringLiteral("开始读数");

} // namespace

DiagnostMD::DiagnostMD(TestHost& host, std::uint8_t address) : TestWindow(host, diagnostMDDescription(), address) {}

void DiagnostMD::buildControls()
{
    const WindowDescription& d = description();
    m_ui.Canvas = makeCanvas(this);
    QWidget* canvas = m_ui.Canvas;
    buildClock(m_ui, canvas, QPoint(d.clockAt.left, d.clockAt.top));

    // The state frame: inputs 8 to 1 from left to right, each state under its number, so the
    // row reads as the register's low byte in base 2.
    Area frame4(canvas, "Frame4", QString(), 120, 60, 4560, 2350);
    frame4.labels(makerLabels("Frame4", "Label9", "Label10", 240, 240));
    frame4.label(QStringLiteral("开关量状态信息"), 240, 900, 2400, "Label12");
    QFont bold = frame4.box()->font();
    bold.setBold(true);
    for (int k = 8; k >= 1; --k) {
        // Input 8 starts at 300 and input 1 at 300 + 7 * 520 = 3940, inside the frame's 4560.
        // switchStateLabel and LabKGL1 count from 0, so input k is found at k - 1.
        const int left = 300 + (8 - k) * 520;
        frame4.label(QString::number(k), left, 1300, 400, QStringLiteral("Lab%1").arg(k).toLatin1().constData())
            ->setAlignment(Qt::AlignCenter);
        QLabel* state =
            frame4.label(QStringLiteral("0"), left, 1700, 400, switchStateLabel(k - 1).toLatin1().constData());
        state->setAlignment(Qt::AlignCenter);
        state->setFont(bold);
        m_ui.LabKGL1[std::size_t(k - 1)] = state;
    }
    // Painted directly, since setStale returns early when the flag does not change and would leave
    // new labels uncoloured.
    m_stale = false;
    paintStates();

    Area frame1(canvas, "Frame1", QStringLiteral("设定"), 4800, 60, 1880, 2350);
    m_ui.Command2 = placed(new QPushButton(kStop, frame1.box()), 150, 330, 1580, 375, "Command2");
    connect(m_ui.Command2, &QPushButton::clicked, this, &DiagnostMD::pollingSwitch);
    frame1.label(QStringLiteral("0：代表断开"), 150, 850, 1600, "Label4");
    frame1.label(QStringLiteral("1：代表闭合"), 150, 1180, 1600, "Label2");
    m_ui.CheSC =
        placed(new QCheckBox(QStringLiteral("Orvel专用协议V3.2"), frame1.box()), 150, 1510, 1600, 300, "CheSC");
    m_ui.CheSC->hide();
    m_ui.CmdTsgc = placed(new QPushButton(QStringLiteral("调试规程"), frame1.box()), 150, 1850, 1580, 375, "CmdTsgc");
    m_ui.CmdTsgc->hide();
    m_ui.CmdTsgc->setEnabled(false);

    // The procedure frame lies below the others, out of view at the height set at load.
    Area frame3(canvas, "Frame3", QStringLiteral("调试检验规程"), 120, 3050, 8460, 2000);
    m_ui.Text1 = placed(new QPlainTextEdit(frame3.box()), 150, 300, 8160, 1550, "Text1");
    m_ui.Text1->setReadOnly(true);
    m_ui.Text1->setTabChangesFocus(true);
    for (const Area* a : {&frame4, &frame1, &frame3})
        m_ui.areas[a->box()->objectName()] = a->box();

    // The canvas owns the timer; dropControls only clears the pointer.
    m_ui.staleTimer = new QTimer(canvas);
    m_ui.staleTimer->setSingleShot(true);
    connect(m_ui.staleTimer, &QTimer::timeout, this, &DiagnostMD::staleCheck);
    buildAddressLabel(m_ui, canvas, QPoint(d.addressAt.left, d.addressAt.top), addressText(address()));
}

void DiagnostMD::loadControls()
{
    // Matches the kStop caption that Command2 starts with.
    m_ui.Timer1->setEnabled(true);
    m_ui.Timer2->start();
    m_ui.Label20->setText(QStringLiteral("0:00:00"));
    // Loading counts as a good reply, so the first real one has a full second to come.
    m_lastGoodNs = monotonicNs();
    m_ui.staleTimer->start(int(kStaleNs / 1'000'000));
}

void DiagnostMD::closing() { m_ui.staleTimer->stop(); }

// While the controls are not built or have been dropped, CheSC is null and the base class's
// register is used.
std::uint16_t DiagnostMD::pollRegister() const
{
    // A module of the Orvel protocol V3.2 keeps the word in register 0x0000.
    return m_ui.CheSC && m_ui.CheSC->isChecked() ? 0x0000 : TestWindow::pollRegister();
}

void DiagnostMD::showView(const TickView& view)
{
    // A state missing from the view keeps its old text.
    for (int k = 0; k < 8; ++k) {
        const auto it = view.labels.find(switchStateLabel(k));
        if (it != view.labels.end() && m_ui.LabKGL1[std::size_t(k)]->text() != it.value())
            m_ui.LabKGL1[std::size_t(k)]->setText(it.value());
    }
    // An incomplete view may still set texts but does not prolong their freshness.
    if (!view.complete)
        return;
    m_lastGoodNs = monotonicNs();
    setStale(false);
    m_ui.staleTimer->start(int(kStaleNs / 1'000'000));
}

// The timer may fire a little early: the monotonic clock decides.
void DiagnostMD::staleCheck()
{
    const qint64 left = kStaleNs - (monotonicNs() - m_lastGoodNs);
    // Rounded up to whole milliseconds: with 600,000 ns left the timer waits 1 ms, where rounding
    // down would give 0 and fire again at once.
    if (left > 0)
        m_ui.staleTimer->start(int((left + 999'999) / 1'000'000));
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
    for (QLabel* l : m_ui.LabKGL1) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, m_stale ? Qt::gray : Qt::red);
        l->setPalette(p);
    }
}

void DiagnostMD::pollingSwitch()
{
    // The caption is the switch's only memory, so changing it elsewhere would reverse the button.
    // After a restart, grey states stay grey until a complete reply.
    const bool stop = m_ui.Command2->text() == kStop;
    m_ui.Timer1->setEnabled(!stop);
    m_ui.Command2->setText(stop ? kStart : kStop);
}

} // namespace rx
