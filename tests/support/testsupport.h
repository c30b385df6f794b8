#pragma once
#include <QList>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

#include "app/bench.h"
#include "link/line.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "sim/endpoint.h"
#include "sim/module.h"
#include "sim/virtualline.h"
#include "testwin/testframe.h"
#include "testwin/testwindow.h"

// A test that needs a pseudo-terminal as such (rxsim in a process of its own, the device's
// file, its rights and links) skips where the virtual lines are served inside the process.
#define RX_NEEDS_PTY()                                                                              \
    do {                                                                                            \
        if (rx::sim::inProcessLines())                                                              \
            QSKIP("needs a pseudo-terminal: the virtual lines are served inside the process here"); \
    } while (false)

// A test that reads a PDF through pdftotext (poppler-utils, a Linux tool) skips where there is
// none on Windows; on Linux it fails without it.
#ifdef Q_OS_WIN
#define RX_NEEDS_PDFTOTEXT()                                                                   \
    do {                                                                                       \
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())             \
            QSKIP("reads the PDF with pdftotext (poppler-utils), which this Windows has not"); \
    } while (false)
#else
#define RX_NEEDS_PDFTOTEXT() static_cast<void>(0)
#endif

// What wine cannot give as Windows does (its fonts, for the widths of texts): a test on it
// skips there, saying why.
#define RX_SKIP_UNDER_WINE(reason)        \
    do {                                  \
        if (rxtest::underWine())          \
            QSKIP("under wine: " reason); \
    } while (false)

namespace rxtest {

// Whether the tests run on wine rather than on Windows itself.
bool underWine();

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
    QString load(const QString& app, const QString& section, const QString& key) const override
    {
        for (auto it = written.crbegin(); it != written.crend(); ++it)
            if (it->app == app && it->section == section && it->key == key)
                return it->value;
        return {};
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
    // The bench keeps its settings in 'store' when one is given (a store that outlives the
    // rig, for a restart), else in 'settings'.
    explicit BenchOnLine(const QStringList& modules = {}, const QString& com1 = {}, rx::SettingsStore* store = nullptr);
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

// A module behaviour whose measurement registers are the test's to set (nothing else changes
// them), that takes every write and answers every private command with a reply of a fixed
// length (address, 0xD3, the sub-command, filler, CRC): 'shortReply' bytes to a short command,
// 'longReply' to a long one.
class FixedPrivateReplies final : public rx::sim::Behaviour {
public:
    FixedPrivateReplies(int shortReply, int longReply) : m_short(shortReply), m_long(longReply) {}
    void update(rx::sim::Module&, double) override {}
    rx::sim::PrivateResult handlePrivate(rx::sim::Module&, const rx::sim::PrivateCommand& c, double) override
    {
        return rx::sim::PrivateResult::reply(c.isLong() ? m_long : m_short);
    }

private:
    int m_short;
    int m_long;
};

// A module of a model whose registers the test sets, answering private commands with replies
// of the given lengths; by default those the module windows wait for: 10 bytes to a short
// command, 8 to a long one.
std::unique_ptr<rx::sim::Module> settableModule(const QByteArray& model, std::uint8_t address = 1, int shortReply = 10,
                                                int longReply = 8);

// Opens a rig's window as a technician does: scan the module's address, click its row, Test.
struct AsTechnician {};
inline constexpr AsTechnician asTechnician{};

// A bench with one module on the line and a test window open on it: the window of a model code
// through the dispatch table, the window the module's model opens as a technician opens it, or
// a window the test makes (a variant of a window), which the rig then owns.
class WindowRig : public BenchOnLine {
public:
    using MakeWindow = std::function<std::unique_ptr<rx::TestWindow>(rx::TestHost&, std::uint8_t address)>;

    // Module 1 of a model (its own behaviour: "ZZZZ" is a plain module whose registers the
    // test sets), or a module made by the test.
    WindowRig(const QString& moduleModel, const QString& windowModel);
    WindowRig(std::unique_ptr<rx::sim::Module> module, const QString& windowModel);
    // When the window does not open this way, w stays null for the test to check.
    WindowRig(const QString& moduleModel, AsTechnician);
    WindowRig(std::unique_ptr<rx::sim::Module> module, AsTechnician);
    WindowRig(std::unique_ptr<rx::sim::Module> module, const MakeWindow& make);
    ~WindowRig();

    rx::TestWindow* w = nullptr;
    // The window as its own class; null when it is another.
    template <class Window> Window* window() const { return qobject_cast<Window*>(w); }
    // The window as a test frame; with an identity, only when it is that window.
    rx::TestFrame* frame() const { return window<rx::TestFrame>(); }
    rx::TestFrame* frame(rx::WindowId id) const;
    // The frame's controls (the window must be a frame).
    const rx::FrameControls& ui() const;
    rx::sim::Module& module() const;
    QString box(int i) const;
    // Waits until n more requests have gone out and the line is idle again.
    bool waitPoll(int n = 1);
    // Requests of the module since the last clearRecords(), polls left out.
    QList<QByteArray> commands() const;

private:
    void openByModel(const QString& windowModel);
    void openAsTechnician();
    void show(const MakeWindow& make);

    std::uint8_t m_address = 1;
    std::unique_ptr<rx::TestWindow> m_made;
};

// A table test's rows, one per test window: the model code of a module each window opens for.
inline void modelPerWindowRows()
{
    QTest::addColumn<QString>("model");
    for (const char* model : {"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"})
        QTest::newRow(model) << model;
}

// Replaces a box's text as a user does: select all, delete, type.
void type(QWidget* box, const QString& text);
// Replaces a box's text as a Chinese input method enters it: select all, delete, then the
// text committed.
void enter(QWidget* box, const QString& text);
void click(QWidget* button);

// Answers the file dialog that 'owner' has up (waiting for it up to 3 s) with a path, in a
// name filter when one is given, as a user does: the name typed in, then Save. Whether the
// dialog came and went.
bool answerFileDialog(QWidget* owner, const QString& path, const QString& nameFilter = {});

// Presses a window's hide/show button twice: the window's outer height becomes 3700 twips,
// then 7965, and the caption follows. (The offscreen platform draws no frame: the outer
// height is the client height.)
void hideShowRoundTrip(rx::TestFrame* w);

// The part of a widget inside its window's client area and not clipped away by the frames
// that hold it; whether that is all of it, and whether it is none of it.
QRect visiblePart(const QWidget* widget);
inline bool whollyInView(const QWidget* w) { return visiblePart(w).size() == w->size(); }
inline bool outOfView(const QWidget* w) { return visiblePart(w).isEmpty(); }

// The text of each page of a PDF as pdftotext (poppler-utils) reads it, the spaces left out
// (it drops some between Chinese and figures); none where it cannot be read.
QStringList pdfPages(const QString& path);

} // namespace rxtest
