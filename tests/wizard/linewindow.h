#pragma once
// A test window as the wizard sees it, without its widgets: it polls one module of a virtual
// line over a real pseudo-terminal through the bench's own serial control and line, decodes
// each reply with the window's own decode (its automatic check on while the wizard holds it),
// and sends rated-value calibration frames as a job on the line with the window's command
// row, as the window's command path does.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "link/line.h"
#include "link/portmap.h"
#include "link/serialcontrol.h"
#include "sim/virtualline.h"
#include "testwin/calibration.h"
#include "testwin/testframe.h"
#include "wizard/boundwindow.h"

namespace rxtest {

class LineWindow final : public rx::wizard::BoundWindow, public rx::calrun::Calibrator {
public:
    LineWindow(rx::sim::VirtualLine& line, rx::FrameDescription description, rx::wizard::WindowIdentity identity)
        : m_desc(std::move(description)), m_identity(std::move(identity))
    {
        QString why;
        rx::PortMap map;
        map.set(1, line.slavePath());
        port = std::make_unique<rx::SerialControl>(map);
        if (!port->open(&why))
            qFatal("cannot open the virtual line: %s", qPrintable(why));
        wire = std::make_unique<rx::Line>(*port);
        timer = std::make_unique<rx::LineTimer>(*wire, this, [this] { tick(); });
        timer->setInterval(m_identity.pollingMs);
        timer->setEnabled(true);
    }
    ~LineWindow() override
    {
        timer.reset();
        wire.reset();
        port.reset();
    }

    rx::wizard::WindowIdentity identity() const override { return m_identity; }
    rx::calrun::Calibrator* calibrator() override
    {
        return rx::commandRow(m_desc.id, rx::Command::RatedValue) ? this : nullptr;
    }
    void holdCheck(bool hold) override
    {
        held << hold;
        m_check = hold;
    }

    void send(const rx::CalibrationSend& s, Done done) override
    {
        sent << s.frame;
        const rx::CommandRow* row = rx::commandRow(m_desc.id, rx::Command::RatedValue);
        wire->post(this, nullptr, [this, row, s, done] {
            wire->exchange(rx::commandRequest(*row, s.frame), [this, row, done](const QByteArray& reply) {
                const rx::ReplyShown shown = rx::shownReply(*row, reply, m_count);
                m_count = shown.labfhzj;
                done({reply, shown.labfhzj, {}});
            });
        });
    }

    // Closes the window: no more polls, and the wizard is told.
    void close()
    {
        timer->setEnabled(false);
        emit closed();
    }

    rx::wizard::WindowIdentity& id() { return m_identity; }
    int views = 0;
    QList<bool> held;            // holdCheck() as called
    QList<QByteArray> sent;      // calibration frames handed to the window

    std::unique_ptr<rx::SerialControl> port;
    std::unique_ptr<rx::Line> wire;
    std::unique_ptr<rx::LineTimer> timer;

private:
    void tick()
    {
        const std::uint8_t addr = std::uint8_t(m_identity.address);
        const int registers = m_desc.registers;
        rx::Request poll = rx::makeRequest(rx::ExchangeKind::X3, rx::pollFrame(addr, std::uint16_t(registers), m_desc.pollRegister),
                                           5 + 2 * registers);
        poll.complete = [addr, registers](const QByteArray& r) { return rx::isReadReply(r, addr, registers); };
        wire->exchange(poll, [this, addr](const QByteArray& reply) {
            rx::TickInput in;
            in.reply = reply;
            in.address = addr;
            in.lastReplyData = m_last.lastReplyData;
            in.text1 = m_identity.voltageRange;
            in.text2 = m_identity.currentRange;
            in.autoCheck = m_check;
            in.points = m_last.points;
            in.red = m_check ? m_last.red : std::array<bool, rx::kMaxBoxes>{};
            m_last = m_desc.decode(in);
            ++views;
            emit viewShown(m_last);
        });
    }

    rx::FrameDescription m_desc;
    rx::wizard::WindowIdentity m_identity;
    bool m_check = false;
    rx::TickView m_last;
    QString m_count = QStringLiteral("0");
};

} // namespace rxtest
