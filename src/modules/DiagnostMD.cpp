#include "modules/DiagnostMD.h"

#include "modules/readoutframe.h"
#include "modules/switchinputs.h"

namespace rx {
namespace {

WindowDescription describe()
{
    WindowDescription s;
    s.id = WindowId::DiagnostMD;
    s.formName = "DiagnostMD";
    s.caption = "RX-MD90产品测试窗口";
    s.models = {"D905"};
    s.registers = kSwitchInputsRegisters;
    s.decode = &switchInputsTick;
    s.timer1Ms = 100;
    s.clientWidth = 8700;
    s.clientHeight = 5160;
    s.resizable = true;
    s.centred = false;
    s.outerHeightAtLoad = 3000;
    s.clockAt = {nullptr, 6780, 60};
    s.clockInert = true;
    s.addressAt = kAddressInMakerFrame;
    // The features' tools in a row between the state and settings frames and the procedure
    // frame, in view at the height set at load.
    s.tools = {ToolPlace::Kind::At, {nullptr, 240, 2520}, true};
    return s;
}

} // namespace

const WindowDescription& diagnostMDDescription()
{
    static const WindowDescription d = describe();
    return d;
}

} // namespace rx
