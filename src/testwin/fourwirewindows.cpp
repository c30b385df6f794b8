/*
 * Fills in the frame description that the four-wire windows have in common: the readout cells, the
 * unit line and the debug band's buttons. It only writes data into the description; buildFrame
 * later makes the controls from it.
 */
#include "testwin/fourwirewindows.h"

namespace rx {

void describeFourWire(WindowDescription& s)
{
    FrameLayout& f = s.frame;
    f.mode.fraOrderFollowsDebug = true;
    // A readout box is 315 twips high, so this pitch leaves 30 between the rows.
    f.readouts.rowPitch = 345;
    // The number is the Text3 index and the list order is the place on the grid, so the reactive
    // energy of box 11 comes second, next to the active energy.
    f.readouts.cells = {{0, "有功电量:"},   {11, "无功电量:"},  {1, "A相电压:"},  {2, "A相电流:"},
                        {3, "B相电压:"},    {4, "B相电流:"},    {5, "C相电压:"},  {6, "C相电流:"},
                        {7, "总有功功率:"}, {8, "总无功功率:"}, {9, "功率因数:"}, {10, "频率:"}};
    f.readouts.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                           QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    f.debug.buttons = {{Command::CurrentZero, "交直流电流零点调试"},  {Command::VoltageZero, "交直流电压零点调试"},
                       {Command::StandardValues, "置电压电流标准值"}, {Command::InitialPhase, "置初始相位值"},
                       {Command::RatedValue, "额定值校正"},           {Command::PhaseCalibration, "相位调试"}};
    // The same code as the first code button's, Com6C.
    f.debug.commandBoxDefault = QStringLiteral("6C");
    f.debug.com40Caption = "400000";
    f.debug.codeButtons = {
        {"Com6C", "Ua", "A相电压命令", "6C", Switch::Enable, Switch::Disable, {1, 1}},
        {"Com6F", "Ub", "B相电压命令", "6F", Switch::Enable, Switch::Disable, {3, 1}},
        {"Com72", "Uc", "C相电压命令", "72", Switch::Enable, Switch::Disable, {5, 1}},
        {"Com75", "Ia", "A相电流命令", "75", Switch::Enable, Switch::Disable, {2, 2}},
        {"Com78", "Ib", "B相电流命令", "78", Switch::Enable, Switch::Disable, {4, 2}},
        {"Com7B", "Ic", "C相电流命令", "7B", Switch::Enable, Switch::Disable, {6, 2}},
        {"ComN", "相位", "N型产品相位调试标准数", "", Switch::Disable, Switch::Enable},
    };
}

} // namespace rx
