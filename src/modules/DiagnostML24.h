#pragma once
#include "testwin/description.h"

namespace rx {

// The single-channel voltage and current window (L247, H257, H247, Q257). Its readout frame
// fills the client area; the channel-type options there only relabel the readout.
const WindowDescription& diagnostML24Description();

} // namespace rx
