#include "testwin/Diagnost24.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "testwin/singlephase.h"

namespace rx {

FrameDescription Diagnost24::description()
{
    FrameDescription s;
    s.formName = "Diagnost24";
    s.caption = "RX-MW24(2)产品测试窗口";
    s.timer1Ms = 200;
    s.clientWidth = 6990;
    s.clientHeight = 2025;
    s.resizable = true;
    s.option1Disabled = true;
    s.option2Disabled = true;
    s.command5Disabled = true;
    s.commandBoxDefault = QStringLiteral("54");
    s.codeButtons = {
        {"Com54", "Ua", "A相电压命令", "54", Switch::Enable, Switch::Keep},
        {"Com57", "Ia", "A相电流命令", "57", Switch::Enable, Switch::Keep},
        {"ComPhaseDebug", "相位", "", nullptr, Switch::Keep, Switch::Enable},
    };
    s.readings = {{0, "有功电量:"}, {7, "无功电量:"}, {1, "A相电压:"}, {2, "A相电流:"},
                  {3, "总有功功率:"}, {4, "总无功功率:"}, {5, "功率因数:"}, {6, "频率:"}};
    s.unitLine = {QStringLiteral("单位：有功电量：Kw/h "), QStringLiteral("无功电量：Kvar/h"),
                  QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    s.commands = WindowId::Diagnost24;
    return s;
}

Diagnost24::Diagnost24(Bench& bench) : TestFrame(bench, description()) {}

Diagnost24::Diagnost24(Bench& bench, FrameDescription description) : TestFrame(bench, std::move(description)) {}

void Diagnost24::tick()
{
    clearReadings();
    poll(10, [this](const QByteArray& reply) {
        TickInput in;
        in.reply = reply;
        in.address = address();
        in.lastReplyData = LastReplyData;
        in.text1 = Text1->text();
        in.text2 = Text2->text();
        in.autoCheck = CheAutodata->isChecked();
        in.points = {ComVolt->currentIndex(), ComCurren->currentIndex(), Comphase->currentIndex()};
        for (int i = 0; i < 8; ++i)
            in.red[i] = isRed(Text3[i]);

        const TickView v = singlePhaseTick(in);
        LastReplyData = v.lastReplyData;
        setBoxText(Text1, v.text1);
        setBoxText(Text2, v.text2);
        for (int i = 0; i < 8; ++i) {
            setBoxText(Text3[i], v.text3[i]);
            setRed(Text3[i], v.red[i]);
        }
        ComVolt->setCurrentIndex(v.points.volt);
        ComCurren->setCurrentIndex(v.points.current);
        Comphase->setCurrentIndex(v.points.phase);
        setText5(v.text5);
        if (v.showText5)
            Text5->setVisible(true);
        if (v.complete)
            sendPendingTextLine();
    });
}

} // namespace rx
