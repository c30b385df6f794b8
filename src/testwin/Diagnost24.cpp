/*
 * Describes the single-phase window as data: its command rows, readouts and code buttons. The
 * calibration code takes its frames, limits and phase rule from here, so numbers that point at
 * readout cells must agree across the sections. The description is built once, on first use, and
 * shared by reference from then on.
 */
#include "testwin/Diagnost24.h"

#include "testwin/singlephase.h"

namespace rx {
namespace {

using namespace rowterms;

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::Diagnost24;
    s.formName = "Diagnost24";
    s.caption = "RX-MW24(2)产品测试窗口";
    s.models = {"W247", "W257"};
    s.registers = kSinglePhaseRegisters;
    s.decode = &singlePhaseTick;
    // RatedValue and PhaseCalibration carry zeros because their bytes are worked out from readings
    // when they are sent.
    s.commands.rows = {
        {Command::CurrentZero, Short, 0x30, 0, 10, 500, Plain, 10, Set},
        {Command::VoltageZero, Short, 0x31, 0, 10, 500, Plain, 10, Set},
        {Command::StandardValues, Short, 0x37, 0, 10, 500, Plain, 10, Add},
        {Command::InitialPhase, Long, 0x40, 0x16, 16, 500, Plain, 8, Set},
        {Command::RatedValue, Long, 0, 0, 8, 500, Plain, 8, Set},
        {Command::PhaseCalibration, Long, 0x40, 0, 8, 500, Plain, 8, Set},
        kEnergyClearRow,
    };
    s.commands.lengthIcon = MessageBoxes::Icon::Critical;
    s.commands.phase = PhaseRule::BothSigns;
    // Equals the 0x16 of the InitialPhase row: a power factor of 0.7071 gives exactly 22.
    s.commands.phaseBase = 22;
    s.commands.powerFactorBox = 5;
    s.commands.phaseWritesBox = true;
    s.clientWidth = 6990;
    s.clientHeight = 2025;
    s.resizable = true;

    FrameLayout& f = s.frame;
    f.mode.option1Disabled = true;
    f.mode.option2Disabled = true;
    f.hideShowDisabled = true;
    // The numbers are the Text3 indexes and the list order is separate from them; powerFactorBox 5
    // means cell 5 here.
    f.readouts.cells = {{0, "有功电量:"},   {7, "无功电量:"},   {1, "A相电压:"},  {2, "A相电流:"},
                        {3, "总有功功率:"}, {4, "总无功功率:"}, {5, "功率因数:"}, {6, "频率:"}};
    f.readouts.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                           QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    f.debug.buttons = powerCalibrationButtons();
    f.debug.commandBoxDefault = QStringLiteral("54");
    f.debug.codeButtons = {
        {"Com54", "Ua", "A相电压命令", "54", Switch::Enable, Switch::Keep, {1, 1}},
        {"Com57", "Ia", "A相电流命令", "57", Switch::Enable, Switch::Keep, {2, 2}},
        {"ComPhaseDebug", "相位", "", nullptr, Switch::Keep, Switch::Enable},
    };
    return s;
}

} // namespace

const WindowDescription& diagnost24Description()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
