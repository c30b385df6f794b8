// The calibration wizard driven as a technician drives it, offscreen, from the tool of a real
// test window on a bench whose Com1 is a virtual module line on a pseudo-terminal, the virtual
// standard source on a pseudo-terminal of its own as the bench's source, and the runs kept in
// the bench's results store (an SQLite file of the test's own).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/bench.h"
#include "app/frmComm.h"
#include "calrun/certificate.h"
#include "calrun/seal.h"
#include "link/frames.h"
#include "platform/platform.h"
#include "results/store.h"
#include "sim/demo.h"
#include "sim/gains.h"
#include "sim/power.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"
#include "testsupport.h"
#include "testwin/framelayout.h"
#include "wizard/frmWizard.h"
#include "wizard/setup.h"
#include "wizard/windowbinding.h"
#include "wizard/wizards.h"
#include "wizardtest.h"

using namespace rx;
using namespace rx::wizard;
using namespace rxtest;
using Stage = calrun::RunEngine::Stage;

namespace {

const QString kSection = QStringLiteral("CalibrationWizard");

QString virtualProfileText()
{
    QFile f(QString::fromLatin1(sim::kVirtualSourceProfile));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no virtual source profile");
    return QString::fromUtf8(f.readAll());
}

// A bench with one module and its test window open, the virtual source as the bench's source,
// the technician and the certificates' folder remembered from an earlier run.
struct Rig : WindowRig {
    sim::VirtualSource source{sim};
    QStringList sourceLines; // every line the source took
    QTemporaryDir folder;
    QPointer<frmWizard> wizard;

    template <class... Open> explicit Rig(const QString& model, Open... open) : WindowRig(model, open...)
    {
        QString why;
        if (!source.openPty(&why))
            qFatal("%s", qPrintable(why));
        QObject::connect(&source, &sim::VirtualSource::lineReceived, [this](const QString& l) { sourceLines << l; });
        // The virtual source with the demo's entry for the register.
        bench->standardSource = {
            source.slavePath(), QString::fromLatin1(sim::kVirtualSourceProfile), {}, sim::DemoSource{}.standardFile};
        settings.save(kProgramTitle, kSection, keys::technician, "王工");
        settings.save(kProgramTitle, kSection, keys::certificateFolder, folder.path());
        bench->results().reconfigure({"TESTBENCH", QDir(folder.path()).filePath("results/runs.sqlite"), std::nullopt});
    }
    ~Rig()
    {
        // The wizards and windows go before the source they talk to.
        if (w)
            w->close();
        w = nullptr;
        bench.reset();
    }

    // Starts 校准向导 from the window's tool, as the technician clicks it.
    frmWizard& open()
    {
        auto* tool = w->findChild<QPushButton*>("cmdWizard");
        if (!tool)
            qFatal("the window offers no 校准向导");
        click(tool);
        wizard = bench->wizards().wizardOf(w->findChild<WindowBinding*>());
        if (!wizard || !QTest::qWaitForWindowExposed(wizard))
            qFatal("no wizard shown");
        // The module's serial number, as on its label: a run is of one module.
        if (auto* serial = wizard->findChild<QLineEdit*>(QStringLiteral("txtSerial"));
            serial && serial->text().isEmpty())
            type(serial, "W2470017");
        return *wizard;
    }

