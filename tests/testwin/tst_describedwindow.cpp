#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "link/frames.h"
#include "testsupport.h"
#include "testwin/testframe.h"

using namespace rx;
using namespace rxtest;

namespace {

constexpr const char* kTenfold = "tenfold";

// Two registers shown as numbers, ten times as large while the window's own box is ticked.
TickView twoChannelTick(const TickInput& in)
{
    TickView out = carriedOver(in);
    if (!completeReply(in, 2))
        return out;
    out.complete = true;
    out.lastReplyData = keptData(in, 2);
    const int factor = in.own.value(kTenfold) ? 10 : 1;
    for (int r = 0; r < 2; ++r) {
        const int word = quint8(in.reply[3 + 2 * r]) << 8 | quint8(in.reply[4 + 2 * r]);
        out.text3[std::size_t(r + 1)] = QString::number(factor * word);
    }
    return out;
}

// A window that is nothing but its description: two readouts in a frame of its own, one input
// of its own, the clock beside them; no ranges, check, mode or debug band.
WindowDescription twoChannels()
{
    WindowDescription s;
    s.id = WindowId::DiagnostMN24;
    s.formName = "DiagnostTwo";
    s.caption = "两路读数";
    s.models = {"T002"};
    s.registers = 2;
    s.decode = &twoChannelTick;
    s.timer1Ms = 100;
    s.clientWidth = 6400;
    s.clientHeight = 2500;
    s.clockAt = {nullptr, 4000, 60};
    s.addressAt = {nullptr, 240, 2150};
    FrameLayout& f = s.frame;
    f.areas = {{"Frame9", "读数", {nullptr, 120, 60}, 3700, 2000}};
    f.readouts.cells = {{1, "第一路:", {}, "Label1", {"Frame9", 200, 400}},
                        {2, "第二路:", {}, "Label2", {"Frame9", 200, 900}}};
    f.ranges = {};
    f.hideShow = false;
    f.check.present = false;
    f.mode.present = false;
    f.debug.present = false;
    f.inputs = {{OwnInput::Kind::CheckBox, kTenfold, 0, {{"Check10", "×10", {"Frame9", 200, 1400}}}}};
    return s;
}

std::unique_ptr<TestWindow> makeTwoChannels(TestHost& host, std::uint8_t address)
{
    return std::make_unique<TestFrame>(host, twoChannels(), address);
}

} // namespace

class TestDescribedWindow : public QObject {
    Q_OBJECT
private slots:
    void isItsDescriptionAndItsDecode()
    {
        auto module = settableModule("ZZZZ");
        module->setReg(0x10, 1234);
        module->setReg(0x11, 56);
        WindowRig rig(std::move(module), &makeTwoChannels);
        TestFrame* w = rig.frame();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("两路读数"));
        QCOMPARE(w->objectName(), QString("DiagnostTwo"));
        QCOMPARE(w->clientArea().size(), QSize(twips(6400), twips(2500)));

        // The readouts, their labels and the window's own box in the area they declare, in view.
        auto* frame9 = w->findChild<QGroupBox*>("Frame9");
        QVERIFY(frame9 && whollyInView(frame9));
        auto* tenfold = w->findChild<QCheckBox*>("Check10");
        for (QWidget* in : std::initializer_list<QWidget*>{rig.ui().Text3[1], rig.ui().Text3[2], tenfold,
                                                           w->findChild<QLabel*>("Label1")})
            QVERIFY2(in && in->parentWidget() == frame9 && whollyInView(in), in ? qPrintable(in->objectName()) : "");
        QCOMPARE(w->findChild<QLabel*>("Label2")->text(), QString("第二路:"));
        QVERIFY(whollyInView(rig.ui().FraTimer));
        for (QWidget* none : std::initializer_list<QWidget*>{rig.ui().Text1, rig.ui().CheAutodata, rig.ui().ModeFrame,
                                                             rig.ui().Text4, rig.ui().Command5})
            QVERIFY(!none);

        // It polls its two registers of its module and shows them as its decode makes them.
        rig.sim.clearRecords();
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.sim.requests().last(), pollFrame(1, 2));
        QCOMPARE(rig.box(1), QString("1234"));
        QCOMPARE(rig.box(2), QString("56"));

        // Its own input goes to its decode by name, from the next poll on.
        QCOMPARE(w->input({}).own.value(kTenfold), 0);
        click(tenfold);
        QCOMPARE(w->input({}).own.value(kTenfold), 1);
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString("12340"));
        QCOMPARE(rig.box(2), QString("560"));

        // Closing drops the controls together; the next opening makes them anew, unticked.
        w->close();
        QVERIFY(!rig.ui().Canvas && !rig.ui().Text3[1] && rig.ui().inputs.empty());
        QVERIFY(rig.waitIdle());
        w->show();
        QTRY_VERIFY(rig.ui().Canvas);
        QVERIFY(!rig.ui().inputs.at(0).choices.at(0)->isChecked());
        QVERIFY(rig.waitPoll(2));
        QCOMPARE(rig.box(1), QString("1234"));
        w->close();
    }
};

QTEST_MAIN(TestDescribedWindow)
#include "tst_describedwindow.moc"
