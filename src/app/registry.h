#pragma once
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "testwin/view.h"

namespace rx {

class TestHost;
class TestWindow;

// One kind of test window: which window it is, the model codes that open it, and how to make
// it for the module at an address. A kind without a factory is listed but not yet available.
struct TestWindowKind {
    WindowId id;
    QStringList models;
    std::function<TestWindow*(TestHost&, std::uint8_t address)> create;
};

// The kinds the bench knows, in dispatch order: every window described in testwin/windows.h.
std::vector<TestWindowKind> testWindowKinds();

// Dispatch by exact, case-sensitive model code. There is one window per kind and module
// address, made once per run: two modules of one model have a window each, side by side.
// Showing a window again brings it to the front, or opens it anew when it had been closed,
// with the state it kept for its module.
class TestWindowRegistry {
public:
    explicit TestWindowRegistry(std::vector<TestWindowKind> kinds) : m_kinds(std::move(kinds)) {}

    const TestWindowKind* kindFor(const QString& model) const;
    // The window of a kind for the module at an address, if it has been made.
    TestWindow* window(WindowId id, int address) const;
    // The window of a kind shown last, if one has been made.
    TestWindow* window(WindowId id) const;
    // Shows the window of a model for the module at an address; null when no window is
    // available for the model. A window that opens exactly over another open test window is
    // moved off it.
    TestWindow* open(TestHost& host, const QString& model, int address);
    // A module has moved from one address to another: its windows go with it. A window of the
    // same kind that was bound to the new address is closed and goes.
    void readdress(int from, int to);
    // Every window made so far.
    QList<QWidget*> windows() const;

    // Called each time a window is about to be shown for a module, with the model it is
    // opened for: what the bench keeps of a module's window follows it from here.
    std::function<void(TestWindow* window, const QString& model, int address)> opening;

private:
    using Key = std::pair<WindowId, int>;
    std::vector<TestWindowKind> m_kinds;
    std::map<Key, QPointer<TestWindow>> m_windows;
    std::map<WindowId, int> m_lastShown;     // the address of each kind's window shown last
    QList<QPointer<TestWindow>> m_displaced; // closed by a readdress, until they are deleted
};

} // namespace rx
