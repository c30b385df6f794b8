/*
 * Gives the wizard a view of a live test window and carries its orders back through the window's
 * own controls. The window's signals are passed on as the binding's own. Calibration and the
 * automatic check exist only on a TestFrame, so each of those calls casts the window afresh and
 * handles a null result.
 */
#include "wizard/windowbinding.h"

#include <QCheckBox>
#include <QRadioButton>

#include "testwin/testframe.h"

namespace rx::wizard {
namespace {

TestFrame* frameOf(TestWindow* w) { return qobject_cast<TestFrame*>(w); }

} // namespace

WindowBinding::WindowBinding(TestWindow& window, const TestHost& host)
    : BoundWindow(&window), m_window(&window), m_host(host)
{
    connect(&window, &TestWindow::viewShown, this, &BoundWindow::viewShown);
    connect(&window, &TestWindow::closed, this, &BoundWindow::closed);
}

WindowIdentity WindowBinding::identity() const
{
    WindowIdentity id = m_window->identity();
    // The single-channel window measures a current when its channel type says so; its one
    // range box then holds amperes.
    if (id.id == WindowId::DiagnostML24) {
        const auto* current = m_window->findChild<QRadioButton*>(QStringLiteral("Option5"));
        if (current && current->isChecked())
            std::swap(id.voltageRange, id.currentRange);
    }
    return id;
}

calrun::Calibrator* WindowBinding::calibrator()
{
    TestFrame* frame = frameOf(m_window);
    return frame && frame->description().commands.row(Command::RatedValue) ? this : nullptr;
}

void WindowBinding::holdCheck(bool hold)
{
    TestFrame* frame = frameOf(m_window);
    QCheckBox* check = frame ? frame->ui().CheAutodata : nullptr;
    if (hold) {
        // Only a box found unticked is marked, so one the technician had ticked already stays
        // ticked at the release.
        m_ticked = check && !check->isChecked();
        if (m_ticked)
            check->click();
        return;
    }
    // click() toggles, so a box the technician has unticked meanwhile must be skipped or it would
    // be ticked again.
    if (m_ticked && check && check->isChecked())
        check->click();
    m_ticked = false;
}

void WindowBinding::send(const CalibrationSend& send, Done done)
{
    TestFrame* frame = frameOf(m_window);
    // The failure still goes through done, so the caller gets an answer.
    if (!frame) {
        done({{}, {}, QStringLiteral("测试窗口已关闭")});
        return;
    }
    frame->calibrate(send, [done](const CommandExchange& x) { done({x.reply, x.labfhzj, x.error}); });
}

} // namespace rx::wizard
