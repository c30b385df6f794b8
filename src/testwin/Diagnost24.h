#pragma once
#include "testwin/testframe.h"

namespace rx {

// The single-phase power window (W247, W257).
class Diagnost24 : public TestFrame {
    Q_OBJECT
public:
    Diagnost24(TestHost& host, std::uint8_t address, FrameDescription description = Diagnost24::description());
    static FrameDescription description();
};

} // namespace rx
