#include "modules/DiagnostMN24.h"

#include "modules/frequency.h"
#include "modules/readoutframe.h"

namespace rx {
namespace {

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::DiagnostMN24;
    s.formName = "DiagnostMN24";
    s.caption = "RX-MN24产品测试窗口";
    s.models = {"N247"};
    s.registers = kFrequencyRegisters;
    s.decode = &frequencyTick;
    s.timer1Ms = 100;
    s.clientWidth = 8430;
    s.clientHeight = 2640;
    s.resizable = true;
    s.centred = false;
    s.clockAt = {nullptr, 6420, 60}; // to the right of the readout frame
    // The features' tools in a row under the readout and the unit options.
    s.tools = {ToolPlace::Kind::At, {"Frame4", 240, 1950}, true};

    // The readout frame with the unit options; the hide/show button lies beyond its width.
    addReadoutFrame(s, 6200, 2350);
    FrameLayout& f = s.frame;
    f.areas.push_back({"Frame5", "显示单位选择", {"Frame4", 3600, 800}, 2300, 1100});
    f.labels.push_back({"Label4", "Hz", {"Frame4", 2740, 1130}, 600});
    f.readouts.cells = {{1, "测量频率:", {}, "Label2(6)", {"Frame4", 240, 1100}}};
    f.ranges = {};
    f.hideShowAt = {"Frame4", 6400, 240};
    f.check.present = false;
    f.mode.present = false;
    f.debug.present = false;
    // The unit shows from the next poll on; the window opens in hertz with neither option chosen.
    f.inputs = {{OwnInput::Kind::Options,
                 kUnitDivisorInput,
                 1,
                 {{"OptKHz", "KHz", {"Frame5", 200, 330}, 1000, {{"Label4", "KHz"}}},
                  {"OptHz", "Hz", {"Frame5", 200, 680}, 1, {{"Label4", "Hz"}}}}}};
    return s;
}

} // namespace

const WindowDescription& diagnostMN24Description()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
