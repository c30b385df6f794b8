#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "calrun/engine.h"
#include "link/frames.h"
#include "modules/DiagnostMDwindow.h"
#include "modules/switchinputs.h"
#include "testsupport.h"
#include "testwin/testframe.h"
#include "testwin/tools.h"

using namespace rx;
using namespace rxtest;

namespace {

// A feature's calibrator for the guided run, on a window's own command path.
class FrameCalibrator final : public calrun::Calibrator {
public:
    explicit FrameCalibrator(TestFrame& frame) : m_frame(frame) {}
    void send(const CalibrationSend& send, Done done) override
    {
        m_frame.calibrate(send, [done](const CommandExchange& e) { done({e.reply, e.labfhzj, e.error}); });
    }

private:
    TestFrame& m_frame;
};

// What a window shows of a view: its reading boxes (a frame) or its state labels (a window of
// its own).
QStringList shown(const TestWindow* w)
{
    QStringList l;
    if (const auto* f = qobject_cast<const TestFrame*>(w))
        for (const Readout& r : f->description().frame.readouts.cells)
            l << f->ui().Text3[r.index]->text() + (TestFrame::isRed(f->ui().Text3[r.index]) ? "!" : "");
    if (const auto* md = qobject_cast<const DiagnostMD*>(w))
        for (const QLabel* state : md->ui().LabKGL1)
            l << state->text();
    return l;
}

// The same of the view itself; a state the view leaves out stays as it was shown before.
QStringList inView(const TestWindow* w, const TickView& v, const QStringList& before)
{
    QStringList l;
    if (const auto* f = qobject_cast<const TestFrame*>(w))
        for (const Readout& r : f->description().frame.readouts.cells)
            l << v.text3[std::size_t(r.index)] + (v.red[std::size_t(r.index)] ? "!" : "");
    if (qobject_cast<const DiagnostMD*>(w))
        for (int k = 0; k < 8; ++k)
            l << v.labels.value(switchStateLabel(k), before.value(k));
    return l;
}

// Three tools as features register them: a checkable one, a plain one, and one only for the
// windows with a rated-value calibration.
struct Used {
    TestWindow* window = nullptr;
    QString tool;
    bool checked = false;
};
void registerTools(Bench& bench, QList<Used>* used)
{
    auto note = [used](const char* name) {
        return [used, name](TestWindow& w, bool checked) { *used << Used{&w, QLatin1String(name), checked}; };
    };
    bench.addTool({QStringLiteral("recordTool"),
                   QStringLiteral("记录"),
                   QKeySequence(QStringLiteral("Ctrl+R")),
                   true,
                   {},
                   note("recordTool"),
                   {}});
    bench.addTool({QStringLiteral("trendTool"),
                   QStringLiteral("趋势"),
                   QKeySequence(QStringLiteral("Ctrl+T")),
                   false,
                   {},
                   note("trendTool"),
                   {}});
    bench.addTool({QStringLiteral("guideTool"),
                   QStringLiteral("校准向导"),
                   QKeySequence(QStringLiteral("Ctrl+G")),
                   false,
                   [](const TestWindow& w) { return w.description().commands.row(Command::RatedValue) != nullptr; },
                   note("guideTool"),
                   {}});
}

// The widgets that stand beside a control in its parent, as they are to be seen.
QList<QWidget*> siblingsInSight(QWidget* control)
{
    QList<QWidget*> l;
    for (QObject* o : control->parentWidget()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != control && !w->isHidden())
            l << w;
    return l;
}

} // namespace

