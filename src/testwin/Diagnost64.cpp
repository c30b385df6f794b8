#include "testwin/Diagnost64.h"

#include "testwin/threewire.h"

namespace rx {

FrameDescription Diagnost64::description()
{
    FrameDescription s;
    s.id = WindowId::Diagnost64;
    s.caption = "RX-MW64(2)产品测试窗口";
    s.registers = kThreeWireRegisters;
    s.decode = &threeWireTick;
    s.clientWidth = 6645;
    s.clientHeight = 2535;
    s.mode.option1Disabled = true;
    s.hideShowDisabled = true;
    s.energyClear = true;
    s.readouts.rowPitch = 345;
    // Narrower cells leave the range column with its units in view at the fixed width.
    s.readouts.labelWidth = 1000;
    s.readouts.boxWidth = 1200;
    s.readouts.cells = {{0, "有功电量:"}, {9, "无功电量:"}, {1, "A相电压:"}, {2, "A相电流:"},
                        {3, "C相电压:"}, {4, "C相电流:"}, {5, "总有功功率:"}, {6, "总无功功率:"},
                        {7, "功率因数:"}, {8, "频率:"}};
    s.readouts.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                           QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    s.check.belowUnitLine = true;
    s.debug.buttons = powerCalibrationButtons();
    s.debug.commandBoxDefault = QStringLiteral("60");
    s.debug.commandBoxLabel = "额定值命令发送框:";
    // The code buttons act in either mode: the rated-value and phase calibrations run while
    // polling goes on.
    s.debug.codesNeedDebugMode = false;
    s.debug.codeButtons = {
        {"Com60", "Ua", "A相电压命令", "60", Switch::Enable, Switch::Disable},
        {"Com63", "Uc", "C相电压命令", "63", Switch::Enable, Switch::Disable},
        {"Com66", "Ia", "A相电流命令", "66", Switch::Enable, Switch::Disable},
        {"Com69", "Ic", "C相电流命令", "69", Switch::Enable, Switch::Disable},
        {"Com40A", "A相", "A相相位命令", "40", Switch::Disable, Switch::Enable},
        {"Com46", "C相", "C相相位命令", "46", Switch::Disable, Switch::Enable},
    };
    return s;
}

Diagnost64::Diagnost64(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

} // namespace rx
