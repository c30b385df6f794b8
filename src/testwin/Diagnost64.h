#pragma once
#include "testwin/description.h"

namespace rx {

// The three-phase three-wire power window (W647, W657).
const WindowDescription& diagnost64Description();

} // namespace rx