    template <class W = QWidget> W* child(const char* name) const
    {
        W* c = wizard->findChild<W*>(QLatin1String(name));
        if (!c)
            qFatal("no %s in the wizard", name);
        return c;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    int page() const { return child<QStackedWidget>("pages")->currentIndex(); }
    Stage stage() const { return wizard && wizard->engine() ? wizard->engine()->stage() : Stage::Idle; }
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
        for (const QByteArray& f : sim.requests())
            if (f.size() > 1 && std::uint8_t(f[1]) == 0xD3)
                out << f;
        return out;
    }
    sim::PowerTransducer& power() const { return *sim.module(1)->behaviourAs<sim::PowerTransducer>(); }
    // The window goes on polling.
    bool polling()
    {
        const qsizetype before = sim.requests().size();
        return QTest::qWaitFor([&] { return sim.requests().size() >= before + 3; }, 3000);
    }
    // A standard in the bench's register: the demo's entry, changed.
    calrun::Standard putStandard(const std::function<void(calrun::Standard&)>& change)
    {
        QString why;
        calrun::Standard s = *calrun::loadStandardFile(sim::DemoSource{}.standardFile, &why);
        s.id = "STD-7";
        change(s);
        results::Store* store = bench->results().local(&why);
        if (!store || !store->putStandard(s, &why))
            qFatal("cannot register the standard: %s", qPrintable(why));
        return s;
    }
    // Chooses a standard on the first page, as the technician picks it from the box.
    void choose(const QString& id)
    {
        auto* box = child<QComboBox>("cboStandard");
        wizard->activateWindow(); // the register is read again
        QTest::qWait(0);
        const int k = box->findData(id);
        if (k < 0)
            qFatal("no standard %s offered", qPrintable(id));
        box->setCurrentIndex(k);
    }
    // The runs the store keeps, oldest first.
    QStringList storedNumbers()
    {
        QString why;
        results::Store* s = bench->results().local(&why);
        return s ? s->certificates() : QStringList();
    }
    calrun::Run stored()
    {
        QString why;
        results::Store* s = bench->results().local(&why);
        const QStringList numbers = s ? s->certificates() : QStringList();
        const std::optional<calrun::Run> run = numbers.isEmpty() ? std::nullopt : s->loadRun(numbers.last(), &why);
        if (!run)
            qFatal("no run in the store: %s", qPrintable(why));
        return *run;
    }
    QString certificate(const QString& number, const char* extension) const
    {
        return QDir(folder.path()).filePath(number + "." + extension);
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

// The text of a PDF and its number of pages, through pdftotext.
struct PdfText {
    QString text;
    int pages = 0;
};
PdfText pdfText(const QString& path)
{
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    return {text, int(text.count(QLatin1Char('\f')))};
}

} // namespace

class TestFrmWizard : public QObject {
    Q_OBJECT
private slots:
    void aFullRunWithTheSourceCalibratesTheFailingChannel();
    void theDemoRunsHandsOff();
    void byHandTheRunWaitsForTheTechnician();
    void aCurrentChannelIsSetAsACurrent();
    void refusals_data();
    void refusals();
    void aSourceThatRefusesOrIsSilentStopsTheRun_data();
    void aSourceThatRefusesOrIsSilentStopsTheRun();
    void cancelKeepsWhatWasTaken_data();
    void cancelKeepsWhatWasTaken();
    void anOverdueStandardNeedsAReasonAndAName();
    void anUnfinishedRunIsTakenUpAgain();
    void approvalIssuesTheCertificate();
    void aRunThatCannotBeKeptIsNotMade();
    void theSwitchInputsFunctionalRun();
    void theToolWhereARunExists_data();
    void theToolWhereARunExists();
    void oneWizardPerWindow();
};

// The W247 opened as a technician opens it, its ranges typed, a voltage gain error of -0.2 %:
// the wizard sets the source point by point, the rated point's voltage fails, the window's
// frame is offered, sent once through the window's own path on the technician's OK (its reply
// in the window's reply display), and the point measured again passes; every point is in the
// store as it is taken, and the certificate comes out as CSV and PDF.
void TestFrmWizard::aFullRunWithTheSourceCalibratesTheFailingChannel()
{
    Rig rig("W247", asTechnician);
    QVERIFY(rig.w);
    QString why;
    QVERIFY2(sim::applyGain(rig.sim, {1, "U", -0.2}, &why), qPrintable(why));
    type(rig.ui().Text1, "220");
    type(rig.ui().Text2, "5");
    frmWizard& w = rig.open();
    QCOMPARE(w.windowTitle(), QString("校准向导 - RX-MW24(2)产品测试窗口 001(01H)"));
    QCOMPARE(rig.text("labModule"),
             QString("模块 W247，地址 001(01H)，9600,n,8,1；量程 220 V、5 A；发送周期 200 毫秒"));
    QCOMPARE(rig.child<QLineEdit>("txtTechnician")->text(), QString("王工"));
    QCOMPARE(rig.child<QLineEdit>("txtSourceAddress")->text(), rig.source.slavePath());
    click(rig.child("cmdStart"));
    // The source says who it is first.
    QVERIFY(QTest::qWaitFor([&] { return rig.page() == 1; }, 5000));
    QCOMPARE(rig.sourceLines.value(0), QString("*IDN?"));
    QVERIFY(rig.ui().CheAutodata->isChecked());

    QCOMPARE(rig.child<QComboBox>("cboStandard")->currentData().toString(), QString("VS-0001"));
    QVERIFY(rig.waitStage(Stage::Offering, 40000));
    // The whole plan as found first; then the rated point again, for the adjustment.
    QCOMPARE(rig.wizard->engine()->pass(), calrun::RunEngine::Pass::Adjustment);
    QCOMPARE(rig.text("labPoint"), QString("调整：第 1 点 / 共 8 点：U100-I100-PF1.0"));
    QCOMPARE(rig.text("labInstruction"), QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
    // 220 / 219.56 x 0x400000 = 0x4020D5, as the window would send it for code 54.
    const QByteArray frame = longPrivateFrame(1, 0x54, 0x40, 0x20, 0xD5);
    QCOMPARE(rig.text("labOffer"), "A相电压 不合格 → 额定值校正 54，发送帧 " + hexSpaced(frame));
    auto* readings = rig.child<QTableWidget>("tblReadings");
    QCOMPARE(readings->item(0, 0)->text(), QString("A相电压"));
    QCOMPARE(readings->item(0, 1)->text(), QString("219.56 V"));
    QCOMPARE(readings->item(0, 5)->text(), QString("0.15 V (k = 2.00)"));
    QCOMPARE(readings->item(0, 6)->text(), QString("不合格"));
    QVERIFY(rig.privateFrames().isEmpty());
    // In the store as found, not finished.
    calrun::Run run = rig.stored();
    QVERIFY(!run.finished);
    QCOMPARE(run.points.size(), std::size_t(8));
    // The source was set, each command confirmed, before its output went on.
    QCOMPARE(rig.sourceLines.mid(1, 3), QStringList({"SOUR:VOLT:RANG 220", "*OPC?", "SYST:ERR?"}));
    QVERIFY(rig.sourceLines.indexOf("OUTP ON") > rig.sourceLines.indexOf("SOUR:FREQ 50"));

    click(rig.child("cmdCalibrate"));
    QVERIFY(QTest::qWaitFor([&] { return rig.privateFrames().size() == 1; }, 5000));
    QCOMPARE(rig.privateFrames(), QList<QByteArray>{frame});
    QVERIFY(QTest::qWaitFor([&] { return rig.ui().Labfhzj->text() == "8"; }, 5000));
    QCOMPARE(rig.ui().checkoutsendtxt->text(), QString("54"));
    QVERIFY(rig.waitEnded());
    QCOMPARE(rig.privateFrames(), QList<QByteArray>{frame}); // the voltage once, at its first rated point
    QVERIFY(!rig.ui().CheAutodata->isChecked());
    QVERIFY(QTest::qWaitFor([&] { return rig.sourceLines.contains("OUTP OFF"); }, 5000));

    run = rig.stored();
    QCOMPARE(run, w.keptRun());
    QVERIFY(run.finished);
    QVERIFY2(run.certificateNumber.startsWith("TESTBENCH-"), qPrintable(run.certificateNumber));
    QCOMPARE(run.overall, calrun::Verdict::Pass);
    QCOMPARE(run.points.size(), std::size_t(8));
    QCOMPARE(run.points[0].asFound.readings[0].verdict, calrun::Verdict::Fail);
    QCOMPARE(run.points[0].asLeft->readings[0].verdict, calrun::Verdict::Pass);
    QCOMPARE(run.asFoundVerdict, calrun::Verdict::Fail);
    QCOMPARE(run.asLeftVerdict, calrun::Verdict::Pass);
    QCOMPARE(run.calibrations.size(), std::size_t(1));
    QCOMPARE(run.calibrations[0].frame, frame);
    QCOMPARE(run.technician, QString("王工"));
    QCOMPARE(run.model, QString("W247"));
    QCOMPARE(run.baud, 9600);
    QCOMPARE(run.standard.standard.id, QString("VS-0001"));
    QCOMPARE(run.standard.identity, rig.source.model().identity);
    QCOMPARE(rig.text("labResult"), "校准完成：校准前 不合格，调整后 合格　证书编号 " + run.certificateNumber);
    QCOMPARE(rig.child<QTableWidget>("tblPoints")->item(0, 2)->text(), QString("校准前 不合格，校准后 合格"));

    // The certificate, read back.
    const QString csvPath = rig.certificate(run.certificateNumber, "csv");
    const QString pdfPath = rig.certificate(run.certificateNumber, "pdf");
    QCOMPARE(w.certificateFiles(), QStringList({QDir::toNativeSeparators(pdfPath), QDir::toNativeSeparators(csvPath)}));
    const QList<QStringList> csv = csvRows(csvPath);
    const QStringList voltage = csvReading(csv, "U100-I100-PF1.0", "A相电压");
    QCOMPARE(voltage.value(calrun::ColFound + calrun::CellVerdict), QString("不合格"));
    QCOMPARE(voltage.value(calrun::ColLeft + calrun::CellVerdict), QString("合格"));
    QCOMPARE(voltage.value(calrun::ColFound + calrun::CellU), QString("0.15"));
    QCOMPARE(csvReading(csv, "U20-I20-PF0.5L", "A相电流").value(calrun::ColFound + calrun::CellVerdict),
             QString("合格"));
    QCOMPARE(csvField(csv, "总结论"), QString("合格"));
    QCOMPARE(csvField(csv, "证书编号"), run.certificateNumber);
    RX_NEEDS_PDFTOTEXT();
    const PdfText pdf = pdfText(pdfPath);
    QVERIFY2(pdf.pages >= 1, "pdftotext read no page");
    // pdftotext drops the spaces between Chinese and figures.
    QVERIFY(QString(pdf.text).remove(' ').contains(QString("第1页/共%1页").arg(pdf.pages)));
    QVERIFY(QString(pdf.text).remove(' ').contains("包含概率约95%"));
    for (const QString& s :
         {run.certificateNumber, QString("W247"), QString("王工"), QString("不合格"), QString("合格")})
        QVERIFY2(pdf.text.contains(s), qPrintable(s));
    QVERIFY(rig.polling());
}

// The demo as a new user meets it: its line and its virtual source as rxbench --demo starts
// them, the W247 at address 1 opened from the list with its ranges as they open, 校准向导, a
// name typed, 开始校准 and the calibration's OK: a full run that finds the failing voltage,
// calibrates it and passes the re-check.
void TestFrmWizard::theDemoRunsHandsOff()
{
    sim::VirtualLine line;
    sim::addDemoModules(line);
    line.setPacing(true);
    sim::DemoSource demo;
    QString why;
    QVERIFY2(sim::addDemoSource(line, &demo, &why), qPrintable(why));
    QVERIFY(line.openPty(&why));
    QTemporaryDir folder;
    BenchOnLine bench({}, line.slavePath());
    bench.bench->standardSource = {demo.device, demo.profile, {}, demo.standardFile};
    bench.bench->results().reconfigure({"DEMO", QDir(folder.path()).filePath("runs.sqlite"), std::nullopt});
    bench.settings.save(kProgramTitle, kSection, keys::certificateFolder, folder.path());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(bench.scan(1, 1));
    bench.clickRow(0);
    click(bench.main().Command4);
    TestWindow* window = bench.bench->registry().window(WindowId::Diagnost24, 1);
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    click(window->findChild<QPushButton*>("cmdWizard"));
    auto* w = qobject_cast<frmWizard*>(BenchOnLine::window("frmWizard"));
    QVERIFY(w);
    enter(w->findChild<QLineEdit*>("txtTechnician"), "新用户");
    type(w->findChild<QLineEdit*>("txtSerial"), "W247-0001");
    click(w->findChild<QPushButton*>("cmdStart"));
    QVERIFY(QTest::qWaitFor([&] { return w->engine() && w->engine()->stage() == Stage::Offering; }, 60000));
    click(w->findChild<QPushButton*>("cmdCalibrate"));
    QVERIFY(QTest::qWaitFor([&] { return !w->running(); }, 60000));
    qInfo("the demo's run, from the scan to its certificate: %.1f s", double(clock.elapsed()) / 1000);
    const calrun::Run run = w->keptRun();
    QVERIFY(run.finished);
    QCOMPARE(run.overall, calrun::Verdict::Pass);
    QCOMPARE(run.points[0].asFound.readings[0].verdict, calrun::Verdict::Fail);
    QCOMPARE(run.points[0].verdict, calrun::Verdict::Pass);
    QCOMPARE(run.asFoundVerdict, calrun::Verdict::Fail);
    QCOMPARE(run.asLeftVerdict, calrun::Verdict::Pass);
    QCOMPARE(run.calibrations.size(), std::size_t(1));
    QCOMPARE(run.standard.identity, demo.identity);
    QCOMPARE(run.standard.standard.accuracy.size(), std::size_t(6));
    QVERIFY(!run.standard.overdue);
    QCOMPARE(w->certificateFiles().size(), 2);
    bench.bench.reset();
    line.close();
}

// Without a source the wizard shows each point's instruction and waits for "已设定"; the
// technician sets the source (here the module's signal) and says so.
void TestFrmWizard::byHandTheRunWaitsForTheTechnician()
{
    Rig rig("W247", "W247");
    rig.bench->standardSource = {};
    rig.putStandard([](calrun::Standard&) {});
    type(rig.ui().Text1, "220");
    type(rig.ui().Text2, "5");
    rig.open();
    QVERIFY(rig.child<QLineEdit>("txtSourceAddress")->text().isEmpty());
    QCOMPARE(rig.child<QComboBox>("cboStandard")->currentData().toString(), QString("STD-7"));
    type(rig.child("txtPlanFile"), rig.file("plan.json", kTwoPoints));
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitStage(Stage::Setting));
    auto* set = rig.child<QPushButton>("cmdSourceSet");
    QVERIFY(set->isVisible() && set->isEnabled());
    QCOMPARE(rig.text("labPoint"), QString("校准前：第 1 点 / 共 2 点：U100-I100-PF1.0"));
    QCOMPARE(rig.text("labInstruction"), QString("将标准源设为 电压 100%、电流 100%、功率因数 1.0（220 V、5 A）"));
    // The points table shows each point's setting whole.
    {
        auto* points = rig.child<QTableWidget>("tblPoints");
        QCOMPARE(points->item(0, 1)->text(), rig.text("labInstruction"));
        for (int row = 0; row < points->rowCount(); ++row)
            for (int c = 0; c < 2; ++c)
                QVERIFY(points->columnWidth(c)
                        >= points->fontMetrics().horizontalAdvance(points->item(row, c)->text()));
    }
    // Polls go by while the technician sets the source: nothing is taken from them.
    QVERIFY(rig.polling());
    QCOMPARE(rig.stage(), Stage::Setting);
    rig.power().signal = sim::PowerSignal::balanced(1.0, 1.0, 0, 50);
    click(set);
    QCOMPARE(rig.stage(), Stage::Settling);
    QVERIFY(!set->isVisible());
    QVERIFY(rig.waitStage(Stage::Sampling));
    QCOMPARE(rig.text("labStatus"), QString("读数已稳定，正在采样…"));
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
    QCOMPARE(run.points.size(), std::size_t(2));
    QVERIFY(rig.sourceLines.isEmpty());
    QVERIFY(run.standard.identity.isEmpty()); // set by hand: not asked who it is
    // What was chosen is there the next time.
    QCOMPARE(rig.settings.load(kProgramTitle, kSection, keys::standard), QString("STD-7"));
}

// The single-channel window switched to a current channel: its one range is in amperes, and
// the point is a current.
void TestFrmWizard::aCurrentChannelIsSetAsACurrent()
{
    Rig rig("Q257", "Q257");
    rig.bench->standardSource = {};
    rig.putStandard([](calrun::Standard&) {});
    click(rig.w->findChild<QRadioButton*>("Option5"));
    type(rig.ui().Text1, "5");
    rig.open();
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitStage(Stage::Setting));
    QCOMPARE(rig.text("labInstruction"), QString("将标准源设为 电流 100%（5 A）"));
}

// What the first page refuses, in the technician's words; nothing starts and nothing is kept.
void TestFrmWizard::refusals_data()
{
    QTest::addColumn<QString>("standard"); // the register's entry chosen: the demo's, or one changed
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no technician") << ""
                                   << "txtTechnician"
                                   << ""
                                   << "请填写技术员姓名";
    QTest::newRow("no serial number") << ""
                                      << "txtSerial"
                                      << ""
                                      << "请填写模块的出厂编号";
    QTest::newRow("a temperature that is none") << ""
                                                << "txtTemperature"
                                                << "hot"
                                                << "温度「hot」应为 -40 到 80 的数";
    QTest::newRow("no profile") << ""
                                << "txtSourceProfile"
                                << ""
                                << "请选择标准源的配置文件";
    QTest::newRow("no such source") << ""
                                    << "txtSourceAddress"
                                    << "/dev/rxbench-no-such-source"
                                    << "无法打开标准源的串口 /dev/rxbench-no-such-source：";
    QTest::newRow("no such plan") << ""
                                  << "txtPlanFile"
                                  << "/nonexistent/plan.json"
                                  << "计划文件 plan.json：无法打开";
    QTest::newRow("another window's plan") << ""
                                           << "txtPlanFile"
                                           << ":/plans/DiagnostMD.json"
                                           << "不适用于 Diagnost24";
    QTest::newRow("no ranges") << ""
                               << ""
                               << ""
                               << "请先在测试窗口中填写量程";
    QTest::newRow("a standard of 0 %") << "zero"
                                       << ""
                                       << ""
                                       << "的准确度登记为 0";
    QTest::newRow("a standard without the phase angle") << "no phase"
                                                        << ""
                                                        << ""
                                                        << "相位角（360 ° 量程）没有登记准确度";
    QTest::newRow("an overdue standard, no reason given") << "overdue"
                                                          << "txtOverrideBy"
                                                          << "张主任"
                                                          << "只有注明使用理由和决定人";
    QTest::newRow("a source that is another standard") << "another"
                                                       << ""
                                                       << ""
                                                       << "与登记的「Maker,Source 3,1187,*」不符";
}

void TestFrmWizard::refusals()
{
    QFETCH(QString, standard);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    Rig rig("W247", "W247");
    if (problem.contains("量程") && standard.isEmpty())
        type(rig.ui().Text2, "");
    if (!standard.isEmpty())
        rig.putStandard([&](calrun::Standard& s) {
            if (standard == "zero")
                s.accuracy[0].ofReading = s.accuracy[0].ofRange = 0;
            else if (standard == "no phase")
                s.accuracy.pop_back();
            else if (standard == "overdue")
                s.due = QDate(2020, 1, 31);
            else
                s.identityPattern = "Maker,Source 3,1187,*";
        });
    rig.open();
    if (!standard.isEmpty())
        rig.choose("STD-7");
    if (standard == "overdue")
        QVERIFY(rig.child("fraOverride")->isVisible());
    if (!field.isEmpty() && text.toLatin1() == text.toUtf8())
        type(rig.child(field.toLatin1().constData()), text);
    else if (!field.isEmpty())
        enter(rig.child(field.toLatin1().constData()), text); // typed through an input method
    click(rig.child("cmdStart"));
    // The source is asked who it is before anything is set: its answer may refuse it too.
    QVERIFY2(QTest::qWaitFor([&] { return rig.text("labProblem").contains(problem); }, 5000),
             qPrintable(rig.text("labProblem")));
    QCOMPARE(rig.page(), 0);
    QVERIFY(rig.storedNumbers().isEmpty());
    QVERIFY(rig.sourceLines.isEmpty() || rig.sourceLines == QStringList{"*IDN?"});
    QVERIFY(!rig.ui().CheAutodata->isChecked());
}

// A source that refuses a command, or answers nothing, stops the run with the source's own
// words; the run is kept as not finished and the window polls on.
void TestFrmWizard::aSourceThatRefusesOrIsSilentStopsTheRun_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("reason");
    const QString text = virtualProfileText();
    QTest::newRow("refuses") << QString(text).replace("SOUR:PHAS", "SOUR:PHAZ") << false
                             << "标准源：标准源拒绝「SOUR:PHAZ 0」：-113,\"Undefined header\"";
    // A source that answers nothing is found out when it is asked who it is: no run is begun.
    QTest::newRow("silent") << QString(text).replace("timeout = 2000", "timeout = 300") << true
                            << "标准源没有回答：标准源在 300 ms 内没有回答「*IDN?」";
}

