#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/bench.h"
#include "link/line.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "sim/endpoint.h"
#include "sim/virtualline.h"
#include "testwin/testframe.h"

namespace rxtest {

// Message boxes that never block: each is recorded and answered from a script (OK, or the
// first button of the set, when the script is empty).
class ScriptedMessages final : public rx::MessageBoxes {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        Buttons buttons;
    };
    QList<Shown> shown;
    QList<Answer> answers;
    // Called while a box is up, before it is answered. A test may run the event loop here,
    // as a modal box does until the operator answers it.
    std::function<void(const Shown&)> whileUp;

    Answer show(Icon icon, const QString& title, const QString& text, Buttons buttons) override;
    QStringList texts() const;
};

class FixedScreen final : public rx::ScreenInfo {
public:
    QSize screen{1920, 1080};
    QSize size() const override { return screen; }
};

// A settings store that keeps what was written, in order.
class RecordingSettings final : public rx::SettingsStore {
public:
    struct Entry {
        QString app, section, key, value;
    };
    QList<Entry> written;
    void save(const QString& app, const QString& section, const QString& key, const QString& value) override
    {
        written.append({app, section, key, value});
    }
    QString value(const QString& key) const;
};

// A pseudo-terminal whose far end answers each frame the bench sends with whatever bytes the
// test scripts for it, including bytes no module would send, and can put any bytes on the line.
class ScriptedSlave {
public:
    ScriptedSlave();
    ~ScriptedSlave();

    QString slavePath() const { return m_path; }
    // The reply to a request frame; empty for none. Sent after delayMs.
    std::function<QByteArray(const QByteArray& request)> answer;
    int delayMs = 0;
    QList<QByteArray> requests;
    void send(const QByteArray& bytes);

private:
    QObject m_context;
    QString m_path;
    std::unique_ptr<rx::sim::Endpoint> m_end;
};

// Another window's polling on the same line: a timer of its own owner that reads one register
// of the module at 'address' every 100 ms. Counts the polls whose exchange has ended.
class Poller {
public:
    Poller(rx::Line& line, std::uint8_t address);
    int polls = 0;

private:
    QObject m_owner;
    rx::LineTimer m_timer;
};

// Keeps every message box up until the poller has polled twice more (at most 3 s), and records
// for each box whether it did: the line is free while a box is up.
void holdBoxesWhilePolling(ScriptedMessages& messages, Poller& poller, QList<bool>* polledWhileUp);

// A bench whose Com1 is a pseudo-terminal served by a virtual module line in the same
// thread (or the device given). The bench closes its port before the line goes.
class BenchOnLine {
public:
    explicit BenchOnLine(const QStringList& modules = {}, const QString& com1 = {});
    ~BenchOnLine();

    rx::sim::VirtualLine sim;
    ScriptedMessages messages;
    RecordingSettings settings;
    FixedScreen screen;
    std::unique_ptr<rx::Bench> bench;

    rx::frmComm& main() const;
    // Top-level window of a class by object name, if one is shown.
    static QWidget* window(const char* objectName);
    // How many top-level windows of that object name are shown.
    static int shownCount(const char* objectName);
    // Runs the scan-range dialog with the given range and waits for the scan to end.
    bool scan(int first, int last, int timeoutMs = 20000);
    // Clicks a row of the module list as a user does.
    void clickRow(int index);
    // Waits until the line has no job in progress or queued, and what waited for the last
    // job to end has run.
    bool waitIdle(int timeoutMs = 5000);
};

// Where the outer frame of a window centred on the tests' fixed 1920 x 1080 screen stands.
inline QPoint centredTopLeft(const QWidget* w)
{
    const QRect f = w->frameGeometry();
    return QPoint((1920 - f.width()) / 2, (1080 - f.height()) / 2);
}

// A bench with one module at address 1 (any model: "ZZZZ" is a plain module whose registers
// the test sets) and the test window of a model code opened on it through the dispatch table.
class WindowRig : public BenchOnLine {
public:
    WindowRig(const QString& moduleModel, const QString& windowModel);
    // The same with a module made by the test (its own behaviour) at address 1.
    WindowRig(std::unique_ptr<rx::sim::Module> module, const QString& windowModel);
    ~WindowRig();

    rx::TestFrame* w = nullptr;
    rx::sim::Module& module() const;
    QString box(int i) const;
    // Waits until n more requests have gone out and the line is idle again.
    bool waitPoll(int n = 1);
    // Requests of the module since the last clearRecords(), polls left out.
    QList<QByteArray> commands() const;

private:
    void open(const QString& windowModel);
};

// A module behaviour that answers every private command with a reply of a fixed length
// (address, 0xD3, the sub-command, filler, CRC); its registers are the test's to set.
class FixedPrivateReplies final : public rx::sim::Behaviour {
public:
    explicit FixedPrivateReplies(int length) : m_length(length) {}
    void update(rx::sim::Module&, double) override {}
    std::optional<rx::sim::ExceptionCode> checkWrite(const rx::sim::Module&, std::uint16_t, std::uint16_t) const override
    {
        return std::nullopt;
    }
    rx::sim::PrivateResult handlePrivate(rx::sim::Module&, const rx::sim::PrivateCommand&, double) override
    {
        return rx::sim::PrivateResult::reply(m_length);
    }

private:
    int m_length;
};

} // namespace rxtest
