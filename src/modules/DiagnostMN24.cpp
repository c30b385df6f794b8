#include "modules/DiagnostMN24.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "modules/area.h"
#include "modules/frequency.h"

namespace rx {

FrameDescription DiagnostMN24::description()
{
    FrameDescription s;
    s.addressAt = kAddressInMakerFrame;
    s.id = WindowId::DiagnostMN24;
    s.caption = "RX-MN24产品测试窗口";
    s.registers = kFrequencyRegisters;
    s.decode = &frequencyTick;
    s.timer1Ms = 100;
    s.clientWidth = 8430;
    s.clientHeight = 2640;
    s.resizable = true;
    s.centred = false;
    s.readouts.cells = {{1, "测量频率:", {}, "Label2(6)"}};
    s.ranges = {};
    s.check.present = false;
    s.mode.present = false;
    s.debug.present = false;
    s.clockAt = {6420, 60};  // to the right of the readout frame
    return s;
}

DiagnostMN24::DiagnostMN24(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

// The readout frame with the unit options; the hide/show button lies beyond its width.
void DiagnostMN24::buildExtras(QWidget* canvas)
{
    Area frame4(canvas, "Frame4", QString(), 120, 60, 6200, 2350);
    frame4.makerLabels("Label1", "Label10", 240, 240);
    frame4.take("Label2(6)", 240, 1130);
    frame4.take(Text3[1], 1340, 1100);
    Label4 = frame4.label(QStringLiteral("Hz"), 2740, 1130, 600, "Label4");

    Area frame5(frame4.box(), "Frame5", QStringLiteral("显示单位选择"), 3600, 800, 2300, 1100);
    OptKHz = frame5.option(QStringLiteral("KHz"), 200, 330, "OptKHz");
    OptHz = frame5.option(QStringLiteral("Hz"), 200, 680, "OptHz");
    connect(OptHz, &QRadioButton::clicked, this, [this] { unit(1, QStringLiteral("Hz")); });
    connect(OptKHz, &QRadioButton::clicked, this, [this] { unit(1000, QStringLiteral("KHz")); });

    frame4.take(Command5, 6400, 240);
}

void DiagnostMN24::loadExtras() { UnitDivisor = 1; }

void DiagnostMN24::readExtras(TickInput& in) const { in.unitDivisor = UnitDivisor; }

// The new unit shows from the next poll on.
void DiagnostMN24::unit(int divisor, const QString& label)
{
    UnitDivisor = divisor;
    Label4->setText(label);
}

void DiagnostMN24::closeEvent(QCloseEvent* e)
{
    TestFrame::closeEvent(e);
    OptKHz = OptHz = nullptr;
    Label4 = nullptr;
}

} // namespace rx
