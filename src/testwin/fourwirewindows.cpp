#include "testwin/fourwirewindows.h"

namespace rx {

void describeFourWire(FrameDescription& s)
{
    s.energyClear = true;
    s.mode.fraOrderFollowsDebug = true;
    s.readouts.rowPitch = 345;
    s.readouts.cells = {{0, "有功电量:"},  {11, "无功电量:"},  {1, "A相电压:"}, {2, "A相电流:"},
                        {3, "B相电压:"},   {4, "B相电流:"},    {5, "C相电压:"}, {6, "C相电流:"},
                        {7, "总有功功率:"}, {8, "总无功功率:"}, {9, "功率因数:"}, {10, "频率:"}};
    s.readouts.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                           QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    s.debug.buttons = {{Command::CurrentZero, "交直流电流零点调试"}, {Command::VoltageZero, "交直流电压零点调试"},
                       {Command::StandardValues, "置电压电流标准值"}, {Command::InitialPhase, "置初始相位值"},
                       {Command::RatedValue, "额定值校正"},         {Command::PhaseCalibration, "相位调试"}};
    s.debug.commandBoxDefault = QStringLiteral("6C");
    s.debug.com40Caption = "400000";
    s.debug.codeButtons = {
        {"Com6C", "Ua", "A相电压命令", "6C", Switch::Enable, Switch::Disable},
        {"Com6F", "Ub", "B相电压命令", "6F", Switch::Enable, Switch::Disable},
        {"Com72", "Uc", "C相电压命令", "72", Switch::Enable, Switch::Disable},
        {"Com75", "Ia", "A相电流命令", "75", Switch::Enable, Switch::Disable},
        {"Com78", "Ib", "B相电流命令", "78", Switch::Enable, Switch::Disable},
        {"Com7B", "Ic", "C相电流命令", "7B", Switch::Enable, Switch::Disable},
        {"ComN", "相位", "N型产品相位调试标准数", "", Switch::Disable, Switch::Enable},
    };
}

} // namespace rx
