#include "modules/DiagnostMQ64.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/icons.h"
#include "modules/area.h"
#include "modules/currents.h"

namespace rx {

FrameDescription DiagnostMQ64::description()
{
    FrameDescription s;
    s.addressAt = kAddressInMakerFrame;
    s.id = WindowId::DiagnostMQ64;
    s.caption = "RX-MQ65产品测试窗口";
    s.registers = kThreeCurrentsRegisters;
    s.decode = &threeCurrentsTick;
    s.clientWidth = 7410;
    s.clientHeight = 2685;
    s.readouts.cells = {{1, "A相电流:", {}, "Label2(6)"}, {2, "B相电流:", {}, "Label2(7)"},
                        {3, "C相电流:", {}, "Label2(8)"}};
    s.readouts.columns = 1;
    s.ranges = {{1, "电流量程:", "A", "Label3(1)", "Label5"}};
    s.hideShowName = "Command4";
    s.check.cheAutodataVisible = false;
    s.check.volt = s.check.phase = false;
    s.check.current = true;
    s.check.onlyItsFrames = true;
    s.mode.frameDisabled = true;
    // The clock lies to the right of the window's fixed width, the debug band below it.
    s.clockAt = {7600, 2970};
    s.debug.buttons = {{Command::CurrentZero, "电流零点调试"},
                       {Command::StandardValues, "置标准值"},
                       {Command::RatedValue, "额定值校正"}};
    s.debug.codeButtons = {
        {"Com75", "Ia", "", "75", Switch::Enable, Switch::Keep},
        {"Com78", "Ib", "", "78", Switch::Enable, Switch::Keep},
        {"Com7B", "Ic", "", "7B", Switch::Enable, Switch::Keep},
    };
    s.debug.codesNeedDebugMode = false;
    s.debug.commandBoxDefault = QStringLiteral("75");
    s.debug.hasCommand6 = false;
    s.debug.columnLeft = 2700;
    return s;
}

DiagnostMQ64::DiagnostMQ64(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

// The readout frame fills the client area; the hide/show button and the unused check lie
// beyond its width.
void DiagnostMQ64::buildExtras(QWidget* canvas)
{
    Area frame4(canvas, "Frame4", QString(), 120, 60, 7170, 2550);
    frame4.makerLabels("Label1", "Label10", 240, 240);
    auto* image = frame4.label(QString(), 5900, 240, 600, "Image1");
    image->setPixmap(toolbarIcon(ToolbarIcon::Test).pixmap(32, 32));
    image->resize(36, 36);
    for (int phase = 1; phase <= 3; ++phase) {
        const int top = 900 + (phase - 1) * 480;
        frame4.take(QStringLiteral("Label2(%1)").arg(phase + 5).toLatin1().constData(), 240, top + 30);
        frame4.take(Text3[phase], 1340, top);
    }
    frame4.take("Label3(1)", 3600, 930);
    frame4.take(Text1, 4500, 900);
    frame4.take("Label5", 5140, 930);

    frame4.take(Command5, 7400, 240);
    frame4.take(CheAutodata, 7400, 760);
    frame4.take("Label7", 7400, 1060);
    frame4.take(Fraline, 7400, 1400);
    frame4.take(Text5, 7400, 2100);
}

} // namespace rx
