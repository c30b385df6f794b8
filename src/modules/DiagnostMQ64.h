#pragma once
#include "testwin/description.h"

namespace rx {

// The three-phase current window (Q657). It never leaves reading mode; the rated-value
// calibration of each phase runs while polling goes on.
const WindowDescription& diagnostMQ64Description();

} // namespace rx
