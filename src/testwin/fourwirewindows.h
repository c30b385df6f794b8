#pragma once
#include "testwin/description.h"

namespace rx {

// What the two four-wire windows share: the debug band with six channel codes and the phase
// button, and the twelve readings of the four-wire block.
void describeFourWire(WindowDescription& s);

} // namespace rx
