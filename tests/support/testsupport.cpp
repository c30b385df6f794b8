/*
 * Runs the bench on a virtual line within the test program and drives its windows with mouse,
 * keyboard and input method events. The base rig opens the line, maps the ports to it and gives
 * the bench scripted message boxes, recorded settings and a fixed screen; the derived rig adds one
 * module and one open test window. The waiting helpers run the event loop until the line's request
 * record, its idle state or a window changes, or until a time limit passes. A line, port or window
 * that is essential to a rig ends the program through qFatal when it cannot be had.
 */
#include "testsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/frmComm.h"
#include "app/registry.h"
#include "link/frames.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace rxtest {

bool underWine()
{
#ifdef Q_OS_WIN
    // Wine's ntdll has an entry of its own that Windows' has not.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // GetModuleHandleW takes no reference on the library, so there is nothing to release.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// The box is recorded first, then whileUp runs, and only then is the script read, so the hook can
// still queue the answer to the very box it was called for.
rx::MessageBoxes::Answer ScriptedMessages::show(Icon icon, const QString& title, const QString& text, Buttons buttons)
{
    shown.append({icon, title, text, buttons});
    if (whileUp)
        whileUp(shown.last());
    if (!answers.isEmpty())
        return answers.takeFirst();
    // The sets whose default is Cancel or No are answered Ok and Yes here: a test of the refusal
    // has to put that answer in the script.
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::OkCancelDefaultCancel: return Answer::Ok;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::YesNoDefaultNo: return Answer::Yes;
    }
    return Answer::Ok;
}

QStringList ScriptedMessages::texts() const
{
    QStringList l;
    for (const Shown& s : shown)
        l << s.text;
    return l;
}

QString RecordingSettings::value(const QString& key) const
{
    // Searched from the end, so the latest write wins. App and section are not compared: the same
    // key saved under two sections gives whichever was written last. A key saved as empty looks
    // like one never saved.
    for (auto it = written.crbegin(); it != written.crend(); ++it)
        if (it->key == key)
            return it->value;
    return {};
}

ScriptedSlave::ScriptedSlave()
{
    QString why;
    m_end = rx::sim::openVirtualEndpoint(&m_context, &m_path, &why);
    if (!m_end)
        qFatal("cannot open a virtual line: %s", qPrintable(why));
    // The bench writes each frame at once, so each read is one request.
    m_end->onBytes = [this](const QByteArray& request) {
        requests << request;
        // The reply is worked out when the request arrives but sent from the event loop, even with
        // a delay of 0. The timer hangs on m_context, so a reply still pending when this object
        // goes is dropped.
        const QByteArray reply = answer ? answer(request) : QByteArray();
        if (!reply.isEmpty())
            QTimer::singleShot(delayMs, &m_context, [this, reply] { send(reply); });
    };
}

ScriptedSlave::~ScriptedSlave() = default;

void ScriptedSlave::send(const QByteArray& bytes) { m_end->send(bytes); }

Poller::Poller(rx::Line& line, std::uint8_t address)
    : m_timer(line, &m_owner, [this, &line, address] {
          line.exchange(rx::makeRequest(rx::ExchangeKind::Poll, rx::pollFrame(address, 1), 7),
                        [this](const QByteArray&) { ++polls; });
      })
{
    m_timer.setInterval(100);
    m_timer.setEnabled(true);
}

// The hook keeps a reference to the poller and the list's pointer, so both must outlive any box
// shown through these messages.
void holdBoxesWhilePolling(ScriptedMessages& messages, Poller& poller, QList<bool>* polledWhileUp)
{
    messages.whileUp = [&poller, polledWhileUp](const ScriptedMessages::Shown&) {
        // Two more polls, not one, because the first to be counted may have been under way when
        // the box came up: with 5 counted so far, the wait ends at 7.
        const int before = poller.polls;
        *polledWhileUp << QTest::qWaitFor([&] { return poller.polls >= before + 2; }, 3000);
    };
}

BenchOnLine::BenchOnLine(const QStringList& modules, const QString& com1, rx::SettingsStore* store)
{
    QString why;
    if (!sim.openPty(&why))
        qFatal("cannot open a virtual line: %s", qPrintable(why));
    // Each entry is "address:model": "1:W247" puts a W247 at address 1. An address that is not a
    // number becomes 0.
    for (const QString& m : modules) {
        const QStringList parts = m.split(QLatin1Char(':'));
        sim.addModule(std::uint8_t(parts.value(0).toInt()), parts.value(1).toLatin1());
    }
    rx::PortMap map;
    map.set(1, com1.isEmpty() ? sim.slavePath() : com1);
    map.set(2, QStringLiteral("/dev/rxbench-no-such-device"));
    map.set(3, sim.slavePath()); // a second name for the same line
    bench = std::make_unique<rx::Bench>(map, rx::Platform{messages, store ? *store : settings, screen});
    bench->main()->show();
    if (!QTest::qWaitForWindowExposed(bench->main()))
        qWarning("main window not exposed");
}

