// The wizard window driven as a technician drives it, offscreen: bound to a window that polls
// a virtual module over a real pseudo-terminal, the virtual standard source on a pseudo-terminal
// of its own, the runs kept in a results store of the test's own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "calrun/certificate.h"
#include "link/frames.h"
#include "modules/DiagnostMD.h"
#include "results/results.h"
#include "results/store.h"
#include "sim/demo.h"
#include "sim/gains.h"
#include "sim/power.h"
#include "sim/switchinputs.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"
#include "testsupport.h"
#include "testwin/Diagnost24.h"
#include "wizard/frmWizard.h"
#include "wizard/setup.h"
#include "wizard/wizards.h"
#include "linewindow.h"
#include "wizardtest.h"

using namespace rx;
using namespace rx::wizard;
using namespace rxtest;
using Stage = calrun::RunEngine::Stage;

namespace {

const QString kSinglePhaseCaption = QStringLiteral("RX-MW24(2)产品测试窗口");

WindowIdentity singlePhase()
{
    return {WindowId::Diagnost24, kSinglePhaseCaption, "W247", 1, "001(01H)", "220", "5", 200, 9600, "9600,n,8,1"};
}

WindowIdentity switchInputs()
{
    return {WindowId::DiagnostMD, "RX-MD90产品测试窗口", "D905", 1, "001(01H)", "", "", 100, 9600, "9600,n,8,1"};
}

// The module line, its source, the window on it and a wizard bound to that window, the
// technician's fields remembered from an earlier run.
struct Rig {
    sim::VirtualLine line;
    sim::VirtualSource source{line};
    QStringList sourceLines;  // every line the source took
    std::unique_ptr<LineWindow> window;
    QTemporaryDir folder;
    results::Results results{{"TESTBENCH", QDir(folder.path()).filePath("results/runs.sqlite"), std::nullopt}};
    ResultsKeeper store{results};
    LoggedKeeper keeper{store};
    MapMemory memory;
    std::unique_ptr<frmWizard> wizard;

    explicit Rig(const QByteArray& model = "W247", WindowIdentity id = singlePhase(),
                 FrameDescription description = Diagnost24::description())
    {
        QString why;
        line.addModule(1, model);
        if (!line.openPty(&why) || !source.openPty(&why))
            qFatal("%s", qPrintable(why));
        QObject::connect(&source, &sim::VirtualSource::lineReceived, [this](const QString& l) { sourceLines << l; });
        window = std::make_unique<LineWindow>(line, std::move(description), std::move(id));
        memory.values = {{keys::technician, "王工"},
                         {keys::sourceIdentity, "虚拟标准源 S/N 1"},
                         {keys::accuracyOfReading, "0.02"},
                         {keys::accuracyOfRange, "0.005"},
                         {keys::sourceDue, QDate::currentDate().addYears(1).toString(Qt::ISODate)},
                         {keys::sourceAddress, source.slavePath()},
                         {keys::sourceProfile, QString::fromLatin1(sim::kVirtualSourceProfile)},
                         {keys::certificateFolder, folder.path()}};
    }
    ~Rig()
    {
        wizard.reset();
        window.reset();
        line.close();
    }

    frmWizard& open()
    {
        wizard = std::make_unique<frmWizard>(*window, WizardContext{keeper, memory, std::nullopt, "3.0.2"});
        wizard->show();
        if (!QTest::qWaitForWindowExposed(wizard.get()))
            qWarning("wizard not exposed");
        return *wizard;
    }

