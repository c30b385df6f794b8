#pragma once
#include <array>

namespace rx {

// Column widths of the module list for a list of the given width: 3/22 for the address, 1/7
// for each of the other six, each widened to what its texts need in the font in use.
constexpr int kListColumns = 7;
using ColumnWidths = std::array<int, kListColumns>;
ColumnWidths columnWidths(int listWidth, const ColumnWidths& needed = {});

} // namespace rx
