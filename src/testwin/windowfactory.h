#pragma once
#include <cstdint>

#include "testwin/description.h"

namespace rx {

class TestHost;
class TestWindow;

// The window of a description for the module at an address: the window's own class where it
// has one, else the test frame as its description lays it out.
TestWindow* makeTestWindow(TestHost& host, const WindowDescription& window, std::uint8_t address);

} // namespace rx
