/*
 * Describes the three-wire window as data, with readings and codes for phases A and C only. The
 * command rows, the readout cells and the code buttons refer to each other by number, so a
 * renumbered cell has to be followed through all of them. The description is built on first use
 * and the same object is returned after that.
 */
#include "testwin/Diagnost64.h"

#include "testwin/threewire.h"

namespace rx {
namespace {

using namespace rowterms;

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::Diagnost64;
    s.formName = "Diagnost64";
    s.caption = "RX-MW64(2)产品测试窗口";
    s.models = {"W647", "W657"};
    s.registers = kThreeWireRegisters;
    s.decode = &threeWireTick;
    s.commands.rows = {
        {Command::CurrentZero, Short, 0x30, 0, 16, 500, Plain, 16, Set},
        {Command::VoltageZero, Short, 0x31, 0, 16, 500, Plain, 16, Set},
        {Command::StandardValues, Short, 0x37, 0, 16, 500, Plain, 16, Add},
        {Command::InitialPhase, Long, 0x40, 0x18, 16, 500, Plain, 8, Set},
        {Command::RatedValue, Long, 0, 0, 8, 500, Plain, 8, Set},
        {Command::PhaseCalibration, Long, 0x40, 0, 8, 500, Plain, 8, Set},
        kEnergyClearRow,
    };
    s.commands.lengthIcon = MessageBoxes::Icon::Critical;
    s.commands.phase = PhaseRule::BothSigns;
    // The same value as the 0x18 in the InitialPhase row, which is what a power factor of 0.7071
    // works out to.
    s.commands.phaseBase = 24;
    // Cell 7 of the readouts below, the power factor; phase calibration starts from its text.
    s.commands.powerFactorBox = 7;
    s.clientWidth = 6645;
    s.clientHeight = 2535;

    FrameLayout& f = s.frame;
    f.mode.option1Disabled = true;
    f.hideShowDisabled = true;
    f.readouts.rowPitch = 345;
    // Narrower cells leave the range column with its units in view at the fixed width.
    f.readouts.labelWidth = 1000;
    f.readouts.boxWidth = 1200;
    f.readouts.cells = {{0, "有功电量:"}, {9, "无功电量:"},   {1, "A相电压:"},    {2, "A相电流:"},  {3, "C相电压:"},
                        {4, "C相电流:"},  {5, "总有功功率:"}, {6, "总无功功率:"}, {7, "功率因数:"}, {8, "频率:"}};
    f.readouts.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                           QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    f.check.belowUnitLine = true;
    f.debug.buttons = powerCalibrationButtons();
    // The code of Ua, so the command box holds a valid code before a button is pressed.
    f.debug.commandBoxDefault = QStringLiteral("60");
    f.debug.commandBoxLabel = "额定值命令发送框:";
    // The code buttons act in either mode: the rated-value and phase calibrations run while
    // polling goes on.
    f.debug.codesNeedDebugMode = false;
    // The closing pair names the reading and its range box: {3, 1} takes cell 3, the C voltage,
    // with the first range box. The phase buttons have no pair and set the two switches the
    // opposite way round.
    f.debug.codeButtons = {
        {"Com60", "Ua", "A相电压命令", "60", Switch::Enable, Switch::Disable, {1, 1}},
        {"Com63", "Uc", "C相电压命令", "63", Switch::Enable, Switch::Disable, {3, 1}},
        {"Com66", "Ia", "A相电流命令", "66", Switch::Enable, Switch::Disable, {2, 2}},
        {"Com69", "Ic", "C相电流命令", "69", Switch::Enable, Switch::Disable, {4, 2}},
        {"Com40A", "A相", "A相相位命令", "40", Switch::Disable, Switch::Enable},
        {"Com46", "C相", "C相相位命令", "46", Switch::Disable, Switch::Enable},
    };
    return s;
}

} // namespace

const WindowDescription& diagnost64Description()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