BenchOnLine::~BenchOnLine()
{
    // The line is closed in this body, before members are destroyed, so the bench has to be
    // released by hand first.
    bench.reset();
    sim.close();
}

rx::frmComm& BenchOnLine::main() const { return *bench->main(); }

QWidget* BenchOnLine::window(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(objectName) && w->isVisible())
            return w;
    return nullptr;
}

int BenchOnLine::shownCount(const char* objectName)
{
    int n = 0;
    // The whole condition is what gets added: 1 for a visible window of that name, 0 otherwise.
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->objectName() == QLatin1String(objectName) && w->isVisible();
    return n;
}

bool BenchOnLine::scan(int first, int last, int timeoutMs)
{
    bench->showSearch();
    QWidget* dialog = window("frmSearch");
    if (!dialog)
        return false;
    // The names run against the order: Text2 takes the start of the range, Text1 its end.
    auto* from = dialog->findChild<QLineEdit*>(QStringLiteral("Text2"));
    auto* to = dialog->findChild<QLineEdit*>(QStringLiteral("Text1"));
    from->setText(QString::number(first));
    to->setText(QString::number(last));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
    // The time limit covers only the progress window; waitIdle adds its own, so the defaults allow
    // up to 20 s and then 5 s.
    return QTest::qWaitFor([] { return !window("frmSearching"); }, timeoutMs) && waitIdle();
}

void BenchOnLine::clickRow(int index)
{
    QTreeWidget* lv = main().LV;
    QTreeWidgetItem* item = lv->topLevelItem(index);
    // Scrolling comes before the rectangle is read, as a row out of view would put the click
    // outside the viewport. The rectangle is in viewport coordinates, hence the click on the
    // viewport and not on the tree.
    lv->scrollToItem(item);
    const QRect r = lv->visualItemRect(item);
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, r.center());
}

bool BenchOnLine::waitIdle(int timeoutMs)
{
    if (!QTest::qWaitFor([this] { return bench->line().idle() && bench->line().queueLength() == 0; }, timeoutMs))
        return false;
    // What waited for the last job to end (its messages) comes now.
    QCoreApplication::processEvents();
    return true;
}

std::unique_ptr<rx::sim::Module> settableModule(const QByteArray& model, std::uint8_t address, int shortReply,
                                                int longReply)
{
    return std::make_unique<rx::sim::Module>(address, model,
                                             std::make_unique<FixedPrivateReplies>(shortReply, longReply));
}

// The "1:" prefix has to agree with the initial value of m_address, which this constructor leaves
// alone.
WindowRig::WindowRig(const QString& moduleModel, const QString& windowModel)
    : BenchOnLine({QStringLiteral("1:") + moduleModel})
{
    openByModel(windowModel);
}

WindowRig::WindowRig(std::unique_ptr<rx::sim::Module> module, const QString& windowModel)
{
    // The address is read from the module the line returns, since the pointer passed in has been
    // moved from.
    m_address = sim.addModule(std::move(module)).address();
    openByModel(windowModel);
}

WindowRig::WindowRig(const QString& moduleModel, AsTechnician) : BenchOnLine({QStringLiteral("1:") + moduleModel})
{
    openAsTechnician();
}

WindowRig::WindowRig(std::unique_ptr<rx::sim::Module> module, AsTechnician)
{
    m_address = sim.addModule(std::move(module)).address();
    openAsTechnician();
}

WindowRig::WindowRig(std::unique_ptr<rx::sim::Module> module, const MakeWindow& make)
{
    m_address = sim.addModule(std::move(module)).address();
    if (!bench->ensurePortOpen(false))
        qFatal("port");
    m_made = make(*bench, m_address);
    // w only points at the window; m_made owns it.
    w = m_made.get();
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qFatal("the window made by the test is not exposed");
}

void WindowRig::openByModel(const QString& windowModel)
{
    if (!bench->ensurePortOpen(false))
        qFatal("port");
    w = bench->registry().open(*bench, windowModel, m_address);
    if (!w || !QTest::qWaitForWindowExposed(w))
        qFatal("no window for %s", qPrintable(windowModel));
}