    template <class W = QWidget> W* child(const char* name) const
    {
        W* w = wizard->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no %s in the wizard", name);
        return w;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    // The last run as the store has it.
    calrun::Run stored() const
    {
        QString why;
        results::Store* s = const_cast<results::Results&>(results).local(&why);
        const QStringList numbers = s ? s->certificates() : QStringList();
        const std::optional<calrun::Run> run = numbers.isEmpty() ? std::nullopt : s->loadRun(numbers.last(), &why);
        if (!run)
            qFatal("no run in the store: %s", qPrintable(why));
        return *run;
    }
    QString certificate(const char* extension) const
    {
        return QDir(folder.path()).filePath(wizard->keptRun().certificateNumber + "." + extension);
    }
    Stage stage() const { return wizard->engine() ? wizard->engine()->stage() : Stage::Idle; }
    bool waitStage(Stage s, int ms = 20000) const
    {
        return QTest::qWaitFor([&] { return stage() == s; }, ms);
    }
    bool waitEnded(int ms = 60000) const
    {
        return QTest::qWaitFor([&] { return wizard->engine() && !wizard->running(); }, ms);
    }
    // The private commands the module received.
    QList<QByteArray> privateFrames() const
    {
        QList<QByteArray> out;
        for (const QByteArray& f : line.requests())
            if (f.size() > 1 && std::uint8_t(f[1]) == 0xD3)
                out << f;
        return out;
    }
    sim::PowerTransducer& power() const { return *line.module(1)->behaviourAs<sim::PowerTransducer>(); }
    // More views come: the window polls on.
    bool polling() const
    {
        const int before = window->views;
        return QTest::qWaitFor([&] { return window->views >= before + 3; }, 3000);
    }
    // A file in the rig's folder (a plan, a profile).
    QString file(const char* name, const QByteArray& content) const
    {
        const QString path = QDir(folder.path()).filePath(QLatin1String(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) < 0)
            qFatal("cannot write %s", name);
        return path;
    }
};

// Two points of the single-phase plan, settling over three polls.
const QByteArray kTwoPoints = R"({"name": "两点", "version": "0.1", "window": "Diagnost24",
    "settling": {"polls": 3, "spreadOfBand": 0.25, "timeLimitSeconds": 10},
    "points": [{"id": "U100-I100-PF1.0", "voltage": 100, "current": 100, "phase": 0},
               {"id": "U50-I50-PF0.707L", "voltage": 50, "current": 50, "phase": 45}]})";

QString virtualProfileText()
{
    QFile f(QString::fromLatin1(sim::kVirtualSourceProfile));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no virtual source profile");
    return QString::fromUtf8(f.readAll());
}

} // namespace

class TestFrmWizard : public QObject {
    Q_OBJECT
private slots:
    void aFullRunWithTheSourceCalibratesTheFailingChannel();
    void byHandTheRunWaitsForTheTechnician();
    void refusals_data();
    void refusals();
    void aSourceThatRefusesOrIsSilentStopsTheRun_data();
    void aSourceThatRefusesOrIsSilentStopsTheRun();
    void cancelKeepsWhatWasTaken_data();
    void cancelKeepsWhatWasTaken();
    void anOverdueStandardAsksFirst();
    void aRunThatCannotBeKeptIsNotMade();
    void theSwitchInputsFunctionalRun();
    void oneWizardPerWindow();
};

