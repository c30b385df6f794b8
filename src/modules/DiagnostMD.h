#pragma once
#include "testwin/description.h"

namespace rx {

// The switch-input window (D905): the eight input states, with polling stopped and restarted
// by a button. A window of its own (modules/DiagnostMDwindow.h), not on the test frame.
const WindowDescription& diagnostMDDescription();

} // namespace rx
