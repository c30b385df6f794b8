#pragma once
#include "testwin/description.h"

namespace rx {

// The single-phase power window (W247, W257).
const WindowDescription& diagnost24Description();

} // namespace rx
