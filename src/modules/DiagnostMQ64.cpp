/*
 * Describes the three-phase current window as data, built once on the first call of
 * diagnostMQ64Description(). threeCurrentsTick decodes the polled registers, and the three readout
 * cells in Frame4 show phases A, B and C. The mode frame is disabled, so the code buttons are set
 * up to work without debug mode.
 */
#include "modules/DiagnostMQ64.h"

#include "modules/currents.h"
#include "modules/readoutframe.h"

namespace rx {
namespace {

using namespace rowterms;

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::DiagnostMQ64;
    s.formName = "DiagnostMQ64";
    s.caption = "RX-MQ65产品测试窗口";
    s.models = {"Q657"};
    s.registers = kThreeCurrentsRegisters;
    s.decode = &threeCurrentsTick;
    s.commands.rows = {{Command::RatedValue, Long, 0, 0, 8, 500, Plain, 8, Set}};
    s.clientWidth = 7410;
    s.clientHeight = 2685;
    // The clock lies to the right of the window's fixed width, the debug band below it.
    s.clockAt = {nullptr, 7600, 2970};

    // The readout frame fills the client area; the hide/show button and the unused check lie
    // beyond its width.
    addReadoutFrame(s, 7170, 2550);
    FrameLayout& f = s.frame;
    // The cell numbers 1 to 3 match text3[1] to text3[3] of threeCurrentsTick, so the number
    // decides which phase a cell shows.
    f.readouts.cells = {{1, "A相电流:", {}, "Label2(6)", {"Frame4", 240, 900}},
                        {2, "B相电流:", {}, "Label2(7)", {"Frame4", 240, 1380}},
                        {3, "C相电流:", {}, "Label2(8)", {"Frame4", 240, 1860}}};
    f.readouts.columns = 1;
    f.ranges = {{1, "电流量程:", "A", "Label3(1)", "Label5", {"Frame4", 3600, 900}}};
    f.hideShowName = "Command4";
    f.hideShowAt = {"Frame4", 7400, 240};
    f.check.cheAutodataVisible = false;
    f.check.volt = f.check.phase = false;
    f.check.current = true;
    f.check.onlyItsFrames = true;
    f.check.cheAutodataAt = {"Frame4", 7400, 760};
    f.check.noteAt = {"Frame4", 7400, 1060};
    f.check.fralineAt = {"Frame4", 7400, 1400};
    // A left of 7400 lies past the frame's width of 7170, so this box is clipped too.
    f.check.text5At = {"Frame4", 7400, 2100};
    f.mode.frameDisabled = true;
    // Below the client height of 2685, so the band starts outside the client area.
    f.bandTop = 3010;
    f.debug.buttons = {{Command::CurrentZero, "电流零点调试"},
                       {Command::StandardValues, "置标准值"},
                       {Command::RatedValue, "额定值校正"}};
    f.debug.codeButtons = {
        {"Com75", "Ia", "", "75", Switch::Enable, Switch::Keep, {1, 1}},
        {"Com78", "Ib", "", "78", Switch::Enable, Switch::Keep, {2, 1}},
        {"Com7B", "Ic", "", "7B", Switch::Enable, Switch::Keep, {3, 1}},
    };
    // Debug mode cannot be chosen in the disabled mode frame, so the code buttons must not wait
    // for it.
    f.debug.codesNeedDebugMode = false;
    // The same code as the Ia button.
    f.debug.commandBoxDefault = QStringLiteral("75");
    f.debug.hasCommand6 = false;
    f.debug.columnLeft = 2700;
    return s;
}

} // namespace

const WindowDescription& diagnostMQ64Description()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
