#pragma once
#include "testwin/testframe.h"

namespace rx {

// The three-phase current window: the frame with the meter picture Image1 in its readout frame.
class DiagnostMQ64 : public TestFrame {
    Q_OBJECT
public:
    DiagnostMQ64(TestHost& host, std::uint8_t address);

protected:
    void buildOwn(FrameControls& ui) override;
};

} // namespace rx
