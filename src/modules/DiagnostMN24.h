#pragma once
#include "testwin/testframe.h"

class QLabel;
class QRadioButton;

namespace rx {

// The frequency window (N247): a pure readout in hertz or kilohertz, polling from load to close.
class DiagnostMN24 : public TestFrame {
    Q_OBJECT
public:
    DiagnostMN24(TestHost& host, std::uint8_t address);
    static FrameDescription description();

    // Window state: 1 while the unit is hertz, 1000 while it is kilohertz.
    int UnitDivisor = 1;

    // The unit options and the unit label. Null while closed.
    QRadioButton* OptKHz = nullptr;
    QRadioButton* OptHz = nullptr;
    QLabel* Label4 = nullptr;

protected:
    void buildExtras(QWidget* canvas) override;
    void loadExtras() override;
    void readExtras(TickInput& in) const override;
    void closeEvent(QCloseEvent* e) override;

private:
    void unit(int divisor, const QString& label);
};

} // namespace rx