void TestFrmWizard::aSourceThatRefusesOrIsSilentStopsTheRun()
{
    QFETCH(QString, profile);
    QFETCH(bool, silent);
    QFETCH(QString, reason);
    Rig rig("W247", "W247");
    rig.source.setSilent(silent);
    rig.open();
    type(rig.child("txtSourceProfile"), rig.file("source.profile", profile.toUtf8()));
    click(rig.child("cmdStart"));
    if (silent) {
        QVERIFY(QTest::qWaitFor([&] { return rig.text("labProblem") == reason; }, 5000));
        QCOMPARE(rig.page(), 0);
        QVERIFY(rig.storedNumbers().isEmpty());
        QVERIFY(rig.polling());
        return;
    }
    QVERIFY(rig.waitStage(Stage::Stopped));
    const calrun::Run run = rig.stored();
    QVERIFY(!run.finished);
    QVERIFY2(run.stopReason.startsWith(reason), qPrintable(run.stopReason));
    QVERIFY(rig.text("labResult").contains(run.stopReason));
    QVERIFY(run.points.empty());
    QVERIFY(rig.privateFrames().isEmpty());
    QVERIFY(!rig.ui().CheAutodata->isChecked());
    QVERIFY(rig.polling());
    // Without a point it gives no document: the wizard says so when the technician asks for one.
    click(rig.child("cmdSaveCertificate"));
    QVERIFY(!QFile::exists(rig.certificate(run.certificateNumber, "csv")));
    QVERIFY(rig.child<QPlainTextEdit>("txtLog")->toPlainText().contains("证书未能写出：无测试点，不出具证书"));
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
    Rig rig("W247", "W247");
    rig.open();
    click(rig.child("cmdStart"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return rig.wizard->engine() && rig.wizard->engine()->pointIndex() == 1 && rig.stage() == Stage::Settling;
        },
        20000));
    // The first point is in the store already.
    QCOMPARE(rig.stored().points.size(), std::size_t(1));
    const QString number = rig.wizard->keptRun().certificateNumber;
    if (how == "button") {
        click(rig.child("cmdCancel"));
    } else if (how == "wizard") {
        rig.wizard->close();
        QVERIFY(QTest::qWaitFor([&] { return rig.wizard.isNull(); }, 2000));
    } else {
        rig.w->close();
    }
    const calrun::Run run = rig.stored();
    QCOMPARE(run.certificateNumber, number);
    QVERIFY(!run.finished);
    QCOMPARE(run.stopReason, QString("技术员取消"));
    QCOMPARE(run.points.size(), std::size_t(1));
    QCOMPARE(run.overall, calrun::Verdict::NotMeasured);
    QVERIFY(rig.privateFrames().isEmpty());
    if (how == "window")
        return;
    QVERIFY(!rig.ui().CheAutodata->isChecked());
    QVERIFY(rig.polling());
    if (rig.wizard) {
        QCOMPARE(rig.text("labResult"), "校准未完成：技术员取消　证书编号 " + number);
        QVERIFY(rig.child("cmdNewRun")->isEnabled());
        QVERIFY(!rig.child("cmdCancel")->isEnabled());
    }
}