// The single-phase plan with a voltage gain error of -0.2 %: the source is set point by point,
// the rated point's voltage fails, the window's frame is offered, sent once through the
// window's path on the technician's OK, and the point measured again passes; every point is
// kept as it is taken and the certificate written.
void TestFrmWizard::aFullRunWithTheSourceCalibratesTheFailingChannel()
{
    Rig rig;
    QString why;
    QVERIFY2(sim::applyGain(rig.line, {1, "U", -0.2}, &why), qPrintable(why));
    frmWizard& w = rig.open();
    QCOMPARE(w.windowTitle(), QString("校准向导 - %1 001(01H)").arg(kSinglePhaseCaption));
    QCOMPARE(rig.child<QLineEdit>("txtTechnician")->text(), QString("王工"));
    click(rig.child("cmdStart"));
    QCOMPARE(rig.child<QStackedWidget>("pages")->currentIndex(), 1);

    QVERIFY(rig.waitStage(Stage::Offering));
    QCOMPARE(rig.text("labInstruction"), QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
    // 220 / 219.56 x 0x400000 = 0x4020D5, as the window would send it for code 54.
    const QByteArray frame = longPrivateFrame(1, 0x54, 0x40, 0x20, 0xD5);
    QCOMPARE(rig.text("labOffer"), "A相电压 不合格 → 额定值校正 54，发送帧 " + calrun::frameText(frame));
    auto* readings = rig.child<QTableWidget>("tblReadings");
    QCOMPARE(readings->item(0, 0)->text(), QString("A相电压"));
    QCOMPARE(readings->item(0, 6)->text(), QString("不合格"));
    QVERIFY(rig.privateFrames().isEmpty());
    // The source was set before the output went on, each command confirmed.
    QCOMPARE(rig.sourceLines.mid(0, 3), QStringList({"SOUR:VOLT:RANG 220", "*OPC?", "SYST:ERR?"}));
    QVERIFY(rig.sourceLines.indexOf("OUTP ON") > rig.sourceLines.indexOf("SOUR:FREQ 50"));

    click(rig.child("cmdCalibrate"));
    QVERIFY(rig.waitEnded());
    QCOMPARE(rig.privateFrames(), QList<QByteArray>{frame});
    QCOMPARE(rig.window->sent, QList<QByteArray>{frame});
    QCOMPARE(rig.window->held, QList<bool>({true, false}));
    QVERIFY(QTest::qWaitFor([&] { return rig.sourceLines.contains("OUTP OFF"); }, 5000));

    QStringList calls{"begin", "calibration 0"};
    for (int k = 0; k < 8; ++k)
        calls << QString("point %1").arg(k);
    QCOMPARE(rig.keeper.calls, calls << "finish");
    const calrun::Run run = rig.stored();
    QCOMPARE(run, w.keptRun());
    QVERIFY(run.finished);
    QVERIFY2(run.certificateNumber.startsWith("TESTBENCH-"), qPrintable(run.certificateNumber));
    QCOMPARE(run.benchName, QString("TESTBENCH"));
    QCOMPARE(run.overall, calrun::Verdict::Pass);
    QCOMPARE(run.technician, QString("王工"));
    QCOMPARE(run.source.identity, QString("虚拟标准源 S/N 1"));
    QCOMPARE(run.calibrations.size(), std::size_t(1));
    QCOMPARE(rig.text("labResult"), "校准完成：合格　证书编号 " + run.certificateNumber);
    QCOMPARE(rig.child<QTableWidget>("tblPoints")->item(0, 2)->text(), QString("校准前 不合格，校准后 合格"));

    // The certificate, read back.
    const QString base = QDir(rig.folder.path()).filePath(run.certificateNumber);
    QCOMPARE(w.certificateFiles(), QStringList({QDir::toNativeSeparators(base + ".pdf"), QDir::toNativeSeparators(base + ".csv")}));
    QVERIFY(QFile::exists(base + ".pdf"));
    const QList<QStringList> csv = csvRows(base + ".csv");
    const QStringList voltage = csvReading(csv, "U100-I100-PF1.0", "A相电压");
    QCOMPARE(voltage.value(calrun::ColFoundVerdict), QString("不合格"));
    QCOMPARE(voltage.value(calrun::ColLeftVerdict), QString("合格"));
    QCOMPARE(csvReading(csv, "U20-I20-PF0.5L", "A相电流").value(calrun::ColFoundVerdict), QString("合格"));
    QCOMPARE(csvField(csv, "总结论"), QString("合格"));
    QCOMPARE(csvField(csv, "技术员"), QString("王工"));
    QVERIFY(rig.polling());
}

// Without a source the wizard shows each point's instruction and waits for "已设定"; the
// technician sets the source (here the module's signal) and says so.
void TestFrmWizard::byHandTheRunWaitsForTheTechnician()
{
    Rig rig;
    rig.memory.values.remove(keys::sourceAddress);
    rig.open();
    type(rig.child("txtPlanFile"), rig.file("plan.json", kTwoPoints));
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitStage(Stage::Setting));
    auto* set = rig.child<QPushButton>("cmdSourceSet");
    QVERIFY(set->isVisible() && set->isEnabled());
    QCOMPARE(rig.text("labPoint"), QString("第 1 点 / 共 2 点：U100-I100-PF1.0"));
    QCOMPARE(rig.text("labInstruction"), QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
    // Views go by while the technician sets the source: nothing is taken from them.
    QVERIFY(rig.polling());
    QCOMPARE(rig.stage(), Stage::Setting);
    rig.power().signal = sim::PowerSignal::balanced(1.0, 1.0, 0, 50);
    click(set);
    QCOMPARE(rig.stage(), Stage::Settling);
    QVERIFY(!set->isVisible());
    QVERIFY(rig.waitStage(Stage::Setting));
    QVERIFY(set->isVisible());
    QCOMPARE(rig.text("labInstruction"), QString("将标准源设为 电压 50%、电流 50%、功率因数 0.707L（110 V、2.5 A）"));
    rig.power().signal = sim::PowerSignal::balanced(0.5, 0.5, 45, 50);
    click(set);
    QVERIFY(rig.waitEnded());
    const calrun::Run run = rig.stored();
    QVERIFY(run.finished);
    QCOMPARE(run.planName, QString("两点"));
    QCOMPARE(run.overall, calrun::Verdict::Pass);
    QVERIFY(rig.sourceLines.isEmpty());
    QCOMPARE(rig.keeper.calls, QStringList({"begin", "point 0", "point 1", "finish"}));
}

// What the first page refuses, in the technician's words; nothing starts and nothing is kept.
void TestFrmWizard::refusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no technician") << "txtTechnician" << "" << "请填写技术员姓名";
    QTest::newRow("no accuracy") << "txtAccuracyOfRange" << "abc" << "请按标准源的校准证书填写准确度：读数的 %、量程的 %（0 到 100 的数）";
    QTest::newRow("not a date") << "txtSourceDue" << "31.12.2025" << "标准源校准有效期「31.12.2025」不是日期，请写成 2025-12-31 的形式";
    QTest::newRow("no profile") << "txtSourceProfile" << "" << "请选择标准源的配置文件";
    QTest::newRow("no such source") << "txtSourceAddress" << "/dev/rxbench-no-such-source"
                                    << "无法打开标准源的串口 /dev/rxbench-no-such-source：";
    QTest::newRow("no such plan") << "txtPlanFile" << "/nonexistent/plan.json" << "计划文件 plan.json：无法打开";
    QTest::newRow("another window's plan") << "txtPlanFile" << ":/plans/DiagnostMD.json" << "不适用于 Diagnost24";
    QTest::newRow("no ranges") << "" << "" << "请先在测试窗口中填写量程";
}

