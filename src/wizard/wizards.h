#pragma once
#include <QObject>
#include <QPointer>
#include <map>

#include "testwin/testhost.h"
#include "testwin/tools.h"
#include "wizard/frmWizard.h"

namespace rx {
class TestWindow;
}

namespace rx::wizard {

// The bench's wizards: one per test window and module. Opening the wizard of a window that
// has one brings it to the front; a wizard closed is made anew the next time.
class Wizards : public QObject {
    Q_OBJECT
public:
    Wizards(WizardContext context, const TestHost& host, QObject* parent = nullptr);
    ~Wizards() override;

    frmWizard* open(BoundWindow& window);
    // A test window's wizard, bound to the window through its hooks.
    frmWizard* open(TestWindow& window);
    frmWizard* wizardOf(const BoundWindow* window) const;
    // Every wizard out of sight (the bench ends); a run at work ends when its wizard goes.
    void hideAll();

    // "校准向导", in every window with a guided run: opens its wizard.
    TestTool tool();

private:
    WizardContext m_context;
    const TestHost& m_host;
    std::map<const BoundWindow*, QPointer<frmWizard>> m_wizards;
};

} // namespace rx::wizard
