#include "testwin/testwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include "link/line.h"
#include "platform/screen.h"
#include "testwin/textforms.h"
#include "testwin/tools.h"

namespace rx {

// m_model reads m_desc rather than the moved-from parameter, which relies on m_desc being declared
// before m_model in the class.
TestWindow::TestWindow(TestHost& host, WindowDescription description, std::uint8_t address)
    : m_host(host), m_desc(std::move(description)), m_address(address), m_model(m_desc.models.value(0))
{
    setObjectName(QLatin1String(m_desc.formName));
    setWindowTitle(QString::fromUtf8(m_desc.caption));
    if (m_desc.resizable)
        setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                       | Qt::MSWindowsFixedSizeDialogHint);
    // The tools' actions, where the client area hides their controls.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

TestWindow::~TestWindow() { m_host.line().cancel(this); }

void TestWindow::bindTo(std::uint8_t address)
{
    // A tick already waiting for its reply keeps the address it captured, so the new one takes
    // effect for requests from the next tick on.
    m_address = address;
    if (QLabel* l = controls().LabAddress)
        l->setText(addressText(address));
}

WindowIdentity TestWindow::identity() const
{
    // The empty reply is only a way to reach the subclass's input(), which supplies the two range
    // texts. With the window closed, Timer1 is null, so the period comes from the description and
    // polling reads false.
    const TickInput in = input({});
    const WindowControls& c = controls();
    return {m_desc.id,
            QString::fromLatin1(m_desc.formName),
            windowTitle(),
            m_model,
            m_address,
            in.text1,
            in.text2,
            c.Timer1 ? c.Timer1->interval() : m_desc.timer1Ms,
            c.Timer1 && c.Timer1->isEnabled()};
}

QRect TestWindow::clientArea() const
{
    const int strip = toolStripHeight();
    return QRect(0, strip, width(), height() - strip);
}

int TestWindow::toolStripHeight() const
{
    const QToolBar* strip = controls().toolStrip;
    return strip ? strip->height() : 0;
}

void TestWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (QToolBar* strip = controls().toolStrip)
        strip->resize(width(), strip->height());
}

QAction* TestWindow::tool(const QString& name) const
{
    for (QAction* a : controls().tools)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

TickInput TestWindow::input(const QByteArray& reply) const
{
    TickInput in;
    in.reply = reply;
    in.address = address();
    in.lastReplyData = LastReplyData;
    return in;
}

void TestWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, such as a restore from minimised. The
    // Canvas test keeps a repeated show from building a second set of controls.
    if (!e->spontaneous() && !controls().Canvas)
        load();
}

void TestWindow::load()
{
    buildControls();
    WindowControls& c = controls();
    buildTools();
    if (c.LabAddress)
        c.LabAddress->raise();
    fitCanvas(c.Canvas);
    buildToolStrip();

    c.Timer1 = new LineTimer(
        m_host.line(), this, [this] { tick(); }, c.Canvas);
    c.Timer1->setObjectName(QStringLiteral("Timer1"));
    c.Timer1->setInterval(m_desc.timer1Ms);
    c.Timer2 = new QTimer(c.Canvas);
    c.Timer2->setObjectName(QStringLiteral("Timer2"));
    c.Timer2->setInterval(1000);
    connect(c.Timer2, &QTimer::timeout, this, &TestWindow::clockTick);
    if (!m_desc.clockInert) {
        connect(c.Command1, &QPushButton::clicked, this, &TestWindow::restartClock);
        connect(c.Command3, &QPushButton::clicked, this, &TestWindow::stopClock);
        connect(c.Check1, &QCheckBox::clicked, this, &TestWindow::pollingPeriod);
    }
    c.Canvas->show();

    resize(twips(m_desc.clientWidth), twips(m_desc.clientHeight) + toolStripHeight());
    if (!m_desc.resizable)
        setFixedWidth(width());
    if (m_desc.outerHeightAtLoad)
        setOuterHeight(m_desc.outerHeightAtLoad);
    else if (!m_desc.resizable)
        setFixedHeight(height());
    if (m_desc.centred)
        centre(this, m_host.screen());
    loadControls();
    emit opened();
}

