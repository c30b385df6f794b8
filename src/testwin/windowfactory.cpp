/*
 * Chooses the class for a test window by its id and creates it for one module address.
 */
#include "testwin/windowfactory.h"

#include "modules/DiagnostMDwindow.h"
#include "modules/DiagnostMQ64window.h"
#include "testwin/Diagnost94window.h"
#include "testwin/testframe.h"

namespace rx {

TestWindow* makeTestWindow(TestHost& host, const WindowDescription& window, std::uint8_t address)
{
    switch (window.id) {
    case WindowId::Diagnost94: return new Diagnost94(host, address);
    case WindowId::DiagnostMQ64: return new DiagnostMQ64(host, address);
    case WindowId::DiagnostMD: return new DiagnostMD(host, address);
    // The shared frame needs the description as well, because it takes its layout from there.
    default: return new TestFrame(host, window, address);
    }
}

} // namespace rx
