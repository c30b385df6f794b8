#pragma once
#include "testwin/description.h"

namespace rx {

// The three-phase four-wire power window (W658, W847, W857, 7068): the one power window that
// enters debug mode. Its own box MW65 drops the factor 3 from the plain display's powers.
const WindowDescription& diagnost84Description();

} // namespace rx
