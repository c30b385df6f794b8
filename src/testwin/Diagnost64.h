#pragma once
#include "testwin/testframe.h"

namespace rx {

// The three-phase three-wire power window (W647, W657).
class Diagnost64 : public TestFrame {
    Q_OBJECT
public:
    Diagnost64(TestHost& host, std::uint8_t address);
    static FrameDescription description();
};

} // namespace rx
