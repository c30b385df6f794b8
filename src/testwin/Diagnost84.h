#pragma once
#include <QPointer>

#include "testwin/testframe.h"

namespace rx {

// The three-phase four-wire power window (W658, W847, W857, 7068): the one power window that
// enters debug mode.
class Diagnost84 : public TestFrame {
    Q_OBJECT
public:
    Diagnost84(TestHost& host, std::uint8_t address);
    static FrameDescription description();

    // The plain display's powers without the factor 3; gone with the canvas when the window closes.
    QPointer<QCheckBox> MW65;

protected:
    void buildExtras(QWidget* canvas) override;
    void readExtras(TickInput& in) const override;
};

} // namespace rx
