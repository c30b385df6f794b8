// The README's pictures: the bench on the demonstration line, driven as a technician drives it
// on the offscreen platform, each window grabbed as it stands and written as a PNG picture.
// The main window after a scan, the eight test windows on their modules, the record, the
// trend, the calibration wizard through a run with the virtual standard source, its
// certificate's first page and the traffic monitor with the scan and the first polls.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <optional>

#include "app/bench.h"
#include "app/frmComm.h"
#include "benchsupport.h"
#include "recordui/windowtools.h"
#include "sim/demo.h"
#include "sim/virtualline.h"
#include "testsupport.h"
#include "wizard/frmWizard.h"
#include "wizard/memory.h"
#include "wizard/setup.h"

using Stage = rx::calrun::RunEngine::Stage;

namespace {

// The demonstration's modules and what each window is called in the pictures' names.
struct Shot {
    const char* model;
    int address;
};
constexpr Shot kWindows[] = {{"W247", 1}, {"W647", 2}, {"W847", 3}, {"W947", 4},
                             {"L247", 5}, {"Q657", 6}, {"N247", 7}, {"D905", 8}};

class Failed {
public:
    explicit Failed(QString why) : what(std::move(why)) {}
    QString what;
};

void need(bool ok, const char* what)
{
    if (!ok)
        throw Failed(QString::fromUtf8(what));
}

template <class W = QWidget> W* childOf(QWidget* parent, const char* name)
{
    W* c = parent->findChild<W*>(QLatin1String(name));
    need(c != nullptr, name);
    return c;
}

class Pictures {
public:
    explicit Pictures(const QString& folder) : m_folder(folder) {}

    // The picture in an 8-bit palette, which holds a window's few colours and keeps the file
    // small; says on standard output what was written.
    void save(const QImage& image, const QString& name)
    {
        const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        QImageWriter writer(path, "png");
        writer.setQuality(0); // the smallest file
        need(!image.isNull(), "a picture");
        if (!writer.write(image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)))
            throw Failed(QStringLiteral("%1: %2").arg(path, writer.errorString()));
        QTextStream(stdout) << path << ": " << image.width() << " x " << image.height() << ", "
                            << (QFileInfo(path).size() + 512) / 1024 << " KiB\n";
    }
    void save(QWidget* w, const QString& name)
    {
        QCoreApplication::processEvents();
        save(w->grab().toImage(), name);
    }

private:
    QString m_folder;
};

// The bench on the demonstration line: its modules and the virtual standard source in this
// thread, the source as the bench's standard source, the runs and certificates in a folder of
// the program's own, message boxes answered at once.
class Demo {
public:
    Demo()
    {
        rx::sim::addDemoModules(line);
        line.setPacing(true);
        QString why;
        if (!rx::sim::addDemoSource(line, &source, &why) || !line.openPty(&why))
            throw Failed(why);
        rig.emplace(QStringList(), line.slavePath());
        rx::Bench& b = bench();
        b.standardSource = {source.device, source.profile, {}, source.standardFile};
        b.results().reconfigure(
            {QStringLiteral("DEMO"), scratch.filePath(QStringLiteral("runs.sqlite")), std::nullopt});
        rx::wizard::SettingsMemory(rig->settings).remember(rx::wizard::keys::certificateFolder, scratch.path());
        // The record of readings and the trend in every test window, as the bench has them.
        b.addReadingTools();
    }
    ~Demo()
    {
        rig.reset(); // the bench releases its port before the line goes
        line.close();
    }

    rx::Bench& bench() { return *rig->bench; }

