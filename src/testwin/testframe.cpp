#include "testwin/testframe.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "link/line.h"
#include "link/modulestate.h"
#include "platform/icons.h"
#include "platform/screen.h"
#include "testwin/checks.h"
#include "testwin/textforms.h"

namespace rx {
namespace {

constexpr int kHiddenOuterHeight = 3700;
constexpr int kShownOuterHeight = 7965;
const QString kHide = QStringLiteral("隐藏调试窗口");
const QString kShow = QStringLiteral("打开调试窗口");
// Who started the energy clear and the text line after it, as the traffic monitor shows it.
const QString kEnergyClearPurpose = QStringLiteral("电能清零");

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

int selected(const QComboBox* combo, int none) { return combo ? combo->currentIndex() : none; }

} // namespace

TestFrame::TestFrame(TestHost& host, WindowDescription description, std::uint8_t address)
    : TestWindow(host, std::move(description), address)
{
}

TestFrame::~TestFrame() = default;

void TestFrame::setRed(QLineEdit* box, bool red)
{
    QPalette p = box->palette();
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    box->setPalette(p);
}

void TestFrame::setBoxText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

bool TestFrame::isRed(const QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(Qt::red); }

void TestFrame::bindTo(std::uint8_t address)
{
    // The module cleared has moved with the window: its text line follows it.
    if (EnergyClearPending && EnergyClearAddress == this->address())
        EnergyClearAddress = address;
    TestWindow::bindTo(address);
}

void TestFrame::buildOwn(FrameControls&) {}

void TestFrame::buildControls()
{
    m_ui = buildFrame(this, description(), addressText(address()));
    m_red.fill(false); // the boxes are made black
    connectControls();
    buildOwn(m_ui);
}

void TestFrame::connectControls()
{
    const FrameControls& c = m_ui;
    const DebugBand& debug = description().frame.debug;
    if (c.Command4)
        connect(c.Command4, &QPushButton::clicked, this, &TestFrame::askEnergyClear);
    if (c.Command5)
        connect(c.Command5, &QPushButton::clicked, this, &TestFrame::hideShow);
    if (c.CheAutodata)
        connect(c.CheAutodata, &QCheckBox::clicked, this, &TestFrame::autoCheckSwitch);
    if (c.ModeFrame) {
        connect(c.Option2, &QRadioButton::clicked, this, &TestFrame::readingModeEntry);
        connect(c.Option1, &QRadioButton::clicked, this, &TestFrame::debugModeEntry);
    }
    for (const auto& [command, button] : c.calibrationButtons)
        connect(button, &QPushButton::clicked, this, [this, command = command] { this->command(command); });
    if (c.Command2)
        connect(c.Command2, &QPushButton::clicked, this, [this] { m_ui.Text4->clear(); });
    if (c.Command6)
        connect(c.Command6, &QPushButton::clicked, this, [this] { m_ui.Labfhzj->setText(QStringLiteral("0")); });
    for (std::size_t i = 0; i < c.codeButtons.size(); ++i)
        connect(c.codeButtons[i], &QPushButton::clicked, this, [this, b = debug.codeButtons[i]] { codeButton(b); });
    if (c.Com40)
        connect(c.Com40, &QPushButton::clicked, this, &TestFrame::com40);
    for (const OwnInputControls& input : c.inputs)
        for (std::size_t k = 0; k < input.choices.size(); ++k)
            connect(input.choices[k], &QAbstractButton::clicked, this,
                    [this, choice = &input.input->choices[k]] { ownChoice(*choice); });
}

void TestFrame::loadControls()
{
    // Design-disabled controls: disabled here and enabled by nothing.
    const FrameLayout& f = description().frame;
    enable(m_ui.Option1, !f.mode.option1Disabled);
    enable(m_ui.Option2, !f.mode.option2Disabled);
    enable(m_ui.ModeFrame, !f.mode.frameDisabled);
    enable(m_ui.Command5, !f.hideShowDisabled);

    if (m_ui.Option2)
        m_ui.Option2->setChecked(true);
    readingModeEntry();
    for (QPushButton* b : {m_ui.comi, m_ui.Comv, m_ui.Comajfw, m_ui.Comfzjz, m_ui.comzbzj})
        enable(b, false);
    m_ui.Timer2->start();
    m_ui.Label20->setText(QStringLiteral("0:00:00"));
    for (QGroupBox* frame : {m_ui.Fraline, m_ui.Fravolt, m_ui.Fraphase})
        enable(frame, false);
    enable(m_ui.Command7, false);
    enable(m_ui.ComPhaseAngle, false);
    select(m_ui.ComCurren, kCurrentZeroIndex);
    select(m_ui.Comphase, kPhaseZeroIndex);
    select(m_ui.ComVolt, kVoltZeroIndex);
}

void TestFrame::closeEvent(QCloseEvent* e)
{
    std::vector<Pending> pending = std::move(m_pending);
    m_pending.clear();
    TestWindow::closeEvent(e);
    // A calibration asked for from outside gets its answer, once the window is closed (a
    // calibration asked for now is refused): no reply will come.
    for (Pending& p : pending) {
        CommandExchange refused{p.command, p.frame, {}, {}, {}, {}};
        refused.error = p.sent ? QStringLiteral("测试窗口在校准命令的回复到达前已关闭")
                               : QStringLiteral("测试窗口已关闭，校准命令没有发送");
        p.done(refused);
    }
}

void TestFrame::dropControls() { m_ui = {}; }

// On the tool strip: the automatic check's switch, one with CheAutodata either way, and the
// code buttons of the debug band that stand past the window's right edge, in a menu.
void TestFrame::stripTools(QToolBar& strip)
{
    if (QCheckBox* box = m_ui.CheAutodata; box && !box->isHidden()) {
        auto* a = new QAction(toolbarIcon(ToolbarIcon::AutoCheck), box->text(), m_ui.Canvas);
        a->setObjectName(QStringLiteral("autoCheckTool"));
        a->setCheckable(true);
        a->setChecked(box->isChecked());
        a->setEnabled(box->isEnabled());
        connect(a, &QAction::triggered, box, [a, box] {
            box->click(); // as a click on the box: the check switches with it
            a->setChecked(box->isChecked());
        });
        connect(box, &QCheckBox::toggled, a, &QAction::setChecked);
        strip.addAction(a);
        m_ui.autoCheckTool = a;
    }
    std::vector<QPushButton*> codes = m_ui.codeButtons;
    if (m_ui.Com40)
        codes.push_back(m_ui.Com40);
    std::vector<QPushButton*> beyond;
    const int edge = twips(description().clientWidth);
    for (QPushButton* b : codes)
        if (b->mapTo(m_ui.Canvas, QPoint(b->width(), 0)).x() > edge)
            beyond.push_back(b);
    if (beyond.empty())
        return;
    auto* menu = new QMenu(m_ui.Canvas);
    menu->setObjectName(QStringLiteral("codeButtonsMenu"));
    for (QPushButton* b : beyond) {
        QAction* a = menu->addAction(b->text());
        a->setObjectName(b->objectName());
        a->setToolTip(b->toolTip());
        connect(a, &QAction::triggered, b, &QPushButton::click);
    }
    // Each entry as its button stands when the menu opens: enabled with it (the debug mode).
    connect(menu, &QMenu::aboutToShow, menu, [menu, beyond] {
        const QList<QAction*> entries = menu->actions();
        for (std::size_t k = 0; k < beyond.size(); ++k)
            entries[qsizetype(k)]->setEnabled(beyond[k]->isEnabled());
    });
    auto* commands = new QAction(toolbarIcon(ToolbarIcon::Commands), QStringLiteral("调试命令集"), m_ui.Canvas);
    commands->setObjectName(QStringLiteral("codeButtonsTool"));
    commands->setMenu(menu);
    strip.addAction(commands);
    if (auto* button = qobject_cast<QToolButton*>(strip.widgetForAction(commands)))
        button->setPopupMode(QToolButton::InstantPopup);
}

void TestFrame::enableAutoCheck(bool on)
{
    enable(m_ui.CheAutodata, on);
    if (m_ui.autoCheckTool)
        m_ui.autoCheckTool->setEnabled(on);
}

void TestFrame::readingModeEntry()
{
    m_ui.Timer1->setEnabled(true);
    if (!m_ui.Timer2->isActive())
        m_ui.Timer2->start();
    for (QPushButton* b :
         {m_ui.Comv, m_ui.comi, m_ui.Comajfw, m_ui.Comfzjz, m_ui.comzbzj, m_ui.Command7, m_ui.ComPhaseAngle})
        enable(b, false);
    enableAutoCheck(!description().frame.check.cheAutodataDisabled);
    if (description().frame.mode.fraOrderFollowsDebug)
        enable(m_ui.FraOrder, false);
}

void TestFrame::debugModeEntry()
{
    if (m_ui.CheAutodata && m_ui.CheAutodata->isChecked()) {
        m_ui.Option1->setChecked(false);
        m_ui.Option2->setChecked(true);
        readingModeEntry();
        host().messages().inform(QStringLiteral("提示！"), QStringLiteral("请先停止'自动检验数据'再进行调试！"));
        return;
    }
    m_ui.Timer1->setEnabled(false);
    m_ui.Timer2->stop();
    for (QPushButton* b : {m_ui.Comv, m_ui.comi, m_ui.Comajfw, m_ui.comzbzj, m_ui.Command7})
        enable(b, true);
    enableAutoCheck(false);
    enable(m_ui.FraOrder, description().frame.mode.fraOrderFollowsDebug);
}

void TestFrame::hideShow()
{
    if (m_ui.Command5->text() == kHide) {
        setOuterHeight(kHiddenOuterHeight);
        m_ui.Command5->setText(kShow);
    } else {
        setOuterHeight(kShownOuterHeight);
        m_ui.Command5->setText(kHide);
    }
}

void TestFrame::codeButton(const CodeButton& b)
{
    if (description().frame.debug.codesNeedDebugMode && !(m_ui.Option1 && m_ui.Option1->isChecked()))
        return;
    if (b.code)
        m_ui.checkoutsendtxt->setText(QString::fromUtf8(b.code));
    if (b.comfzjz != Switch::Keep)
        enable(m_ui.Comfzjz, b.comfzjz == Switch::Enable);
    if (b.phaseAngle != Switch::Keep)
        enable(m_ui.ComPhaseAngle, b.phaseAngle == Switch::Enable);
}

void TestFrame::com40()
{
    if (m_ui.checkoutsendtxt->text().size() == 2) {
        m_ui.checkoutsendtxt->setText(m_ui.checkoutsendtxt->text() + QStringLiteral("400000"));
        return;
    }
    host().messages().inform(QStringLiteral("输入提示！"), QStringLiteral("文本框中字符有错或已经输入“400000”！"));
}

void TestFrame::autoCheckSwitch()
{
    const bool on = m_ui.CheAutodata->isChecked();
    const CheckSection& s = description().frame.check;
    if (s.current)
        m_ui.Fraline->setEnabled(on);
    if (s.volt)
        m_ui.Fravolt->setEnabled(on);
    if (s.phase)
        m_ui.Fraphase->setEnabled(on);
}

// A choice of the window's own input: what it relabels; its value is read at the next tick.
void TestFrame::ownChoice(const Choice& choice)
{
    for (const auto& [name, text] : choice.relabels)
        if (QLabel* l = m_ui.label(QLatin1String(name)))
            l->setText(QString::fromUtf8(text));
}

// The reading boxes keep what they show over the tick's exchange and take the reply's texts
// once it is in: a box whose text and colour stay the same is not touched, so a steady reading
// costs no layout, no paint and no accessibility event, and a box is never left blank by a
// paint that comes while the reply is awaited.
void TestFrame::beforePoll()
{
    // The text line after an energy clear is for the module cleared, and for no other.
    if (EnergyClearPending && EnergyClearAddress != address())
        EnergyClearPending = false;
    if (m_ui.Text5 && !m_ui.Text5->document()->isEmpty())
        m_ui.Text5->setPlainText(QString());
}

QStringList TestFrame::shownReadings() const
{
    QStringList shown;
    for (int i = 0; i < kMaxBoxes; ++i)
        shown << (m_ui.Text3[i] ? m_ui.Text3[i]->text() : QString());
    return shown;
}

TickInput TestFrame::input(const QByteArray& reply) const
{
    TickInput in = TestWindow::input(reply);
    in.text1 = m_ui.Text1 ? m_ui.Text1->text() : QString();
    in.text2 = m_ui.Text2 ? m_ui.Text2->text() : QString();
    in.autoCheck = m_ui.CheAutodata && m_ui.CheAutodata->isChecked();
    in.points = {selected(m_ui.ComVolt, kVoltZeroIndex), selected(m_ui.ComCurren, kCurrentZeroIndex),
                 selected(m_ui.Comphase, kPhaseZeroIndex)};
    for (int i = 0; i < kMaxBoxes; ++i)
        in.red[std::size_t(i)] = m_ui.Text3[i] && m_red[std::size_t(i)];
    for (const OwnInputControls& own : m_ui.inputs) {
        if (!own.input->input)
            continue;
        int value = own.input->otherwise;
        for (std::size_t k = 0; k < own.choices.size(); ++k)
            if (own.choices[k]->isChecked())
                value = own.input->choices[k].value;
        in.own.set(own.input->input, value);
    }
    return in;
}

// What a tick's decode returned, copied to the widgets once for every window.
void TestFrame::showView(const TickView& v)
{
    // A range box the operator is typing in keeps its text: a check that reads it as 0 computes
    // with 1 without writing it there ("0" on the way to "0.5" must not become "1").
    for (auto [box, text] : {std::pair{m_ui.Text1, &v.text1}, std::pair{m_ui.Text2, &v.text2}})
        if (box && !box->hasFocus())
            setBoxText(box, *text);
    for (const Readout& r : description().frame.readouts.cells) {
        QLineEdit* box = m_ui.Text3[r.index];
        const std::size_t i = std::size_t(r.index);
        setBoxText(box, v.text3[i]);
        // A value longer than its box shows its beginning (the sign and leading digits), and
        // the whole of it in the tool tip.
        if (box->cursorPosition() != 0)
            box->setCursorPosition(0);
        const QString tip = v.outOfBounds[i] ? outOfBoundsText() : v.text3[i];
        if (box->toolTip() != tip)
            box->setToolTip(tip);
        if (m_red[i] != v.red[i]) { // a palette change repolishes the box: only when the colour changes
            m_red[i] = v.red[i];
            setRed(box, v.red[i]);
        }
    }
    select(m_ui.ComVolt, v.points.volt);
    select(m_ui.ComCurren, v.points.current);
    select(m_ui.Comphase, v.points.phase);
    if (m_ui.Text5) {
        // An empty box is known without taking its text out of the document.
        const bool empty = m_ui.Text5->document()->isEmpty();
        if (empty != v.text5.isEmpty() || (!empty && m_ui.Text5->toPlainText() != v.text5))
            m_ui.Text5->setPlainText(v.text5);
        if (v.showText5)
            m_ui.Text5->setVisible(true);
    }
    for (auto it = v.labels.begin(); it != v.labels.end(); ++it)
        if (QLabel* l = m_ui.label(it.key()); l && l->text() != it.value())
            l->setText(it.value());
}

void TestFrame::afterView(const TickView& view, std::uint8_t polled)
{
    if (view.complete)
        sendPendingTextLine(polled);
}

void TestFrame::sendPendingTextLine(std::uint8_t polled)
{
    if (!EnergyClearPending || polled != EnergyClearAddress)
        return;
    EnergyClearPending = false;
    // What comes back is not read; the next poll empties the buffer.
    Request line = makeRequest(ExchangeKind::TextLine, textFrame(EnergyClearAddress));
    line.purpose = kEnergyClearPurpose;
    host().line().exchange(line, [](const QByteArray&) {});
}

void TestFrame::command(Command c)
{
    const WindowDescription& window = description();
    const CommandRow* row = window.commands.row(c);
    if (!row)
        return;
    // Prompts and messages come first, while no job of this window holds the line, so that
    // every open window goes on polling while they are up.
    switch (c) {
    case Command::StandardValues:
        if (!confirmStandardValues(host().messages()))
            return;
        break;
    case Command::RatedValue: {
        const auto cal = ratedValueCalibration(window, address(), m_ui.checkoutsendtxt->text(), shownReadings(),
                                               m_ui.Text1 ? m_ui.Text1->text() : QString(),
                                               m_ui.Text2 ? m_ui.Text2->text() : QString(), host().messages());
        if (!cal)
            return;
        m_ui.checkoutsendtxt->setText(cal->box);
        send(*row, cal->frame);
        return;
    }
    case Command::PhaseCalibration: {
        const PhaseCalibration cal = phaseCalibration(
            window.commands, address(), shownReadings().value(window.commands.powerFactorBox), host().messages());
        if (cal.box)
            m_ui.checkoutsendtxt->setText(*cal.box);
        if (!cal.frame.isEmpty())
            send(*row, cal.frame);
        return;
    }
    default: break;
    }
    send(*row, commandFrame(*row, address()));
}

CommandExchange TestFrame::shown(const CommandRow& row, const QByteArray& frame, const QByteArray& reply)
{
    const ReplyShown s = shownReply(row, reply, m_ui.Labfhzj->text());
    m_ui.Text4->setPlainText(s.text4);
    m_ui.Labfhzj->setText(s.labfhzj);
    return {row.command, frame, reply, s.text4, s.labfhzj, {}};
}

// A command's frame as a job on the line; its reply is shown when it is in.
void TestFrame::send(const CommandRow& row, const QByteArray& frame, Done done)
{
    int pending = -1;
    if (done) {
        pending = m_nextPending++;
        m_pending.push_back({pending, row.command, frame, false, std::move(done)});
    }
    // Where the pending call is (if it is still pending when it is needed).
    auto pendingOf = [this](int id) -> Pending* {
        for (Pending& p : m_pending)
            if (p.id == id)
                return &p;
        return nullptr;
    };
    host().line().post(this, nullptr, [this, r = &row, frame, pending, pendingOf] {
        if (Pending* p = pendingOf(pending))
            p->sent = true;
        host().line().exchange(
            commandRequest(*r, frame), [this, r, frame, pending, pendingOf](const QByteArray& reply) {
                const CommandExchange e = shown(*r, frame, reply);
                if (Pending* p = pendingOf(pending)) {
                    const Done done = std::move(p->done);
                    std::erase_if(m_pending, [pending](const Pending& q) { return q.id == pending; });
                    done(e);
                }
                emit commandDone(e);
            });
    });
}

void TestFrame::calibrate(const CalibrationSend& send, Done done)
{
    CommandExchange refused{Command::RatedValue, send.frame, {}, {}, {}, {}};
    const CommandRow* row = description().commands.row(Command::RatedValue);
    bool listed = false;
    for (const RatedCode& c : ratedCodes(description()))
        listed = listed || send.box.compare(QLatin1String(c.code), Qt::CaseInsensitive) == 0;
    if (!m_ui.Canvas)
        refused.error = QStringLiteral("测试窗口没有打开");
    else if (!row || !listed)
        refused.error = QStringLiteral("本窗口没有额定值校正命令 %1").arg(send.box);
    else if (send.frame.isEmpty() || quint8(send.frame[0]) != address())
        refused.error = QStringLiteral("校准帧不是发往本窗口的模块的");
    if (!refused.error.isEmpty()) {
        done(refused);
        return;
    }
    m_ui.checkoutsendtxt->setText(send.box);
    this->send(*row, send.frame, std::move(done));
}

void TestFrame::askEnergyClear()
{
    host().line().afterJob(this, [this] {
        if (!m_ui.Canvas)
            return;
        const std::uint8_t asked = address();
        const MessageBoxes::Answer answer = host().messages().show(
            MessageBoxes::Icon::Question, QStringLiteral("电量清零"),
            QStringLiteral("确定要清零模块 %1 的电量吗？").arg(rowText(asked)), MessageBoxes::Buttons::YesNoDefaultNo);
        // The window may have closed, or its module moved, while the question was up.
        if (answer == MessageBoxes::Answer::Yes && m_ui.Canvas && address() == asked)
            energyClear();
    });
}

void TestFrame::energyClear()
{
    host().line().post(this, nullptr, [this] {
        const CommandRow* row = description().commands.row(Command::EnergyClear);
        if (!row)
            return;
        EnergyClearPending = true;
        EnergyClearAddress = address();
        m_ui.Timer1->setEnabled(false);
        const QByteArray frame = commandFrame(*row, EnergyClearAddress);
        Request clear = commandRequest(*row, frame);
        clear.purpose = kEnergyClearPurpose;
        host().line().exchange(clear, [this, row, frame](const QByteArray& reply) {
            const CommandExchange e = shown(*row, frame, reply);
            host().reopenPortQuietly();
            // Polling goes on at once, so the readings never look live while they are not; the
            // text line follows the module's next complete reply.
            m_ui.Timer1->setEnabled(true);
            emit commandDone(e);
        });
    });
}

} // namespace rx
