/*
 * Keeps the list of window descriptions and answers look-ups by id and by model code with a walk
 * through it.
 */
#include "testwin/windows.h"

#include "modules/DiagnostMD.h"
#include "modules/DiagnostML24.h"
#include "modules/DiagnostMN24.h"
#include "modules/DiagnostMQ64.h"
#include "testwin/Diagnost24.h"
#include "testwin/Diagnost64.h"
#include "testwin/Diagnost84.h"
#include "testwin/Diagnost94.h"

namespace rx {

const std::vector<const WindowDescription*>& testWindows()
{
    // Built at the first call and kept. The order counts: windowForModel returns the first
    // description that lists a code, so an earlier entry wins over a later one.
    static const std::vector<const WindowDescription*> windows{
        &diagnost24Description(),   &diagnost64Description(),   &diagnost84Description(),   &diagnost94Description(),
        &diagnostML24Description(), &diagnostMQ64Description(), &diagnostMN24Description(), &diagnostMDDescription(),
    };
    return windows;
}

const WindowDescription& windowDescription(WindowId window)
{
    for (const WindowDescription* d : testWindows())
        if (d->id == window)
            return *d;
    // qFatal ends the program, so no return is needed after it.
    qFatal("no description of window %d", int(window));
}

const WindowDescription* windowForModel(const QString& model)
{
    for (const WindowDescription* d : testWindows())
        if (d->models.contains(model, Qt::CaseSensitive))
            return d;
    return nullptr;
}

const char* formName(WindowId window) { return windowDescription(window).formName; }

} // namespace rx
