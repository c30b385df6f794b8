#pragma once
#include "testwin/description.h"

namespace rx {

// The three-phase four-wire window with the active power of each phase (W947, W957). It stays
// in reading mode and never runs the automatic check.
const WindowDescription& diagnost94Description();

// The colours of phases A, B and C: the phase powers' labels and the vectors of Picture1.
inline constexpr const char* kPhaseAColour = "#b8860b";
inline constexpr const char* kPhaseBColour = "#008000";
inline constexpr const char* kPhaseCColour = "#c00000";

} // namespace rx
