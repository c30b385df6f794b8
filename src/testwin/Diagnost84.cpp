#include "testwin/Diagnost84.h"

#include <QCheckBox>

#include "platform/screen.h"
#include "testwin/fourwire.h"
#include "testwin/fourwirewindows.h"

namespace rx {

FrameDescription Diagnost84::description()
{
    FrameDescription s;
    s.id = WindowId::Diagnost84;
    s.caption = "RX-MW84(2)产品测试窗口";
    s.registers = kFourWireRegisters;
    s.decode = &fourWireTick;
    s.clientWidth = 6825;
    s.clientHeight = 2610;
    describeFourWire(s);
    // Narrower cells leave room in view for MW65 under the range column.
    s.readouts.labelWidth = 1000;
    s.readouts.boxWidth = 1250;
    s.addressAt = {4860, 2150}; // between MW65 and the automatic check
    return s;
}

Diagnost84::Diagnost84(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

void Diagnost84::buildExtras(QWidget* canvas)
{
    MW65 = new QCheckBox(QStringLiteral("MW65(V3.06)产品"), canvas);
    MW65->setObjectName(QStringLiteral("MW65"));
    MW65->setGeometry(twips(4860), twips(1830), twips(1950), twips(300));
}

void Diagnost84::readExtras(TickInput& in) const { in.mw65 = MW65 && MW65->isChecked(); }

} // namespace rx