// A standard past its due date is used only with a reason and the name of who decided it; both
// are on the record and the certificate.
void TestFrmWizard::anOverdueStandardNeedsAReasonAndAName()
{
    Rig rig("W247", "W247");
    rig.putStandard([](calrun::Standard& s) { s.due = QDate(2020, 1, 31); });
    rig.open();
    QVERIFY(!rig.child("fraOverride")->isVisible()); // the demo's standard is in time
    rig.choose("STD-7");
    QVERIFY(rig.child("fraOverride")->isVisible());
    QVERIFY(rig.text("labStandard").contains("2020-01-31（已过期）"));
    type(rig.child("txtPlanFile"), rig.file("plan.json", kTwoPoints));
    click(rig.child("cmdStart"));
    QVERIFY(rig.text("labProblem").contains("只有注明使用理由和决定人"));
    QCOMPARE(rig.page(), 0);
    enter(rig.child("txtOverrideReason"), "送检期间唯一可用");
    enter(rig.child("txtOverrideBy"), "张主任");
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitEnded());
    const calrun::Run run = rig.stored();
    QVERIFY(run.finished);
    QVERIFY(run.standard.overdue);
    QCOMPARE(run.standard.overrideReason, QString("送检期间唯一可用"));
    QCOMPARE(run.standard.overrideBy, QString("张主任"));
    const QList<QStringList> csv = csvRows(rig.certificate(run.certificateNumber, "csv"));
    QCOMPARE(csvField(csv, "标准器有效期至"),
             QString("2020-01-31（已过期；使用理由：送检期间唯一可用；决定人：张主任）"));
    // The override is not offered again for the next run.
    click(rig.child("cmdNewRun"));
    QVERIFY(rig.child<QLineEdit>("txtOverrideReason")->text().isEmpty());
    QVERIFY(rig.child<QLineEdit>("txtOverrideBy")->text().isEmpty());
}

