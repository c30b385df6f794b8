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

// The dispatch table of the Test command. Each window kind plugs in its factory here.
const std::vector<TestWindowKind>& testWindowKinds()
{
    static const std::vector<TestWindowKind> kinds{
        {WindowId::Diagnost24, {"W247", "W257"}, [](Bench& b) -> QWidget* { return new Diagnost24(b); }},
        {WindowId::Diagnost64, {"W647", "W657"}, [](Bench& b) -> QWidget* { return new Diagnost64(b); }},
        {WindowId::Diagnost84, {"W658", "W847", "W857", "7068"}, [](Bench& b) -> QWidget* { return new Diagnost84(b); }},
        {WindowId::Diagnost94, {"W947", "W957"}, [](Bench& b) -> QWidget* { return new Diagnost94(b); }},
        {WindowId::DiagnostML24, {"L247", "H257", "H247", "Q257"},
         [](Bench& b) -> QWidget* { return new DiagnostML24(b); }},
        {WindowId::DiagnostMQ64, {"Q657"}, [](Bench& b) -> QWidget* { return new DiagnostMQ64(b); }},
        {WindowId::DiagnostMN24, {"N247"}, [](Bench& b) -> QWidget* { return new DiagnostMN24(b); }},
        {WindowId::DiagnostMD, {"D905"}, [](Bench& b) -> QWidget* { return new DiagnostMD(b); }},
    };
    return kinds;
}

} // namespace rx
