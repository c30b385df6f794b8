#pragma once
#include <QString>
#include <cstdint>

namespace rx {

// Module-level state shared by all windows, alive for the whole run. The selection survives
// a rescan: it changes only when another row is clicked (or a configuration moves the module).
struct ModuleState {
    std::int16_t ModuleAddr = 0; // address of the selected module
    std::int16_t SelIndex = 0;   // 1-based selected row, 0 = none
    QString SelModel;            // model code of the selected row
    std::int16_t ScanStart = 0;
    std::int16_t ScanEnd = 0;
    bool EchoOn = false; // nothing sets it; the settings dialog stores it
};

// Row text of a module: three decimal digits, "(", two upper-case hex digits, "H)".
QString rowText(int address);

// The leading decimal number of a text as a 16-bit integer ("005(05H)" gives 5, "" gives 0).
// Out-of-range numbers saturate so that callers can refuse them rather than wrap.
int leadingNumber(const QString& text);

} // namespace rx
