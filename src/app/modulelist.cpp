/*
 * Shares out a list's width among its columns.
 */
#include "app/modulelist.h"

#include <algorithm>

namespace rx {

ColumnWidths columnWidths(int listWidth, const ColumnWidths& needed)
{
    ColumnWidths w{};
    // For a list 700 wide: 700 * 3 / 22 = 95, then 100 each, unless needed[c] is larger.
    for (int c = 0; c < kListColumns; ++c)
        w[c] = std::max(c == 0 ? listWidth * 3 / 22 : listWidth / 7, needed[c]);
    return w;
}

} // namespace rx
