#pragma once
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace rx {

class Bench;

// One kind of test window: its form name, the model codes that open it, and how to make it.
// A kind without a factory is listed but not yet available.
struct TestWindowKind {
    QString formName;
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
    // The window of a form if it has been made.
    QWidget* window(const QString& formName) const;
    // Shows the window for a model; null when no window is available for it.
    QWidget* open(Bench& bench, const QString& model);
    // Every window made so far.
    QList<QWidget*> windows() const;

private:
    std::vector<TestWindowKind> m_kinds;
    QMap<QString, QPointer<QWidget>> m_windows;
};

} // namespace rx