void TestFrmWizard::refusals()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    Rig rig;
    if (field.isEmpty())
        rig.window->id().currentRange.clear();
    rig.open();
    if (!field.isEmpty())
        type(rig.child(field.toLatin1().constData()), text);
    click(rig.child("cmdStart"));
    QVERIFY2(rig.text("labProblem").contains(problem), qPrintable(rig.text("labProblem")));
    QCOMPARE(rig.child<QStackedWidget>("pages")->currentIndex(), 0);
    QVERIFY(rig.keeper.calls.isEmpty());
    QVERIFY(rig.sourceLines.isEmpty());
    QVERIFY(rig.window->held.isEmpty());
}

// A source that refuses a command, or answers nothing, stops the run with the source's own
// words; the run is kept as not finished and the window polls on.
void TestFrmWizard::aSourceThatRefusesOrIsSilentStopsTheRun_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("reason");
    const QString text = virtualProfileText();
    QTest::newRow("refuses") << QString(text).replace("SOUR:PHAS", "SOUR:PHAZ") << false << "-113,\"Undefined header\"";
    QTest::newRow("silent") << QString(text).replace("timeout = 2000", "timeout = 300") << true << "标准源在 300 ms 内没有回答「SOUR:VOLT:RANG 220」";
}

void TestFrmWizard::aSourceThatRefusesOrIsSilentStopsTheRun()
{
    QFETCH(QString, profile);
    QFETCH(bool, silent);
    QFETCH(QString, reason);
    Rig rig;
    rig.memory.values[keys::sourceProfile] = rig.file("source.profile", profile.toUtf8());
    rig.source.setSilent(silent);
    rig.open();
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitStage(Stage::Stopped));
    const calrun::Run run = rig.stored();
    QCOMPARE(rig.keeper.calls, QStringList({"begin", "finish"}));
    QVERIFY(!run.finished);
    QVERIFY2(run.stopReason.startsWith("标准源：") && run.stopReason.contains(reason), qPrintable(run.stopReason));
    QVERIFY(rig.text("labResult").contains(run.stopReason));
    QVERIFY(run.points.empty());
    QVERIFY(rig.privateFrames().isEmpty());
    QCOMPARE(rig.window->held, QList<bool>({true, false}));
    QVERIFY(rig.polling());
    // Its certificate says so, when the technician asks for one.
    click(rig.child("cmdSaveCertificate"));
    QCOMPARE(csvField(csvRows(rig.certificate("csv")), "运行状态"), "未完成：" + run.stopReason);
}

