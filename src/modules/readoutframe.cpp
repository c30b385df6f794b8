/*
 * Adds Frame4 with its maker labels to a description and sets the address position.
 */
#include "modules/readoutframe.h"

namespace rx {

void addReadoutFrame(WindowDescription& s, int width, int height)
{
    // First in the list, so that areas placed in it follow it.
    s.frame.areas.insert(s.frame.areas.begin(), {"Frame4", "", {nullptr, 120, 60}, width, height});
    for (const OwnLabel& l : makerLabels("Frame4", "Label1", "Label10", 240, 240))
        s.frame.labels.push_back(l);
    s.addressAt = kAddressInMakerFrame;
}

} // namespace rx