    // Opens a module's test window as the technician does: its row of the list, then 测试.
    rx::TestWindow& open(const Shot& s)
    {
        const QString model = QString::fromLatin1(s.model);
        rx::frmComm& main = rig->main();
        int row = -1;
        for (int i = 0; i < main.LV->topLevelItemCount(); ++i)
            if (main.LV->topLevelItem(i)->text(1).trimmed() == model)
                row = i;
        need(row >= 0, s.model);
        rig->clickRow(row);
        rxtest::click(main.Command4);
        const rx::TestWindowKind* kind = bench().registry().kindFor(model);
        need(kind != nullptr, s.model);
        rx::TestWindow* w = bench().registry().window(kind->id, std::uint8_t(s.address));
        need(w && QTest::qWaitForWindowExposed(w), s.model);
        // The ranges of the demonstration's modules, where the window asks for them.
        if (auto* volts = w->findChild<QLineEdit*>(QStringLiteral("Text1")))
            rxtest::type(volts, QStringLiteral("220"));
        if (auto* amps = w->findChild<QLineEdit*>(QStringLiteral("Text2")))
            rxtest::type(amps, QStringLiteral("5"));
        w->setFocus(); // no caret in the pictures
        return *w;
    }

    // Lets the windows poll n more times.
    void polls(int n)
    {
        const qsizetype before = line.requests().size();
        need(QTest::qWaitFor([&] { return line.requests().size() >= before + n; }, 20000), "polls");
        need(rig->waitIdle(), "an idle line");
    }

    rx::sim::VirtualLine line;
    rx::sim::DemoSource source;
    // Its path shows in the wizard: a folder a technician might have chosen.
    QTemporaryDir scratch{QDir::temp().filePath(QStringLiteral("证书-XXXXXX"))};
    std::optional<rxtest::BenchOnLine> rig;
};

// Ticks the window's automatic check, where it has one, so that its verdicts show.
void checkOn(rx::TestWindow& w)
{
    if (auto* check = w.findChild<QCheckBox*>(QStringLiteral("CheAutodata")))
        if (!check->isChecked())
            rxtest::click(check);
}

