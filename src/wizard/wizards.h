#pragma once
#include <QObject>
#include <QPointer>
#include <map>

#include "wizard/frmWizard.h"

namespace rx::wizard {

// The bench's wizards: one per test window and module. Opening the wizard of a window that
// has one brings it to the front; a wizard closed is made anew the next time.
class Wizards : public QObject {
    Q_OBJECT
public:
    explicit Wizards(WizardContext context, QObject* parent = nullptr);
    ~Wizards() override;

    frmWizard* open(BoundWindow& window);
    frmWizard* wizardOf(const BoundWindow* window) const;

private:
    WizardContext m_context;
    std::map<const BoundWindow*, QPointer<frmWizard>> m_wizards;
};

} // namespace rx::wizard
