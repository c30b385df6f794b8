#pragma once
#include "testwin/testframe.h"

namespace rx {

// The per-phase power window: the frame with the picture of the three phase vectors below the
// debug frame's buttons.
class Diagnost94 : public TestFrame {
    Q_OBJECT
public:
    Diagnost94(TestHost& host, std::uint8_t address);

protected:
    void buildOwn(FrameControls& ui) override;
};

} // namespace rx
