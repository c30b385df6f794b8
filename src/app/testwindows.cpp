#include "app/registry.h"
#include "modules/DiagnostMD.h"
#include "modules/DiagnostML24.h"
#include "modules/DiagnostMN24.h"
#include "modules/DiagnostMQ64.h"
#include "testwin/Diagnost24.h"
#include "testwin/Diagnost64.h"
#include "testwin/Diagnost84.h"
#include "testwin/Diagnost94.h"

namespace rx {
namespace {

// A window of a kind, bound to the module at an address.
template <class Window>
TestFrame* make(TestHost& host, std::uint8_t address)
{
    return new Window(host, address);
}

} // namespace

// The dispatch table of the Test command. Each window kind plugs in its factory here.
const std::vector<TestWindowKind>& testWindowKinds()
{
    static const std::vector<TestWindowKind> kinds{
        {WindowId::Diagnost24, {"W247", "W257"}, &make<Diagnost24>},
        {WindowId::Diagnost64, {"W647", "W657"}, &make<Diagnost64>},
        {WindowId::Diagnost84, {"W658", "W847", "W857", "7068"}, &make<Diagnost84>},
        {WindowId::Diagnost94, {"W947", "W957"}, &make<Diagnost94>},
        {WindowId::DiagnostML24, {"L247", "H257", "H247", "Q257"}, &make<DiagnostML24>},
        {WindowId::DiagnostMQ64, {"Q657"}, &make<DiagnostMQ64>},
        {WindowId::DiagnostMN24, {"N247"}, &make<DiagnostMN24>},
        {WindowId::DiagnostMD, {"D905"}, &make<DiagnostMD>},
    };
    return kinds;
}

} // namespace rx