void run(const QString& folder)
{
    Pictures pictures(folder);
    Demo demo;
    rx::frmComm& main = demo.rig->main();

    // The monitor captures from its first opening: the scan's traffic is in it.
    main.mnuTraffic->trigger();
    need(demo.rig->scan(1, 10), "the scan");
    pictures.save(&main, QStringLiteral("main-window"));

    for (const Shot& s : kWindows) {
        rx::TestWindow& w = demo.open(s);
        checkOn(w);
        demo.polls(6);
        pictures.save(&w, QStringLiteral("window-%1").arg(QLatin1String(s.model)));
        w.close();
        if (&s == kWindows) {
            // The monitor from its first line: the scan, two silent addresses, the first polls.
            QWidget* monitor = demo.bench().monitor();
            need(monitor != nullptr, "the monitor");
            QTest::qWait(1200); // the list takes new lines in once a second
            auto* list = childOf<QAbstractItemView>(monitor, "lstTraffic");
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
            pictures.save(monitor, QStringLiteral("monitor"));
        }
    }

    // The record, on the frequency window, where its switch is in view.
    {
        rx::TestWindow& w = demo.open(kWindows[6]);
        rxtest::click(childOf(&w, rx::record::kRecordTool));
        need(rxtest::answerFileDialog(&w, demo.scratch.filePath(QStringLiteral("N247.csv"))), "the record's file");
        demo.polls(4);
        pictures.save(&w, QStringLiteral("record"));
        w.close();
    }

    // The trend of the single-phase module with its check on: the readings and their
    // deviations, over the last minute.
    rx::TestWindow& w247 = demo.open(kWindows[0]);
    checkOn(w247);
    rxtest::click(childOf(&w247, rx::record::kTrendTool));
    QWidget* trend = rxtest::BenchOnLine::window("frmTrend");
    need(trend && QTest::qWaitForWindowExposed(trend), "the trend");
    auto* span = childOf<QComboBox>(trend, "cboSpan");
    span->setFocus();
    QTest::keyClick(span, Qt::Key_Home);
    // It opens on the voltage, which the module reads 0.2 % low.
    need(childOf<QListWidget>(trend, "lstReadings")->currentItem()->text() == QStringLiteral("A相电压"),
         "the trend on the voltage");
    QTest::qWait(15000);
    pictures.save(trend, QStringLiteral("trend"));
    trend->close();

    // The wizard's run, hands off: the failing voltage found, calibrated and checked again.
    rxtest::click(childOf(&w247, "cmdWizard"));
    auto* wizard = qobject_cast<rx::wizard::frmWizard*>(rxtest::BenchOnLine::window("frmWizard"));
    need(wizard && QTest::qWaitForWindowExposed(wizard), "the wizard");
    rxtest::enter(childOf(wizard, "txtTechnician"), QStringLiteral("张工"));
    rxtest::type(childOf(wizard, "txtSerial"), QStringLiteral("W247-20260117"));
    rxtest::type(childOf(wizard, "txtTemperature"), QStringLiteral("23.2"));
    rxtest::type(childOf(wizard, "txtHumidity"), QStringLiteral("46"));
    pictures.save(wizard, QStringLiteral("wizard-setup"));
    rxtest::click(childOf(wizard, "cmdStart"));
    need(QTest::qWaitFor([&] { return wizard->engine() && wizard->engine()->stage() == Stage::Offering; }, 60000),
         "the offered calibration");
    pictures.save(wizard, QStringLiteral("wizard-calibration"));
    rxtest::click(childOf(wizard, "cmdCalibrate"));
    need(QTest::qWaitFor([&] { return !wizard->running(); }, 60000), "the run's end");
    // The points from the first, which was calibrated.
    auto* points = childOf<QAbstractItemView>(wizard, "tblPoints");
    points->setFocus();
    QTest::keyClick(points, Qt::Key_Home, Qt::ControlModifier);
    pictures.save(wizard, QStringLiteral("wizard-done"));

    // The certificate's first page, as poppler draws it.
    QString pdf;
    for (const QString& f : wizard->certificateFiles())
        if (f.endsWith(QLatin1String(".pdf")))
            pdf = f;
    need(!pdf.isEmpty(), "the certificate");
    const QString page = demo.scratch.filePath(QStringLiteral("certificate"));
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", pdf, page});
    need(pdftoppm.waitForFinished(30000) && pdftoppm.exitStatus() == QProcess::NormalExit && pdftoppm.exitCode() == 0,
         "pdftoppm (poppler-utils)");
    pictures.save(QImage(page + QStringLiteral(".png")), QStringLiteral("certificate"));

    // The standards register, from the wizard's button, the demo's entry chosen.
    rxtest::click(childOf(wizard, "cmdStandards"));
    auto* standards = rxtest::BenchOnLine::window("frmStandards");
    need(standards && QTest::qWaitForWindowExposed(standards), "the standards register");
    auto* list = childOf<QTableWidget>(standards, "tblStandards");
    list->selectRow(0);
    list->setCurrentCell(0, 0);
    pictures.save(standards, QStringLiteral("standards"));
    standards->close();

    wizard->close();
    w247.close();
}

} // namespace

int main(int argc, char** argv)
{
    rxbenchtool::offscreenUnlessSet();
    QApplication app(argc, argv);
    QString folder = QStringLiteral("docs/screenshots");
    rx::CommandLine commandLine(
        QStringLiteral("The README's pictures: the bench on the demonstration line, driven as a technician drives it "
                       "offscreen, each window written as a PNG picture."));
    commandLine.value({QStringLiteral("out")}, QStringLiteral("FOLDER"),
                      QStringLiteral("Where the pictures go (docs/screenshots)."),
                      [&folder](const QString& v, QString*) {
                          folder = v;
                          return true;
                      });
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "rxscreenshots: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    try {
        run(folder);
    } catch (const Failed& f) {
        std::fprintf(stderr, "rxscreenshots: no picture: %s did not come\n", qPrintable(f.what));
        return 1;
    }
    return 0;
}
