#pragma once
#include "testwin/description.h"

namespace rx {

// The frequency window (N247): a pure readout in hertz or kilohertz, polling from load to close.
const WindowDescription& diagnostMN24Description();

} // namespace rx
