#pragma once
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "testwin/commands.h"
#include "testwin/description.h"
#include "testwin/framelayout.h"
#include "testwin/testhost.h"
#include "testwin/view.h"

class QAction;
class QToolBar;

namespace rx {

// Who a window is and what it polls, as the features that record, plot or calibrate through
// it name them.
struct WindowIdentity {
    WindowId id = WindowId::Diagnost24;
    QString formName;
    QString caption;
    QString model;        // the model code it was opened for
    int address = 0;      // the module it polls
    QString voltageRange; // Text1 as the tick reads it; empty on a window without it
    QString currentRange; // Text2
    int pollingMs = 0;    // Timer1's period
    bool polling = false; // Timer1 running
};

// What a command or the energy clear sent and what came back, as the window showed it.
struct CommandExchange {
    Command command = Command::RatedValue;
    QByteArray frame;
    QByteArray reply;
    QString text4;   // the dump shown
    QString labfhzj; // the count shown
    QString error;   // empty, or why no reply was shown (nothing sent, or the window closed first)
};

// What every test window is: bound to the module it was opened for, polling it with Timer1 on
// the line and decoding each reply with its description's decode, with the elapsed-time clock,
// the address label and the features' tools. The window object lives for the whole run; its
// controls are made anew at every opening and dropped at its closing, while the window state
// below keeps its values.
//
// A window is bound to the module it was opened for: every frame it sends goes to that
// address, whatever row the main window has selected since. A configuration that moves the
// module rebinds the window.
class TestWindow : public QWidget {
    Q_OBJECT
public:
    TestWindow(TestHost& host, WindowDescription description, std::uint8_t address);
    ~TestWindow() override;

    const WindowDescription& description() const { return m_desc; }
    std::uint8_t address() const { return m_address; }
    virtual void bindTo(std::uint8_t address);
    const QString& model() const { return m_model; }
    void setModel(const QString& model) { m_model = model; }
    WindowIdentity identity() const;
    // Whether the window is open (its controls stand).
    bool isOpen() const { return controls().Canvas != nullptr; }
    // The window's action of a tool while it is open; null otherwise.
    QAction* tool(const QString& name) const;
    // The tool strip while the window is open, across the top; null otherwise.
    QToolBar* toolStrip() const { return controls().toolStrip; }
    int toolStripHeight() const;
    // The designed client area: all of the window but the tool strip above it.
    QRect clientArea() const;

    // Window state, kept across openings.
    std::int16_t ElapsedHours = 0;
    std::int16_t ElapsedMinutes = 0;
    std::int16_t ElapsedSeconds = 0;
    QByteArray LastReplyData;

    // What a polling tick reads of the window for a reply, and the view the window's decode
    // makes of it: the tick's own steps, for whoever checks what the window shows.
    virtual TickInput input(const QByteArray& reply) const;
    TickView decode(const TickInput& in) const { return m_desc.decode(in); }

signals:
    // The controls are up, at every opening.
    void opened();
    // After every tick, the view as the window has shown it, complete or not.
    void viewShown(const rx::TickView& view);
    // After every command and energy clear, once its reply is shown.
    void commandDone(const rx::CommandExchange& exchange);
    void closed();

protected:
    TestHost& host() { return m_host; }
    virtual WindowControls& controls() = 0;
    virtual const WindowControls& controls() const = 0;

    // At every opening: the canvas with the window's controls, then (once the window has its
    // size and place) its load steps. At closing, after its own closing steps, the controls go.
    virtual void buildControls() = 0;
    virtual void loadControls() = 0;
    virtual void closing() {}
    virtual void dropControls() = 0;
    // What the window adds to its tool strip after the bench's tools, at every opening.
    virtual void stripTools(QToolBar& /*strip*/) {}

    // The polling tick: before the exchange, the view once the reply is in, what follows it.
    virtual void beforePoll() {}
    virtual void showView(const TickView& view) = 0;
    virtual void afterView(const TickView& view, std::uint8_t polled);
    // The register a tick polls (a window may switch it).
    virtual std::uint16_t pollRegister() const { return m_desc.pollRegister; }

    // The elapsed-time clock (Timer2 on Label20).
    void clockTick();
    void restartClock();
    void stopClock();
    // Check1: Text6 as Timer1's period, or back to 100 ms.
    void pollingPeriod();
    void setOuterHeight(int twipsHeight);

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void load();
    void tick();
    void buildTools();
    void buildToolStrip();

    TestHost& m_host;
    WindowDescription m_desc;
    std::uint8_t m_address;
    QString m_model;
};

} // namespace rx
