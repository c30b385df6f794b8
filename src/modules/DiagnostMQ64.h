#pragma once
#include "testwin/testframe.h"

namespace rx {

// The three-phase current window (Q657). It never leaves reading mode; the rated-value
// calibration of each phase runs while polling goes on.
class DiagnostMQ64 : public TestFrame {
    Q_OBJECT
public:
    DiagnostMQ64(TestHost& host, std::uint8_t address);
    static FrameDescription description();

protected:
    void buildExtras(QWidget* canvas) override;
};

} // namespace rx