// Each tool the features offer this window: an action of the window with its shortcut, shown
// in its context menu, and a control at the window's place for tools where it has one.
void TestWindow::buildTools()
{
    WindowControls& c = controls();
    const ToolPlace& place = m_desc.tools;
    QWidget* parent = c.Canvas;
    QPoint at; // pixels
    if (place.kind == ToolPlace::Kind::BelowClock && c.FraTimer) {
        at = c.FraTimer->geometry().bottomLeft() + QPoint(twips(100), twips(100));
    } else if (place.kind == ToolPlace::Kind::At) {
        if (place.at.area)
            parent = c.area(place.at.area);
        at = QPoint(twips(place.at.left), twips(place.at.top));
    } else {
        parent = nullptr;
    }
    for (const TestTool& t : m_host.tools().all()) {
        if (t.offered && !t.offered(*this))
            continue;
        auto* a = new QAction(t.caption, c.Canvas);
        a->setObjectName(t.name);
        a->setShortcut(t.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(t.checkable);
        a->setIcon(t.icon);
        a->setToolTip(t.shortcut.isEmpty()
                          ? t.caption
                          : t.caption + QStringLiteral("（") + t.shortcut.toString(QKeySequence::NativeText)
                                + QStringLiteral("）"));
        const auto use = t.use;
        connect(a, &QAction::triggered, this, [this, use](bool checked) {
            if (use)
                use(*this, checked);
        });
        addAction(a);
        c.tools.push_back(a);
        if (!parent)
            continue;
        QAbstractButton* control = nullptr;
        if (t.checkable) {
            // The box and the action never disagree: however the box changes (a click, Space, a
            // screen reader's toggle), the action is used; whatever the use leaves the action
            // at, the box shows.
            auto* box = new QCheckBox(t.caption, parent);
            connect(a, &QAction::toggled, box, &QCheckBox::setChecked);
            connect(box, &QCheckBox::toggled, a, [a](bool on) {
                if (a->isChecked() != on)
                    a->trigger();
            });
            control = box;
        } else {
            control = new QPushButton(t.caption, parent);
            connect(control, &QAbstractButton::clicked, a, &QAction::trigger);
        }
        control->setObjectName(t.name);
        control->setToolTip(t.shortcut.toString(QKeySequence::NativeText));
        const QSize size(twips(place.across ? 1200 : 1500), twips(t.checkable ? 300 : 375));
        control->setGeometry(QRect(at, size));
        at += place.across ? QPoint(size.width() + twips(100), 0) : QPoint(0, twips(420));
    }
}

// The tool strip across the top of the window, above the designed client area, which moves
// down by its height: every tool's action with its icon and its caption under it, then what the
// window adds of its own.
void TestWindow::buildToolStrip()
{
    WindowControls& c = controls();
    auto* strip = new QToolBar(this);
    strip->setObjectName(QStringLiteral("toolStrip"));
    strip->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    strip->setIconSize(QSize(24, 24));
    strip->setMovable(false);
    strip->setFloatable(false);
    strip->setContextMenuPolicy(Qt::PreventContextMenu);
    for (QAction* a : c.tools)
        strip->addAction(a);
    c.toolStrip = strip;
    stripTools(*strip);
    if (strip->actions().isEmpty()) {
        delete strip;
        c.toolStrip = nullptr;
        return;
    }
    strip->setGeometry(0, 0, std::max(width(), twips(m_desc.clientWidth)), strip->sizeHint().height());
    strip->show();
    c.Canvas->move(0, strip->height());
}

void TestWindow::tick()
{
    // Captured now so that afterView learns which module was asked, even if bindTo changes the
    // address before the reply arrives.
    const std::uint8_t addr = address();
    beforePoll();
    m_host.line().exchange(pollRequest(addr, m_desc.registers, pollRegister()), [this, addr](const QByteArray& reply) {
        // input() must run before LastReplyData is replaced, since the decode is given the data
        // kept from the previous tick.
        const TickView v = decode(input(reply));
        LastReplyData = v.lastReplyData;
        showView(v);
        afterView(v, addr);
        emit viewShown(v);
    });
}

void TestWindow::afterView(const TickView&, std::uint8_t) {}

void TestWindow::clockTick()
{
    // Carries ripple upwards: at 0 h 59 min 59 s the next tick clears seconds and minutes and
    // shows " 1: 0: 0". Hours do not wrap.
    if (++ElapsedSeconds == 60) {
        ElapsedSeconds = 0;
        if (++ElapsedMinutes == 60) {
            ElapsedMinutes = 0;
            ++ElapsedHours;
        }
    }
    auto part = [](int n) { return QLatin1Char(' ') + QString::number(n); };
    controls().Label20->setText(part(ElapsedHours) + QLatin1Char(':') + part(ElapsedMinutes) + QLatin1Char(':')
                                + part(ElapsedSeconds));
}

void TestWindow::restartClock()
{
    WindowControls& c = controls();
    // Label20 keeps its old text until Timer2 first fires, a second later.
    ElapsedHours = ElapsedMinutes = ElapsedSeconds = 0;
    c.Timer2->start();
    c.Command1->setEnabled(false);
    c.Command3->setEnabled(true);
}

void TestWindow::stopClock()
{
    WindowControls& c = controls();
    c.Timer2->stop();
    c.Command3->setEnabled(false);
    c.Command1->setEnabled(true);
}

void TestWindow::pollingPeriod()
{
    WindowControls& c = controls();
    if (!c.Check1->isChecked()) {
        c.Text6->setText(QStringLiteral("100"));
        c.Timer1->setInterval(100);
        return;
    }
    // Rounding comes before the range test: -0.5 becomes 0 and passes, while 65535.5 becomes 65536
    // and is refused.
    const double ms = roundHalfEven(numericValue(c.Text6->text()));
    // The timer takes 0 to 65535 ms; anything else leaves the period as it was.
    if (ms < 0 || ms > 65535) {
        c.Check1->setChecked(false);
        m_host.messages().inform(QStringLiteral("输入提示！"), QStringLiteral("发送周期应在0到65535毫秒之间！"));
        return;
    }
    c.Timer1->setInterval(int(ms));
}

void TestWindow::setOuterHeight(int twipsHeight)
{
    const int decoration = isVisible() ? frameGeometry().height() - height() : 0;
    const int h = std::max(1, twips(twipsHeight) - decoration) + toolStripHeight();
    if (m_desc.resizable)
        resize(width(), h);
    else
        setFixedHeight(h);
}

void TestWindow::closeEvent(QCloseEvent* e)
{
    m_host.testWindowClosed();
    // Closing stops all of this window's traffic; its controls go and are made anew at the
    // next opening, while the window state stays.
    m_host.line().cancel(this);
    WindowControls& c = controls();
    if (c.Canvas) {
        closing();
        c.Timer1->setEnabled(false);
        c.Timer2->stop();
        for (QAction* a : c.tools)
            removeAction(a);
        c.Canvas->deleteLater();
        if (c.toolStrip)
            c.toolStrip->deleteLater();
        dropControls(); // every control pointer goes with the canvas
    }
    QWidget::closeEvent(e);
    emit closed();
}

} // namespace rx
