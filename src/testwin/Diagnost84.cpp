/*
 * Describes the four-wire window for four models as data. describeFourWire() supplies the part
 * shared with the other four-wire window, and this code adds its own commands, sizes and the MW65
 * box. The result is built once and handed out by reference.
 */
#include "testwin/Diagnost84.h"

#include "testwin/fourwire.h"
#include "testwin/fourwirewindows.h"

namespace rx {
namespace {

using namespace rowterms;

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::Diagnost84;
    s.formName = "Diagnost84";
    s.caption = "RX-MW84(2)产品测试窗口";
    s.models = {"W658", "W847", "W857", "7068"};
    s.registers = kFourWireRegisters;
    s.decode = &fourWireTick;
    // The two zero commands may take 4000 ms and StandardValues 1000 ms, against 500 ms for the
    // long commands.
    s.commands.rows = {
        {Command::CurrentZero, Short, 0x30, 0, 22, 4000, Spaced, 22, Set},
        {Command::VoltageZero, Short, 0x31, 0, 22, 4000, Spaced, 22, Set},
        {Command::StandardValues, Short, 0x37, 0, 22, 1000, Spaced, 22, Add},
        {Command::InitialPhase, Long, 0x40, 0x18, 8, 500, Plain, 8, Set},
        {Command::RatedValue, Long, 0, 0, 8, 500, Plain, 8, Set},
        {Command::PhaseCalibration, Long, 0x40, 0, 8, 500, Plain, 8, Set},
        kEnergyClearRow,
    };
    s.commands.lengthIcon = MessageBoxes::Icon::Information;
    // Under this rule only positive power factors can be calibrated, and values past zero wrap to
    // the top of the byte.
    s.commands.phase = PhaseRule::PositiveWrap;
    s.commands.phaseBase = 24;
    s.commands.powerFactorBox = 9;
    s.clientWidth = 6825;
    s.clientHeight = 2610;
    s.addressAt = {nullptr, 4860, 2150}; // between MW65 and the automatic check
    // Called before the widths and inputs are set, so the values below stand over whatever it puts
    // there.
    describeFourWire(s);
    // Narrower cells leave room in view for MW65 under the range column.
    s.frame.readouts.labelWidth = 1000;
    s.frame.readouts.boxWidth = 1250;
    s.frame.inputs = {
        {OwnInput::Kind::CheckBox, kMw65Input, 0, {{"MW65", "MW65(V3.06)产品", {nullptr, 4860, 1830}, 1, {}, 1950}}}};
    return s;
}

} // namespace

const WindowDescription& diagnost84Description()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
