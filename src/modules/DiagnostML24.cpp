#include "modules/DiagnostML24.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "modules/area.h"
#include "modules/singlechannel.h"
#include "platform/screen.h"

namespace rx {

FrameDescription DiagnostML24::description()
{
    FrameDescription s;
    s.addressAt = kAddressInMakerFrame;
    s.id = WindowId::DiagnostML24;
    s.caption = "RX-ML/Q24产品测试窗口";
    s.registers = kSingleChannelRegisters;
    s.decode = &singleChannelTick;
    s.clientWidth = 6480;
    s.clientHeight = 2730;
    s.readouts.cells = {{1, "直流电压:", {}, "Label2(6)"}};
    s.readouts.boxWidth = 1800;
    s.ranges = {{1, "电压量程:", "V", "Label3(1)", "Label5"}};
    s.check.volt = true;
    s.check.current = s.check.phase = false;
    s.check.onlyItsFrames = true;
    s.check.voltEntries = singleChannelVoltEntries();
    s.mode.fraOrderFollowsDebug = true;
    // The clock lies to the right of the window's fixed width, the debug band below it.
    s.clockAt = {6700, 2970};
    s.debug.buttons = {{Command::CurrentZero, "电流零点调试"},
                       {Command::VoltageZero, "电压零点调试"},
                       {Command::StandardValues, "置标准值"},
                       {Command::RatedValue, "额定值校正"}};
    s.debug.codeButtons = {
        {"Com54", "U", "", "54", Switch::Enable, Switch::Keep},
        {"Com57", "I", "", "57", Switch::Enable, Switch::Keep, true},
    };
    s.debug.codesNeedDebugMode = false;
    s.debug.commandBoxDefault = QStringLiteral("75");
    s.debug.commandBoxLabel = "调试命令发送框：";
    s.debug.columnLeft = 2700;
    return s;
}

DiagnostML24::DiagnostML24(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

// The readout frame fills the client area; its right-hand column (the hide/show button and
// the automatic check) lies beyond its width.
void DiagnostML24::buildExtras(QWidget* canvas)
{
    Area frame4(canvas, "Frame4", QString(), 120, 60, 6240, 2600);
    frame4.makerLabels("Label1", "Label10", 240, 240);
    Option3 = frame4.option(QStringLiteral("单路交流电压"), 240, 880, "Option3");
    Option4 = frame4.option(QStringLiteral("单路直流电压"), 2240, 880, "Option4");
    Option5 = frame4.option(QStringLiteral("单路交流电流"), 4240, 880, "Option5");
    connect(Option3, &QRadioButton::clicked, this, [this] { channelType("交流电压：", "电压量程", "V"); });
    connect(Option4, &QRadioButton::clicked, this, [this] { channelType("直流电压：", "电压量程", "V"); });
    connect(Option5, &QRadioButton::clicked, this, [this] { channelType("交流电流：", "电流量程", "A"); });

    frame4.take("Label2(6)", 240, 1350);
    frame4.take(Text3[1], 1340, 1320);
    frame4.take("Label3(1)", 3400, 1350);
    frame4.take(Text1, 4300, 1320);
    frame4.take("Label5", 5000, 1350);
    frame4.take(Text5, 240, 1780);
    Text5->resize(twips(5760), Text5->height());
    QPalette green = Text5->palette();
    green.setColor(QPalette::Text, Qt::darkGreen);
    Text5->setPalette(green);
    QFont bold = Text5->font();
    bold.setBold(true);
    Text5->setFont(bold);

    frame4.take(Command5, 6400, 240);
    frame4.take(CheAutodata, 6400, 760);
    frame4.take("Label7", 6400, 1060);
    frame4.take(Fravolt, 6400, 1400);
}

void DiagnostML24::channelType(const char* value, const char* range, const char* unit)
{
    Canvas->findChild<QLabel*>(QStringLiteral("Label2(6)"))->setText(QString::fromUtf8(value));
    Canvas->findChild<QLabel*>(QStringLiteral("Label3(1)"))->setText(QString::fromUtf8(range));
    Canvas->findChild<QLabel*>(QStringLiteral("Label5"))->setText(QString::fromUtf8(unit));
}

void DiagnostML24::closeEvent(QCloseEvent* e)
{
    TestFrame::closeEvent(e);
    Option3 = Option4 = Option5 = nullptr;
}

} // namespace rx