void WindowRig::openAsTechnician()
{
    // The range is this one address, so the module found is expected in row 0, the row clicked
    // below.
    if (!scan(m_address, m_address)) {
        qWarning("the scan of address %d did not end", m_address);
        return;
    }
    clickRow(0);
    QTest::mouseClick(main().Command4, Qt::LeftButton);
    const rx::TestWindowKind* kind = bench->registry().kindFor(QString::fromLatin1(module().model()).trimmed());
    w = kind ? bench->registry().window(kind->id, m_address) : nullptr;
    if (w && !QTest::qWaitForWindowExposed(w))
        w = nullptr;
}

WindowRig::~WindowRig()
{
    // w may point at the window m_made owns, so it is closed before that is released. The base
    // destructor runs afterwards, so bench and line still exist here.
    if (w)
        w->close();
    m_made.reset();
}

rx::sim::Module& WindowRig::module() const { return *sim.module(m_address); }

rx::TestFrame* WindowRig::frame(rx::WindowId id) const
{
    rx::TestFrame* f = frame();
    return f && f->description().id == id ? f : nullptr;
}

const rx::FrameControls& WindowRig::ui() const
{
    rx::TestFrame* f = frame();
    if (!f)
        qFatal("the window is no test frame");
    return f->ui();
}

// A missing box and an empty one both give an empty string.
QString WindowRig::box(int i) const { return ui().Text3[i] ? ui().Text3[i]->text() : QString(); }

bool WindowRig::waitPoll(int n)
{
    // Counted from the moment of the call, and commands count as well as polls: with 4 requests
    // recorded and n = 1, the fifth of either kind ends the first wait.
    const qsizetype before = sim.requests().size();
    return QTest::qWaitFor([&] { return sim.requests().size() >= before + n; }, 5000)
           && QTest::qWaitFor([&] { return bench->line().idle(); }, 2000);
}

QList<QByteArray> WindowRig::commands() const
{
    QList<QByteArray> l;
    // A poll is told by its 8 bytes and a second byte of 0x03. The size is tested first, so a
    // shorter frame is never indexed; a 0x03 frame of another length is kept.
    for (const QByteArray& r : sim.requests())
        if (!(r.size() == 8 && quint8(r[1]) == 0x03))
            l << r;
    return l;
}

void type(QWidget* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

void enter(QWidget* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // The text arrives as one commit without key events, unlike in type(), where each character is
    // a key press.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(box, &commit);
}

void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

bool answerFileDialog(QWidget* owner, const QString& path, const QString& nameFilter)
{
    QFileDialog* d = nullptr;
    // The search is repeated on each try, so d ends up as the dialog that is visible. It must be a
    // child of the owner.
    if (!QTest::qWaitFor([&] { return (d = owner->findChild<QFileDialog*>()) && d->isVisible(); }, 3000))
        return false;
    if (!nameFilter.isEmpty())
        d->selectNameFilter(nameFilter);
    // These object names belong to Qt's own widget dialog; a native one has no such children, and
    // the answer is then false.
    auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return false;
    // What typing the name into the dialog amounts to (its completer's popup would take the
    // keys on the offscreen platform).
    d->selectFile(path);
    // An existing file is selected only once the dialog has read its folder: its name stands
    // in the name box at once.
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
    click(buttons->button(QDialogButtonBox::Save));
    return QTest::qWaitFor([&] { return !owner->findChild<QFileDialog*>(); }, 3000);
}

// QCOMPARE returns from this function alone on a failure, so the calling test goes on. The window
// must start with its lower part shown; the caption names what the next press does.
void hideShowRoundTrip(rx::TestFrame* w)
{
    QTest::mouseClick(w->ui().Command5, Qt::LeftButton);
    QCOMPARE(w->frameGeometry().height() - w->toolStripHeight(), rx::twips(3700));
    QCOMPARE(w->ui().Command5->text(), QString("打开调试窗口"));
    QTest::mouseClick(w->ui().Command5, Qt::LeftButton);
    QCOMPARE(w->frameGeometry().height() - w->toolStripHeight(), rx::twips(7965));
    QCOMPARE(w->ui().Command5->text(), QString("隐藏调试窗口"));
}

QRect visiblePart(const QWidget* widget)
{
    QRect r = widget->rect();
    // Each step moves the rectangle into the parent's coordinates and clips it there: a 100 x 20
    // widget at x = 250 in a parent 300 wide keeps 50 x 20. The result is in the outermost
    // ancestor's coordinates.
    for (const QWidget* w = widget; w->parentWidget(); w = w->parentWidget()) {
        r.translate(w->pos());
        r &= w->parentWidget()->rect();
    }
    return r;
}

QStringList pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so the split leaves an empty piece at the end:
    // "A\fB\f" gives three pieces for two pages. Only one piece is dropped, so a blank last page
    // still counts.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' ')).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace rxtest
