#pragma once
#include <QString>

namespace rx {

class Line;
class MessageBoxes;
class ScreenInfo;
class TestTools;

// The port the windows poll through, as a record of readings names it.
struct PortInfo {
    int commPort = 0;
    QString device;   // the device behind the port number
    QString settings; // "9600,n,8,1"
};

// What a test window needs of the bench: the line it polls through, the message boxes, the
// screen it centres on, the port opened again after an energy clear, a word when it closes,
// the port's settings and the tools of the bench's features.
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
    virtual PortInfo portInfo() const = 0;
    virtual const TestTools& tools() const = 0;
};

} // namespace rx