// What the features that come after the windows plug into, written once for all of them: the
// view after every tick, the commands and their replies, the window's identity and port, the
// rated-value calibration without prompts, and the tools.
class TestWindowHooks : public QObject {
    Q_OBJECT
private slots:
    void everyViewAsShown_data()
    {
        QTest::addColumn<QString>("model");
        for (const char* model : {"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"})
            QTest::newRow(model) << model;
    }
    void everyViewAsShown()
    {
        QFETCH(QString, model);
        WindowRig rig(settableModule(model.toLatin1()), asTechnician);
        QVERIFY(rig.w);
        rig.module().setReg(0x10, 0x00A5);
        QList<TickView> views;
        QList<QStringList> onScreen;
        connect(rig.w, &TestWindow::viewShown, this, [&](const TickView& v) {
            views << v;
            onScreen << shown(rig.w);
        });
        QTRY_VERIFY(views.size() >= 2 && views.last().complete);
        QCOMPARE(inView(rig.w, views.last(), {}), onScreen.last());
        QVERIFY(!onScreen.last().join(QString()).isEmpty());

        // A tick without a reply is told too, as it left the window.
        const QStringList before = onScreen.last();
        rig.module().faults.silent = true;
        views.clear();
        onScreen.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!views.isEmpty(), 3000);
        QVERIFY(!views.first().complete);
        QCOMPARE(inView(rig.w, views.first(), before), onScreen.first());
        rig.w->close();
    }

    // 电量清零 asks first, naming the module, with No the default; the clear goes out on Yes
    // only. The line polls on while the question is up.
    void energyClearAsksFirst_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        const QString one = QStringLiteral("确定要清零模块 001(01H) 的电量吗？");
        QTest::newRow("single-phase, No") << "W247" << 1 << false << one;
        QTest::newRow("single-phase, Yes") << "W247" << 1 << true << one;
        QTest::newRow("three-wire, No") << "W647" << 1 << false << one;
        QTest::newRow("four-wire, Yes, module 26")
            << "W847" << 26 << true << QStringLiteral("确定要清零模块 026(1AH) 的电量吗？");
        QTest::newRow("per-phase, No, module 26")
            << "W947" << 26 << false << QStringLiteral("确定要清零模块 026(1AH) 的电量吗？");
        QTest::newRow("per-phase, Yes") << "W947" << 1 << true << one;
    }
    void energyClearAsksFirst()
    {
        QFETCH(QString, model);
        QFETCH(int, address);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        WindowRig rig(settableModule(model.toLatin1(), std::uint8_t(address)), asTechnician);
        TestFrame* w = rig.frame();
        QVERIFY(w && w->ui().Command4);
        QVERIFY(rig.waitPoll(1));
        rig.sim.clearRecords();
        QList<bool> polledWhileUp;
        rig.messages.answers = {yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};
        rig.messages.whileUp = [&](const ScriptedMessages::Shown&) {
            const qsizetype before = rig.sim.requests().size();
            polledWhileUp << QTest::qWaitFor([&] { return rig.sim.requests().size() > before; }, 3000);
        };
        click(w->ui().Command4);
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, question);
        QCOMPARE(rig.messages.shown[0].buttons, MessageBoxes::Buttons::YesNoDefaultNo);
        QCOMPARE(polledWhileUp, QList<bool>({true}));
        const QByteArray clear = energyClearFrame(std::uint8_t(address));
        if (yes)
            QTRY_COMPARE(rig.sim.requests().count(clear), 1);
        QVERIFY(rig.waitPoll(3));
        QCOMPARE(rig.sim.requests().count(clear), yes ? 1 : 0);
        QCOMPARE(rig.sim.requests().count(textFrame(std::uint8_t(address))), yes ? 1 : 0);
        QCOMPARE(w->EnergyClearPending, false);
        w->close();
    }

    // After each command and the energy clear: the frame sent, the reply, the dump and the
    // count as the window shows them.
    void everyCommandAsShown()
    {
        WindowRig rig(settableModule("W847", 1, 22, 8), asTechnician);
        TestFrame* w = rig.frame(WindowId::Diagnost84);
        QVERIFY(w);
        QList<CommandExchange> done;
        connect(w, &TestWindow::commandDone, this, [&](const CommandExchange& e) { done << e; });

        click(w->ui().Command4);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done[0].command, Command::EnergyClear);
        QCOMPARE(done[0].frame, energyClearFrame(1));
        QVERIFY(isWriteReply(done[0].reply, 1, 0x00A7, 1));
        QCOMPARE(done[0].text4, w->ui().Text4->toPlainText());
        QCOMPARE(done[0].labfhzj, QString("8"));
        QVERIFY(done[0].error.isEmpty());

        click(w->ui().Option1); // debug mode
        click(w->ui().Comv);
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(done[1].command, Command::VoltageZero);
        QCOMPARE(done[1].frame, shortPrivateFrame(1, 0x31));
        QCOMPARE(done[1].reply.size(), 22);
        QCOMPARE(done[1].text4, w->ui().Text4->toPlainText());
        QCOMPARE(done[1].labfhzj, w->ui().Labfhzj->text());
        QCOMPARE(done[1].labfhzj, QString("22"));
        w->close();
    }

    void identityAndPort()
    {
        WindowRig rig(settableModule("W257", 5), asTechnician);
        TestFrame* w = rig.frame(WindowId::Diagnost24);
        QVERIFY(w);
        type(w->ui().Text1, "220");
        type(w->ui().Text2, "5");
        WindowIdentity id = w->identity();
        QCOMPARE(id.id, WindowId::Diagnost24);
        QCOMPARE(id.formName, QString("Diagnost24"));
        QCOMPARE(id.caption, QString("RX-MW24(2)产品测试窗口"));
        QCOMPARE(id.model, QString("W257"));
        QCOMPARE(id.address, 5);
        QCOMPARE(id.voltageRange, QString("220"));
        QCOMPARE(id.currentRange, QString("5"));
        QCOMPARE(id.pollingMs, 200);
        QVERIFY(id.polling);

        type(w->ui().Text6, "500");
        click(w->ui().Check1);
        QCOMPARE(w->identity().pollingMs, 500);

        const PortInfo port = static_cast<TestHost&>(*rig.bench).portInfo();
        QCOMPARE(port.commPort, 1);
        QCOMPARE(port.device, rig.sim.slavePath());
        QCOMPARE(port.settings, QString("9600,n,8,1"));
        w->close();
        QVERIFY(!w->identity().polling);
    }

    // The rated-value calibration of a code the window lists, through the window's own command
    // path, asked for by a guided run's calibrator: no prompt, the frame once on the line, the
    // reply shown and handed back.
    void ratedValueCalibrationWithoutPrompts()
    {
        WindowRig rig(settableModule("W247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::Diagnost24);
        QVERIFY(w);
        QList<CommandExchange> told;
        connect(w, &TestWindow::commandDone, this, [&](const CommandExchange& e) { told << e; });
        FrameCalibrator calibrator(*w);
        const CalibrationSend send{longPrivateFrame(1, 0x57, 0x40, 0x10, 0x66), QStringLiteral("57")};
        std::optional<calrun::Calibrator::Reply> reply;
        rig.sim.clearRecords();
        calibrator.send(send, [&](const calrun::Calibrator::Reply& r) { reply = r; });
        QTRY_VERIFY(reply.has_value());
        QVERIFY(reply->error.isEmpty());
        QCOMPARE(reply->bytes.size(), 8);
        QCOMPARE(reply->count, QString("8"));
        QCOMPARE(rig.commands(), QList<QByteArray>{send.frame});
        QCOMPARE(w->ui().checkoutsendtxt->text(), QString("57"));
        QCOMPARE(w->ui().Labfhzj->text(), QString("8"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].command, Command::RatedValue);
        QVERIFY(rig.messages.shown.isEmpty());
        w->close();
    }

    void calibrationRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("error");
        QTest::newRow("a code the window does not list") << "6C" << 1 << false << "本窗口没有额定值校正命令 6C";
        QTest::newRow("another module's frame") << "54" << 2 << false << "校准帧不是发往本窗口的模块的";
        QTest::newRow("closed before it went") << "54" << 1 << true << "测试窗口已关闭，校准命令没有发送";
    }
    void calibrationRefused()
    {
        QFETCH(QString, code);
        QFETCH(int, address);
        QFETCH(bool, closeFirst);
        QFETCH(QString, error);
        WindowRig rig(settableModule("W247"), asTechnician);
        TestFrame* w = rig.frame(WindowId::Diagnost24);
        QVERIFY(w);
        QVERIFY(rig.waitIdle());
        rig.sim.clearRecords();
        const CalibrationSend send{
            longPrivateFrame(std::uint8_t(address), std::uint8_t(code.toInt(nullptr, 16)), 0x40, 0, 0), code};
        QList<CommandExchange> answers;
        w->calibrate(send, [&](const CommandExchange& e) { answers << e; });
        if (closeFirst)
            w->close();
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers[0].error, error);
        QVERIFY(answers[0].reply.isEmpty());
        QVERIFY(rig.waitIdle());
        QTest::qWait(100);
        QVERIFY(rig.commands().isEmpty());
        QCOMPARE(answers.size(), 1); // once
        // Refused at once on a closed window too.
        w->close();
        w->calibrate(send, [&](const CommandExchange& e) { answers << e; });
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[1].error, QString("测试窗口没有打开"));
    }

    // A feature registers a tool once; every window that offers it shows it at its place for
    // tools, clear of the controls that were there, and has it as an action with its shortcut
    // in its context menu, made anew at each opening.
    void toolsInEveryWindow_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("guided");
        for (const auto& [model, guided] : std::initializer_list<std::pair<const char*, bool>>{{"W247", true},
                                                                                               {"W647", true},
                                                                                               {"W847", true},
                                                                                               {"W947", false},
                                                                                               {"L247", true},
                                                                                               {"Q657", true},
                                                                                               {"N247", false},
                                                                                               {"D905", false}})
            QTest::newRow(model) << model << guided;
    }
    void toolsInEveryWindow()
    {
        QFETCH(QString, model);
        QFETCH(bool, guided);
        WindowRig rig(settableModule(model.toLatin1()), asTechnician);
        QVERIFY(rig.w);
        // Windows made before these tools were registered have only the bench's own.
        QStringList own;
        for (QAction* a : rig.w->actions())
            own << a->objectName();
        QList<Used> used;
        registerTools(*rig.bench, &used);
        rig.w->close();
        TestWindow* w = rig.bench->registry().open(*rig.bench, model, 1);
        QCOMPARE(w, rig.w);
        QVERIFY(QTest::qWaitForWindowExposed(w));

        QStringList names;
        for (QAction* a : w->actions())
            names << a->objectName();
        QCOMPARE(names, own
                            + (guided ? QStringList({"recordTool", "trendTool", "guideTool"})
                                      : QStringList({"recordTool", "trendTool"})));
        QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction* record = w->tool(QStringLiteral("recordTool"));
        QVERIFY(record && record->isCheckable());
        QCOMPARE(record->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

        auto* box = w->findChild<QCheckBox*>(QStringLiteral("recordTool"));
        auto* trend = w->findChild<QPushButton*>(QStringLiteral("trendTool"));
        QVERIFY(box && trend);
        for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{box, trend}) {
            QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), qPrintable(control->objectName()));
            for (QWidget* other : siblingsInSight(control))
                QVERIFY2(!other->geometry().intersects(control->geometry()),
                         qPrintable(control->objectName() + " over " + other->objectName()));
        }

        // Reached from the keyboard wherever the controls stand (out of view, some of them), and
        // by their controls.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keySequence(w, QKeySequence(QStringLiteral("Ctrl+T")));
        QCOMPARE(used.size(), 1);
        QCOMPARE(used[0].window, w);
        QCOMPARE(used[0].tool, QString("trendTool"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(used.size(), 2);
        QVERIFY(used[1].checked && record->isChecked() && box->isChecked());
        // The feature turns it off (a record that could not be written): the box follows.
        record->setChecked(false);
        QVERIFY(!box->isChecked());
        QTest::keySequence(w, QKeySequence(QStringLiteral("Ctrl+R")));
        QCOMPARE(used.size(), 3);
        QVERIFY(used[2].checked && box->isChecked());

        // Gone with the controls at closing.
        w->close();
        QVERIFY(w->actions().isEmpty() && !w->tool(QStringLiteral("recordTool")));
    }
};

QTEST_MAIN(TestWindowHooks)
#include "tst_windowhooks.moc"
