#include "wizard/wizards.h"

namespace rx::wizard {

Wizards::Wizards(WizardContext context, QObject* parent) : QObject(parent), m_context(std::move(context)) {}

Wizards::~Wizards()
{
    for (auto& [window, wizard] : m_wizards)
        delete wizard.data();
}

frmWizard* Wizards::open(BoundWindow& window)
{
    QPointer<frmWizard>& w = m_wizards[&window];
    if (!w) {
        w = new frmWizard(window, m_context);
        connect(&window, &QObject::destroyed, this, [this, key = &window] { m_wizards.erase(key); });
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

frmWizard* Wizards::wizardOf(const BoundWindow* window) const
{
    const auto it = m_wizards.find(window);
    return it == m_wizards.end() ? nullptr : it->second.data();
}

} // namespace rx::wizard
