#include "app/registry.h"
#include "testwin/windowfactory.h"
#include "testwin/windows.h"

namespace rx {

// The dispatch table of the Test command: every window the test-window core describes, made
// by its factory.
std::vector<TestWindowKind> testWindowKinds()
{
    std::vector<TestWindowKind> kinds;
    for (const WindowDescription* d : testWindows())
        kinds.push_back({d->id, d->models,
                         [d](TestHost& host, std::uint8_t address) { return makeTestWindow(host, *d, address); }});
    return kinds;
}

} // namespace rx
