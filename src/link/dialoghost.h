#pragma once
#include <QString>

#include "platform/platform.h"

namespace rx {

class Line;
class ScreenInfo;
class SerialControl;

// What the bench's dialogs work with: the line and its port, the message boxes and the screen
// they centre on.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    virtual Line& line() = 0;
    virtual SerialControl& port() = 0;
    virtual MessageBoxes& messages() = 0;
    virtual const ScreenInfo& screen() const = 0;
    // Shows a message with an OK button once the job in progress on the line has ended, so
    // that the other windows go on polling while the operator has it up.
    virtual void report(MessageBoxes::Icon icon, const QString& title, const QString& text) = 0;
    // Opens the port if it is closed. With report, a refusal is shown to the operator.
    virtual bool ensurePortOpen(bool report) = 0;
};

} // namespace rx
