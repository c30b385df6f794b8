#pragma once
#include "testwin/testframe.h"

namespace rx {

// The three-phase four-wire window with the active power of each phase (W947, W957). It stays
// in reading mode and never runs the automatic check.
class Diagnost94 : public TestFrame {
    Q_OBJECT
public:
    Diagnost94(TestHost& host, std::uint8_t address);
    static FrameDescription description();

protected:
    void buildExtras(QWidget* canvas) override;
};

} // namespace rx
