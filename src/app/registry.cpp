/*
 * Maps a model code to a kind of test window and keeps the windows made, keyed by kind and module
 * address. open() looks up the kind, makes or reuses the window, runs the opening callback if it
 * is not visible, and shows it. readdress() moves the entries when a module changes address. The
 * map holds guarded pointers, so a window deleted elsewhere reads as null and is made anew by the
 * next open().
 */
#include "app/registry.h"

#include "platform/screen.h"
#include "testwin/testwindow.h"

namespace rx {

const TestWindowKind* TestWindowRegistry::kindFor(const QString& model) const
{
    for (const TestWindowKind& k : m_kinds)
        if (k.models.contains(model, Qt::CaseSensitive))
            return &k;
    return nullptr;
}

TestWindow* TestWindowRegistry::window(WindowId id, int address) const
{
    const auto it = m_windows.find({id, address});
    return it == m_windows.end() ? nullptr : it->second.data();
}

TestWindow* TestWindowRegistry::window(WindowId id) const
{
    const auto last = m_lastShown.find(id);
    return last == m_lastShown.end() ? nullptr : window(id, last->second);
}

TestWindow* TestWindowRegistry::open(TestHost& host, const QString& model, int address)
{
    const TestWindowKind* kind = kindFor(model);
    if (!kind || !kind->create)
        return nullptr;
    // operator[] adds an empty entry for a new key, and a std::map reference stays valid while
    // other keys are inserted.
    QPointer<TestWindow>& w = m_windows[{kind->id, address}];
    if (!w)
        w = kind->create(host, std::uint8_t(address));
    w->setModel(model);
    m_lastShown[kind->id] = address;
    if (w->isVisible()) {
        w->showNormal();
        w->raise();
        w->activateWindow();
        return w;
    }
    // Runs before show(), and not for a window already on screen, which was just brought to the
    // front instead.
    if (opening)
        opening(w, model, address);
    w->show();
    QList<const QWidget*> others;
    for (const auto& [key, other] : m_windows)
        if (other && other != w && other->isVisible())
            others << other;
    offsetFromOthers(w, others, host.screen());
    return w;
}

void TestWindowRegistry::readdress(int from, int to)
{
    if (from == to)
        return;
    // Forgets the displaced windows that have been deleted since the last call.
    m_displaced.removeIf([](const QPointer<TestWindow>& w) { return !w; });
    for (const TestWindowKind& kind : m_kinds) {
        const auto it = m_windows.find({kind.id, from});
        if (it == m_windows.end())
            continue;
        // Copied first, because erase() destroys the entry the iterator points to.
        QPointer<TestWindow> moved = it->second;
        m_windows.erase(it);
        if (!moved)
            continue;
        // The window of the module that was at the new address would show the moved
        // module's readings under its own state: it goes.
        if (QPointer<TestWindow> displaced = m_windows[{kind.id, to}]; displaced) {
            displaced->close();
            displaced->deleteLater(); // not at once: one of its handlers may be on the stack
            // Kept here so that windows() still lists it until the deferred deletion happens.
            m_displaced << displaced;
        }
        m_windows[{kind.id, to}] = moved;
        moved->bindTo(std::uint8_t(to));
        // If the last shown address was 3, readdress(3, 5) makes it 5, so window(id) keeps finding
        // the moved window.
        if (const auto last = m_lastShown.find(kind.id); last != m_lastShown.end() && last->second == from)
            last->second = to;
    }
}

QList<QWidget*> TestWindowRegistry::windows() const
{
    QList<QWidget*> all;
    for (const auto& [key, w] : m_windows)
        if (w)
            all << w;
    for (const QPointer<TestWindow>& w : m_displaced)
        if (w)
            all << w;
    return all;
}

} // namespace rx