// A run cut off is offered again the same day: 继续 takes it up at its first point not
// measured, under its number; the point taken stands.
void TestFrmWizard::anUnfinishedRunIsTakenUpAgain()
{
    Rig rig("W247", "W247");
    rig.open();
    QVERIFY(!rig.child("cmdResume")->isVisible());
    type(rig.child("txtPlanFile"), rig.file("plan.json", kTwoPoints));
    click(rig.child("cmdStart"));
    QVERIFY(QTest::qWaitFor([&] { return rig.wizard->engine() && rig.wizard->engine()->pointIndex() == 1; }, 20000));
    click(rig.child("cmdCancel"));
    const calrun::Run cut = rig.stored();
    QCOMPARE(cut.points.size(), std::size_t(1));
    click(rig.child("cmdNewRun"));
    QCOMPARE(rig.page(), 0);
    QVERIFY(rig.child("cmdResume")->isVisible());
    QVERIFY(rig.text("labResume").contains(cut.certificateNumber));
    click(rig.child("cmdResume"));
    QVERIFY(rig.waitEnded());
    const calrun::Run run = rig.stored();
    QCOMPARE(rig.storedNumbers().size(), 1);
    QCOMPARE(run.certificateNumber, cut.certificateNumber);
    QVERIFY(run.finished);
    QCOMPARE(run.points.size(), std::size_t(2));
    QCOMPARE(run.points[0].asFound, cut.points[0].asFound);
    QVERIFY(rig.wizard->certificateFiles().size() == 2);
}

