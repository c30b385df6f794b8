#include "testwin/Diagnost24.h"

#include "testwin/singlephase.h"

namespace rx {

FrameDescription Diagnost24::description()
{
    FrameDescription s;
    s.id = WindowId::Diagnost24;
    s.caption = "RX-MW24(2)产品测试窗口";
    s.registers = kSinglePhaseRegisters;
    s.decode = &singlePhaseTick;
    s.clientWidth = 6990;
    s.clientHeight = 2025;
    s.resizable = true;
    s.mode.option1Disabled = true;
    s.mode.option2Disabled = true;
    s.hideShowDisabled = true;
    s.energyClear = true;
    s.readouts.cells = {{0, "有功电量:"}, {7, "无功电量:"}, {1, "A相电压:"}, {2, "A相电流:"},
                        {3, "总有功功率:"}, {4, "总无功功率:"}, {5, "功率因数:"}, {6, "频率:"}};
    s.readouts.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                           QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    s.debug.buttons = powerCalibrationButtons();
    s.debug.commandBoxDefault = QStringLiteral("54");
    s.debug.codeButtons = {
        {"Com54", "Ua", "A相电压命令", "54", Switch::Enable, Switch::Keep},
        {"Com57", "Ia", "A相电流命令", "57", Switch::Enable, Switch::Keep},
        {"ComPhaseDebug", "相位", "", nullptr, Switch::Keep, Switch::Enable},
    };
    return s;
}

Diagnost24::Diagnost24(TestHost& host, std::uint8_t address, FrameDescription description)
    : TestFrame(host, std::move(description), address)
{
}

} // namespace rx
