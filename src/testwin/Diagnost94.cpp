/*
 * Describes the four-wire window that adds one power reading for each phase. Energy clear is its
 * only command row, so looking up a calibration command here gives null. The shared four-wire
 * layout is applied first and then widened by the extra column.
 */
#include "testwin/Diagnost94.h"

#include "testwin/fourwire.h"
#include "testwin/fourwirewindows.h"

namespace rx {
namespace {

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::Diagnost94;
    s.formName = "Diagnost94";
    s.caption = "RX-MW94(2)产品测试窗口";
    s.models = {"W947", "W957"};
    s.registers = kPerPhaseRegisters;
    s.decode = &perPhaseTick;
    s.commands.rows = {kEnergyClearRow};
    s.commands.lengthIcon = MessageBoxes::Icon::Information;
    s.commands.powerFactorBox = 9;
    s.clientWidth = 8115;
    s.clientHeight = 2520;
    s.centred = false;
    s.addressAt = {nullptr, 4860, 1250}; // under the phase powers

    FrameLayout& f = s.frame;
    f.mode.option1Disabled = true;
    f.mode.option2Disabled = true;
    f.check.cheAutodataVisible = false;
    f.check.cheAutodataDisabled = true;
    describeFourWire(s);
    // The phase powers stand in a column of their own between the readings and the ranges.
    f.readouts.labelWidth = 1050;
    f.readouts.boxWidth = 1200;
    // Added after describeFourWire() so that they follow the cells it lays out. The tops are 345
    // apart: 150, 495, 840.
    f.readouts.cells.push_back({12, "Pa:", kPhaseAColour, nullptr, {nullptr, 4860, 150}, 400, 1100});
    f.readouts.cells.push_back({13, "Pb:", kPhaseBColour, nullptr, {nullptr, 4860, 495}, 400, 1100});
    f.readouts.cells.push_back({14, "Pc:", kPhaseCColour, nullptr, {nullptr, 4860, 840}, 400, 1100});
    // The phase column ends at 4860 + 400 + 1100 = 6360, which leaves 80 before the ranges.
    f.rangeLeft = 6440;
    return s;
}

} // namespace

const WindowDescription& diagnost94Description()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
