#pragma once

namespace rx {

class Line;
class MessageBoxes;
class ScreenInfo;

// What a test window needs of the bench: the line it polls through, the message boxes, the
// screen it centres on, the port opened again after an energy clear, and a word when it closes.
class TestHost {
public:
    virtual ~TestHost() = default;

    virtual Line& line() = 0;
    virtual MessageBoxes& messages() = 0;
    virtual const ScreenInfo& screen() const = 0;
    // Opens the port again if it has closed, saying nothing when it cannot.
    virtual void reopenPortQuietly() = 0;
    // A test window has closed: the main window is usable again.
    virtual void testWindowClosed() = 0;
};

} // namespace rx