// A store that cannot be opened (its folder cannot be made) has no register to pick a standard
// from and keeps no run: nothing is measured and the wizard says why.
void TestFrmWizard::aRunThatCannotBeKeptIsNotMade()
{
    Rig rig("W247", "W247");
    QFile blocker(QDir(rig.folder.path()).filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.bench->results().reconfigure({"TESTBENCH", blocker.fileName() + "/runs.sqlite", std::nullopt});
    rig.open();
    click(rig.child("cmdStart"));
    QVERIFY2(rig.text("labProblem").startsWith("无法读取标准器登记："), qPrintable(rig.text("labProblem")));
    QCOMPARE(rig.page(), 0);
    QVERIFY(!rig.wizard->engine());
    QVERIFY(rig.sourceLines.isEmpty());
    QVERIFY(rig.wizard->certificateFiles().isEmpty());
    QVERIFY(!rig.ui().CheAutodata->isChecked());
}

// The switch-input module's functional run: each input pattern set through the source and
// judged by the eight states the window shows.
void TestFrmWizard::theSwitchInputsFunctionalRun()
{
    Rig rig("D905", "D905");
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
    const QList<QStringList> csv = csvRows(rig.certificate(run.certificateNumber, "csv"));
    QCOMPARE(csv.value(0).value(0), QString("功能检验证书"));
    QCOMPARE(csvReading(csv, "IN-W3", "输入3").value(calrun::ColFound + calrun::CellValue), QString("1"));
    QCOMPARE(csvReading(csv, "IN-W3", "输入3").value(calrun::ColFound + calrun::CellVerdict), QString("合格"));
}

// 校准向导 is a tool of the windows with a guided run, and of no other; where the window's
// client area hides its control, its shortcut reaches it.
void TestFrmWizard::theToolWhereARunExists_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("offered");
    QTest::newRow("Diagnost24") << "W247" << true;
    QTest::newRow("Diagnost64") << "W647" << true;
    QTest::newRow("Diagnost84") << "W847" << true;
    QTest::newRow("DiagnostML24") << "L247" << true;
    QTest::newRow("DiagnostMD") << "D905" << true;
    QTest::newRow("Diagnost94") << "W947" << false;
    QTest::newRow("DiagnostMQ64") << "Q657" << false;
    QTest::newRow("DiagnostMN24") << "N247" << false;
}

