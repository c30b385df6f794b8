#pragma once
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "testwin/view.h"

namespace rx {

class Bench;

// One kind of test window: which window it is, the model codes that open it, and how to make
// it. A kind without a factory is listed but not yet available.
struct TestWindowKind {
    WindowId id;
    QStringList models;
    std::function<QWidget*(Bench&)> create;
};

// The kinds the bench knows, in dispatch order.
const std::vector<TestWindowKind>& testWindowKinds();

// Dispatch by exact, case-sensitive model code. Each window is made once per run; showing
// it again brings it to the front, or opens it anew when it had been closed.
class TestWindowRegistry {
public:
    explicit TestWindowRegistry(std::vector<TestWindowKind> kinds) : m_kinds(std::move(kinds)) {}

    const TestWindowKind* kindFor(const QString& model) const;
    // The window if it has been made.
    QWidget* window(WindowId id) const;
    // Shows the window for a model; null when no window is available for it.
    QWidget* open(Bench& bench, const QString& model);
    // Every window made so far.
    QList<QWidget*> windows() const;

private:
    std::vector<TestWindowKind> m_kinds;
    QMap<WindowId, QPointer<QWidget>> m_windows;
};

} // namespace rx
