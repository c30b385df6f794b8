/*
 * Plays one module's test window as a loop. A timer tick sends the poll, the reply is joined with
 * the last view into a TickInput, the window's decode makes the next view of it, and viewShown
 * passes that on. m_last and m_lastReplyData carry state between polls, so each decode builds on
 * the one before.
 */
#include "station/headlesswindow.h"

#include "link/frames.h"
#include "link/line.h"
#include "testwin/calibration.h"

namespace rx::station {

HeadlessWindow::HeadlessWindow(Line& line, const WindowDescription& window, std::uint8_t address, const QString& text1,
                               const QString& text2, QObject* parent)
    : QObject(parent), m_line(line), m_window(window), m_address(address)
{
    m_last.text1 = text1;
    m_last.text2 = text2;
    m_timer = new LineTimer(
        m_line, this, [this] { tick(); }, this);
    m_timer->setInterval(m_window.timer1Ms);
}

// Work waiting on the line under this owner holds lambdas that capture it, so it is withdrawn
// before the members go.
HeadlessWindow::~HeadlessWindow() { m_line.cancel(this); }

void HeadlessWindow::setPolling(bool on) { m_timer->setEnabled(on); }

TickInput HeadlessWindow::input(const QByteArray& reply) const
{
    TickInput in;
    in.reply = reply;
    in.address = m_address;
    in.lastReplyData = m_lastReplyData;
    in.text1 = m_last.text1;
    in.text2 = m_last.text2;
    in.autoCheck = true;
    in.points = m_last.points;
    in.red = m_last.red;
    // The window's own inputs read as nothing chosen, as at every opening.
    for (const OwnInput& own : m_window.frame.inputs)
        if (own.input)
            in.own.set(own.input, own.otherwise);
    return in;
}

void HeadlessWindow::tick()
{
    m_line.exchange(pollRequest(m_address, m_window.registers, m_window.pollRegister), [this](const QByteArray& reply) {
        m_last = m_window.decode(input(reply));
        m_lastReplyData = m_last.lastReplyData;
        emit viewShown(m_last);
    });
}

void HeadlessWindow::send(const CalibrationSend& send, Done done)
{
    const CommandRow* row = m_window.commands.row(Command::RatedValue);
    if (!row) {
        done({{}, {}, QStringLiteral("本窗口没有额定值校正命令")});
        return;
    }
    // The frame is copied and done moved into the closure, as the posted work may run after send
    // has returned and the caller's CalibrationSend is gone.
    m_line.post(this, nullptr, [this, row, frame = send.frame, done = std::move(done)] {
        m_line.exchange(commandRequest(*row, frame), [row, done](const QByteArray& reply) {
            done({reply, shownReply(*row, reply, QStringLiteral("0")).labfhzj, {}});
        });
    });
}

} // namespace rx::station
