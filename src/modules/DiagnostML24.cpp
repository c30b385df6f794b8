/*
 * Describes the single-channel window as data: describe() fills in polling, commands and layout,
 * and diagnostML24Description() hands out the one result. addReadoutFrame creates Frame4 first,
 * and the readout, range box, check and options are then placed in it by name. The channel-type
 * options name the labels of that readout and range box, so those names must agree in both places.
 */
#include "modules/DiagnostML24.h"

#include "modules/readoutframe.h"
#include "modules/singlechannel.h"

namespace rx {
namespace {

using namespace rowterms;

// A channel-type option: the readout's label, the range box's caption and its unit.
Choice channelType(const char* name, const char* caption, int left, const char* value, const char* range,
                   const char* unit)
{
    // Every type has the value 0; the options differ only in name, caption, place and the texts
    // they put on the labels.
    return {name, caption, {"Frame4", left, 880}, 0, {{"Label2(6)", value}, {"Label3(1)", range}, {"Label5", unit}}};
}

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::DiagnostML24;
    s.formName = "DiagnostML24";
    s.caption = "RX-ML/Q24产品测试窗口";
    s.models = {"L247", "H257", "H247", "Q257"};
    s.registers = kSingleChannelRegisters;
    s.decode = &singleChannelTick;
    s.commands.rows = {
        {Command::CurrentZero, Short, 0x30, 0, 10, 500, Spaced, 7, Set},
        {Command::VoltageZero, Short, 0x31, 0, 10, 500, Spaced, 10, Set},
        {Command::StandardValues, Short, 0x37, 0, 10, 500, Plain, 10, Add},
        {Command::RatedValue, Long, 0, 0, 8, 500, Plain, 8, Set},
    };
    s.clientWidth = 6480;
    s.clientHeight = 2730;
    // The clock lies to the right of the window's fixed width, the debug band below it.
    s.clockAt = {nullptr, 6700, 2970};

    // The readout frame fills the client area; its right-hand column (the hide/show button
    // and the automatic check) lies beyond its width.
    addReadoutFrame(s, 6240, 2600);
    FrameLayout& f = s.frame;
    // The readout opens as DC voltage, the type of Option4, until an option is chosen.
    f.readouts.cells = {{1, "直流电压:", {}, "Label2(6)", {"Frame4", 240, 1320}}};
    f.readouts.boxWidth = 1800;
    f.ranges = {{1, "电压量程:", "V", "Label3(1)", "Label5", {"Frame4", 3400, 1320}, 1600}};
    f.hideShowAt = {"Frame4", 6400, 240};
    f.check.volt = true;
    f.check.current = f.check.phase = false;
    f.check.onlyItsFrames = true;
    f.check.voltEntries = singleChannelVoltEntries();
    f.check.cheAutodataAt = {"Frame4", 6400, 760};
    f.check.noteAt = {"Frame4", 6400, 1060};
    f.check.fravoltAt = {"Frame4", 6400, 1400};
    // Unlike the rest of the check, this box stays in view: 240 + 5760 = 6000, within the frame's
    // 6240.
    f.check.text5At = {"Frame4", 240, 1780};
    f.check.text5Width = 5760;
    f.check.text5Colour = "#008000";
    f.check.text5Bold = true;
    f.mode.fraOrderFollowsDebug = true;
    // Below the client height of 2730, so the band starts outside the client area.
    f.bandTop = 2900;
    // Each of these commands has its row in s.commands.rows.
    f.debug.buttons = {{Command::CurrentZero, "电流零点调试"},
                       {Command::VoltageZero, "电压零点调试"},
                       {Command::StandardValues, "置标准值"},
                       {Command::RatedValue, "额定值校正"}};
    f.debug.codeButtons = {
        {"Com54", "U", "", "54", Switch::Enable, Switch::Keep, {1, 1}},
        {"Com57", "I", "", "57", Switch::Enable, Switch::Keep, {1, 1}, true},
    };
    f.debug.codesNeedDebugMode = false;
    f.debug.commandBoxDefault = QStringLiteral("75");
    f.debug.commandBoxLabel = "调试命令发送框：";
    f.debug.columnLeft = 2700;
    // The group has no input name: choosing a type changes the shown texts, not how the reply is
    // decoded.
    f.inputs = {{OwnInput::Kind::Options,
                 nullptr,
                 0,
                 {channelType("Option3", "单路交流电压", 240, "交流电压：", "电压量程", "V"),
                  channelType("Option4", "单路直流电压", 2240, "直流电压：", "电压量程", "V"),
                  channelType("Option5", "单路交流电流", 4240, "交流电流：", "电流量程", "A")}}};
    return s;
}

} // namespace

const WindowDescription& diagnostML24Description()
{
    // Built on the first call and kept to the program's end, so the reference stays valid.
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