// Cancelled by the button, by closing the wizard or by closing the window, in the middle of the
// second point: the first point is kept, the run marked as not finished, nothing is sent to
// the module and the window (unless closed) polls on.
void TestFrmWizard::cancelKeepsWhatWasTaken_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("wizard closed") << "wizard";
    QTest::newRow("window closed") << "window";
}

void TestFrmWizard::cancelKeepsWhatWasTaken()
{
    QFETCH(QString, how);
    Rig rig;
    frmWizard* w = &rig.open();
    click(rig.child("cmdStart"));
    QVERIFY(QTest::qWaitFor([&] { return rig.keeper.calls.contains("point 0") && rig.stage() == Stage::Settling; }, 20000));
    if (how == "button") {
        click(rig.child("cmdCancel"));
    } else if (how == "wizard") {
        QPointer<frmWizard> gone = rig.wizard.release();
        gone->close();
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
        w = nullptr;
    } else {
        rig.window->close();
    }
    QCOMPARE(rig.keeper.calls, QStringList({"begin", "point 0", "finish"}));
    const calrun::Run run = rig.stored();
    QVERIFY(!run.finished);
    QCOMPARE(run.stopReason, QString("技术员取消"));
    QCOMPARE(run.points.size(), std::size_t(1));
    QCOMPARE(run.overall, calrun::Verdict::NotMeasured);
    QCOMPARE(rig.window->held, QList<bool>({true, false}));
    QVERIFY(rig.privateFrames().isEmpty());
    if (how != "window")
        QVERIFY(rig.polling());
    if (w) {
        QCOMPARE(rig.text("labResult"), "校准未完成：技术员取消　证书编号 " + run.certificateNumber);
        QVERIFY(rig.child("cmdNewRun")->isEnabled());
        QVERIFY(!rig.child("cmdCancel")->isEnabled());
    }
}

// A standard past its due date: the wizard asks before the first point; going back keeps
// nothing, going on runs with the standard marked overdue on the record.
void TestFrmWizard::anOverdueStandardAsksFirst()
{
    Rig rig;
    rig.memory.values[keys::sourceDue] = "2020-01-31";
    rig.open();
    type(rig.child("txtPlanFile"), rig.file("plan.json", kTwoPoints));
    click(rig.child("cmdStart"));
    QCOMPARE(rig.stage(), Stage::ConfirmOverdue);
    QVERIFY(rig.child("fraQuestion")->isVisible());
    QCOMPARE(rig.text("labQuestion"), QString("标准源的校准已于 2020-01-31 到期。仍要开始校准吗？证书上将注明已过期。"));
    click(rig.child("cmdBack"));
    QCOMPARE(rig.child<QStackedWidget>("pages")->currentIndex(), 0);
    QVERIFY(rig.keeper.calls.isEmpty());
    QCOMPARE(rig.window->held, QList<bool>({true, false}));

    click(rig.child("cmdStart"));
    click(rig.child("cmdGoOn"));
    QVERIFY(!rig.child("fraQuestion")->isVisible());
    QVERIFY(rig.waitEnded());
    QVERIFY(rig.stored().finished);
    QVERIFY(rig.stored().source.overdue);
    const QList<QStringList> csv = csvRows(rig.certificate("csv"));
    QCOMPARE(csvField(csv, "标准源校准有效期至"), QString("2020-01-31（已过期，经技术员确认）"));
}

