#pragma once
#include "testwin/description.h"

namespace rx {

// The module windows' readout frame Frame4: a group box without a title at the canvas's top
// left, with the maker's name in its top left corner and the address polled beside it.
void addReadoutFrame(WindowDescription& s, int width, int height);

// Where the module windows show the address they poll: beside the maker's name (canvas twips).
inline constexpr At kAddressInMakerFrame{nullptr, 2640, 300};

} // namespace rx
