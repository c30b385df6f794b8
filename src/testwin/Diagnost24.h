#pragma once
#include "testwin/testframe.h"

namespace rx {

// The single-phase power window (W247, W257).
class Diagnost24 : public TestFrame {
    Q_OBJECT
public:
    explicit Diagnost24(Bench& bench);
    static FrameDescription description();

protected:
    // The same window on another description (a variant whose mode buttons can be used).
    Diagnost24(Bench& bench, FrameDescription description);
    void tick() override;
};

} // namespace rx
