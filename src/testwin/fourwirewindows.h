#pragma once
#include "testwin/testframe.h"

namespace rx {

// What the two four-wire windows share: the debug band with six channel codes and the phase
// button, and the twelve readings of the four-wire block.
void describeFourWire(FrameDescription& s);

} // namespace rx
