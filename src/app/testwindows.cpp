#include "app/registry.h"
#include "testwin/Diagnost24.h"

namespace rx {

// The dispatch table of the Test command. Each window kind plugs in its factory here.
const std::vector<TestWindowKind>& testWindowKinds()
{
    static const std::vector<TestWindowKind> kinds{
        {QStringLiteral("Diagnost24"), {"W247", "W257"}, [](Bench& b) -> QWidget* { return new Diagnost24(b); }},
        {QStringLiteral("Diagnost64"), {"W647", "W657"}, nullptr},
        {QStringLiteral("Diagnost84"), {"W658", "W847", "W857", "7068"}, nullptr},
        {QStringLiteral("Diagnost94"), {"W947", "W957"}, nullptr},
        {QStringLiteral("DiagnostML24"), {"L247", "H257", "H247", "Q257"}, nullptr},
        {QStringLiteral("DiagnostMQ64"), {"Q657"}, nullptr},
        {QStringLiteral("DiagnostMN24"), {"N247"}, nullptr},
        {QStringLiteral("DiagnostMD"), {"D905"}, nullptr},
    };
    return kinds;
}

} // namespace rx
