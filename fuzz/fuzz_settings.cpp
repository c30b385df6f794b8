// The serial settings dialog's reading of a settings text, and the texts it builds back.
#include <cstddef>
#include <cstdint>

#include "link/settingstext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<rx::PortSettings> s = rx::parseSettings(text)) {
        // What the port reports reads back as the same settings.
        if (rx::parseSettings(rx::settingsText(*s)) != s)
            __builtin_trap();
        rx::bitsPerCharacter(*s);
    }
    const rx::SettingsSelection sel = rx::selectionFromSettings(text);
    rx::parseSettings(rx::settingsFromSelection(sel.speed, sel.parity, sel.dataBits, sel.stopBits));
    rx::speedText(text);
    return 0;
}
