#include "app/registry.h"

namespace rx {

const TestWindowKind* TestWindowRegistry::kindFor(const QString& model) const
{
    for (const TestWindowKind& k : m_kinds)
        if (k.models.contains(model, Qt::CaseSensitive))
            return &k;
    return nullptr;
}

QWidget* TestWindowRegistry::window(WindowId id) const
{
    return m_windows.value(id);
}

QWidget* TestWindowRegistry::open(Bench& bench, const QString& model)
{
    const TestWindowKind* kind = kindFor(model);
    if (!kind || !kind->create)
        return nullptr;
    QPointer<QWidget>& w = m_windows[kind->id];
    if (!w)
        w = kind->create(bench);
    if (w->isVisible()) {
        w->showNormal();
        w->raise();
        w->activateWindow();
    } else {
        w->show();
    }
    return w;
}

QList<QWidget*> TestWindowRegistry::windows() const
{
    QList<QWidget*> all;
    for (const QPointer<QWidget>& w : m_windows)
        if (w)
            all << w;
    return all;
}

} // namespace rx