void TestFrmWizard::theToolWhereARunExists()
{
    QFETCH(QString, model);
    QFETCH(bool, offered);
    Rig rig(model, model);
    QAction* action = rig.w->tool("cmdWizard");
    QCOMPARE(action != nullptr, offered);
    if (!offered)
        return;
    QCOMPARE(action->text(), QString("校准向导"));
    QVERIFY(rig.w->actions().contains(action)); // in the window's context menu
    rig.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.w));
    QTest::keyClick(rig.w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QTest::qWaitFor([] { return BenchOnLine::window("frmWizard") != nullptr; }, 2000));
}

// One wizard per window and module: started again it is the same one, in front; the window of
// another module has its own; a wizard closed is made anew.
void TestFrmWizard::oneWizardPerWindow()
{
    Rig rig("W247", "W247");
    rig.sim.addModule(2, "W247");
    TestWindow* second = rig.bench->registry().open(*rig.bench, "W247", 2);
    QVERIFY(second && QTest::qWaitForWindowExposed(second));
    frmWizard* first = &rig.open();
    QCOMPARE(&rig.open(), first);
    click(second->findChild<QPushButton*>("cmdWizard"));
    QCOMPARE(BenchOnLine::shownCount("frmWizard"), 2);
    QPointer<frmWizard> closed = first;
    first->close();
    QVERIFY(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
    QVERIFY(rig.open().isVisible());
    QCOMPARE(BenchOnLine::shownCount("frmWizard"), 2);
}

// The certificate of a finished run is a draft until it is approved; where the laboratory asks
// for a second person, the technician cannot approve it. Approved, it is issued: its files
// written again without the mark, the record kept with the approval and its seal.
void TestFrmWizard::approvalIssuesTheCertificate()
{
    Rig rig("W247", "W247");
    const QString lab = QStringLiteral("Laboratory");
    rig.settings.save(kProgramTitle, lab, "Name", "某计量检测实验室");
    rig.settings.save(kProgramTitle, lab, "Address", "某市某路 1 号");
    rig.settings.save(kProgramTitle, lab, "SecondApprover", "1");
    rig.open();
    type(rig.child("txtSerial"), "W247-20260001");
    type(rig.child("txtTemperature"), "23.5");
    type(rig.child("txtPlanFile"), rig.file("plan.json", kTwoPoints));
    click(rig.child("cmdStart"));
    QVERIFY(rig.waitEnded());
    QVERIFY(rig.child("fraApproval")->isVisible());
    const calrun::Run draft = rig.stored();
    QVERIFY(!draft.approval.approved());
    QCOMPARE(draft.serial, QString("W247-20260001"));
    QCOMPARE(draft.lab.name, QString("某计量检测实验室"));
    QCOMPARE(draft.environment.temperatureC, std::optional<double>(23.5));
    const QString csvPath = rig.certificate(draft.certificateNumber, "csv");
    QCOMPARE(csvField(csvRows(csvPath), "标记"), QString("草稿"));
    QCOMPARE(csvField(csvRows(csvPath), "签发日期"), QString("待批准"));

    enter(rig.child("txtApprover"), "王工"); // the technician
    click(rig.child("cmdApprove"));
    QVERIFY2(rig.text("labApproval").contains("技术员以外的人"), qPrintable(rig.text("labApproval")));
    QVERIFY(!rig.stored().approval.approved());

    enter(rig.child("txtApprover"), "张主任");
    click(rig.child("cmdApprove"));
    const calrun::Run issued = rig.stored();
    QCOMPARE(issued.approval.by, QString("张主任"));
    QString why;
    QCOMPARE(rig.bench->results().local(&why)->contentHash(issued.certificateNumber), calrun::contentHash(issued));
    QVERIFY(!rig.child("cmdApprove")->isEnabled());
    const QList<QStringList> csv = csvRows(csvPath);
    QCOMPARE(csvField(csv, "标记"), QString());
    QVERIFY(csvField(csv, "批准").startsWith("张主任"));
    QCOMPARE(csvField(csv, "出厂编号"), QString("W247-20260001"));
    QCOMPARE(csvField(csv, "内容校验码"), calrun::contentHash(issued));
    RX_NEEDS_PDFTOTEXT();
    QVERIFY(!pdfText(rig.certificate(issued.certificateNumber, "pdf")).text.contains("草稿"));

    // Printed at the end as issued, through the print dialog (a double printing to a file): the
    // pages of the saved certificate; Cancel prints nothing.
    const QString printed = rig.file("printed.pdf", {});
    QFile::remove(printed);
    bool accept = false;
    int asked = 0;
    rig.wizard->printDialog = [&](QWidget* parent, std::shared_ptr<QPrinter> printer, std::function<void()> accepted) {
        ++asked;
        QCOMPARE(parent, static_cast<QWidget*>(rig.wizard.data()));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printed);
        if (accept)
            accepted();
    };
    QVERIFY(rig.child("cmdPrintCertificate")->isEnabled());
    click(rig.child("cmdPrintCertificate"));
    QCOMPARE(asked, 1);
    QVERIFY(!QFile::exists(printed));
    accept = true;
    click(rig.child("cmdPrintCertificate"));
    QCOMPARE(asked, 2);
    const QStringList pages = rxtest::pdfPages(printed);
    QCOMPARE(pages.size(), rxtest::pdfPages(rig.certificate(issued.certificateNumber, "pdf")).size());
    QVERIFY(pages.value(0).contains(issued.certificateNumber) && pages.value(0).contains("W247-20260001"));
    QVERIFY(!pages.join(' ').contains("草稿"));
    QVERIFY(rig.child<QPlainTextEdit>("txtLog")->toPlainText().contains(
        QStringLiteral("证书 %1 已打印（%2 页）").arg(issued.certificateNumber).arg(pages.size())));
}

QTEST_MAIN(TestFrmWizard)
#include "tst_frmWizard.moc"
