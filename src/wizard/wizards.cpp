/*
 * Keeps at most one wizard for each bound window and finds it again by the window's address. A
 * test window first gets a WindowBinding as its child, and that binding then serves as the key.
 * Wizards are held by QPointer, so one deleted elsewhere reads as null and is made anew.
 */
#include "wizard/wizards.h"

#include "calrun/plan.h"
#include "platform/icons.h"
#include "testwin/testwindow.h"
#include "wizard/windowbinding.h"

namespace rx::wizard {

Wizards::Wizards(WizardContext context, const TestHost& host, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_host(host)
{
}

Wizards::~Wizards()
{
    // A wizard already gone is a null pointer here, which delete ignores.
    for (auto& [window, wizard] : m_wizards)
        delete wizard.data();
}

frmWizard* Wizards::open(BoundWindow& window)
{
    // Tested before operator[] below adds the entry, so each window is connected once. The
    // captured key is only looked up, never dereferenced, as the window is being destroyed by
    // then.
    if (!m_wizards.count(&window))
        connect(&window, &QObject::destroyed, this, [this, key = &window] { m_wizards.erase(key); });
    QPointer<frmWizard>& w = m_wizards[&window];
    if (!w)
        w = new frmWizard(window, m_context);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

frmWizard* Wizards::open(TestWindow& window)
{
    // Reusing the binding keeps the key the same; a second binding would bring a second wizard for
    // one window.
    auto* binding = window.findChild<WindowBinding*>(QString(), Qt::FindDirectChildrenOnly);
    if (!binding)
        binding = new WindowBinding(window, m_host);
    return open(*binding);
}

frmWizard* Wizards::wizardOf(const BoundWindow* window) const
{
    const auto it = m_wizards.find(window);
    return it == m_wizards.end() ? nullptr : it->second.data();
}

void Wizards::hideAll()
{
    for (auto& [window, wizard] : m_wizards)
        if (wizard)
            wizard->hide();
}

TestTool Wizards::tool()
{
    return {QStringLiteral("cmdWizard"),
            QStringLiteral("校准向导"),
            QKeySequence(QStringLiteral("Ctrl+Shift+W")),
            false,
            [](const TestWindow& w) { return calrun::hasGuidedRun(w.description().id); },
            [this](TestWindow& w, bool) { open(w); },
            toolbarIcon(ToolbarIcon::Wizard)};
}

} // namespace rx::wizard