// A run the store cannot take (its folder cannot be made) is not made: nothing is measured
// and the wizard says why.
void TestFrmWizard::aRunThatCannotBeKeptIsNotMade()
{
    Rig rig;
    QFile blocker(QDir(rig.folder.path()).filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.results.reconfigure({"TESTBENCH", blocker.fileName() + "/runs.sqlite", std::nullopt});
    rig.open();
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitEnded(5000));
    QVERIFY2(rig.text("labResult").startsWith("无法保存校准记录，校准未进行："), qPrintable(rig.text("labResult")));
    QVERIFY(rig.keeper.calls.isEmpty());
    QVERIFY(!rig.child("cmdSaveCertificate")->isEnabled());
    QVERIFY(rig.wizard->certificateFiles().isEmpty());
}

// The switch-input module's functional run: each input pattern set through the source and
// judged by the eight states the window shows.
void TestFrmWizard::theSwitchInputsFunctionalRun()
{
    Rig rig("D905", switchInputs(), DiagnostMD::description());
    rig.open();
    QVERIFY(rig.text("labPlan").contains("RX-MD90 开关量输入功能检验"));
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitStage(Stage::Settling));
    QCOMPARE(rig.text("labInstruction"), QString("将开关量输入设为 00000000（输入 8…1；全部断开）"));
    QVERIFY(rig.waitEnded());
    const calrun::Run run = rig.stored();
    QVERIFY(run.finished);
    QCOMPARE(run.points.size(), std::size_t(12));
    QCOMPARE(run.overall, calrun::Verdict::Pass);
    QVERIFY(run.calibrations.empty());
    QVERIFY(rig.sourceLines.contains("SOUR:DIG AA"));
    const QList<QStringList> csv = csvRows(rig.certificate("csv"));
    QCOMPARE(csv.value(0).value(0), QString("功能检验证书"));
    QCOMPARE(csvReading(csv, "IN-W3", "输入3").value(calrun::ColFoundValue), QString("1"));
    QCOMPARE(csvReading(csv, "IN-W3", "输入3").value(calrun::ColFoundVerdict), QString("合格"));
}

// One wizard per window: opened again it is the same one in front, another window has its
// own, and a wizard closed is made anew.
void TestFrmWizard::oneWizardPerWindow()
{
    Rig rig;
    sim::VirtualLine other;
    QString why;
    other.addModule(2, "W247");
    QVERIFY(other.openPty(&why));
    WindowIdentity id = singlePhase();
    id.address = 2;
    LineWindow second(other, Diagnost24::description(), id);

    Wizards wizards(WizardContext{rig.keeper, rig.memory, std::nullopt, "3.0.2"});
    frmWizard* first = wizards.open(*rig.window);
    QVERIFY(first->isVisible());
    QCOMPARE(wizards.open(*rig.window), first);
    frmWizard* two = wizards.open(second);
    QVERIFY(two != first);
    QCOMPARE(wizards.wizardOf(&second), two);
    QPointer<frmWizard> closed = first;
    first->close();
    QVERIFY(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
    frmWizard* again = wizards.open(*rig.window);
    QVERIFY(again && again->isVisible());
    other.close();
}

QTEST_MAIN(TestFrmWizard)
#include "tst_frmWizard.moc"
