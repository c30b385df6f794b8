#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <memory>
#include <optional>

#include "app/bench.h"
#include "app/help.h"
#include "app/options.h"
#include "platform/commandline.h"
#include "platform/qtmessageboxes.h"
#include "sim/demo.h"
#include "sim/linethread.h"
#include "sim/virtualline.h"
#include "station/station.h"

namespace {

const char* const kNoDisplay = "rxbench: 无法打开图形显示，窗口无法显示。请设置 DISPLAY（或 WAYLAND_DISPLAY）后再启动；"
                               "在没有显示器的测试站上，请用 --check 或 --scan 运行（rxbench --help 列出全部选项）。\n";

// While the windows' application is made: a platform that cannot start (no display, a display
// that does not answer) ends the program with a reason and exit code 2, not with an abort.
void noDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }
}

// Whether a window could be shown at all: on Linux, without a platform named, a display must
// be set. Nothing is said when one is.
bool displayMissing()
{
#if defined(Q_OS_LINUX)
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
           && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

// A run without a session (a station's script started by the system) has no runtime folder,
// and Qt's GUI layer notes that on standard error: the bench makes it its own private one, as
// the session would have, and says nothing.
void ensureRuntimeFolder()
{
#if defined(Q_OS_UNIX)
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/runtime-rxbench-" + QByteArray::number(::getuid());
    struct stat st {};
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    // Only a folder of this user's, closed to everyone else, is taken.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    rx::BenchOptions options;
    {
        // The command line is read before the windows' application is made, so that --help,
        // --version and a refusal need no display.
        QCoreApplication reader(argc, argv);
        rx::CommandLine commandLine(QString::fromLatin1(rx::kBenchDescription));
        rx::addBenchOptions(commandLine, &options);
        // A station's script reads one line and the JSON, not the usage.
        commandLine.setRefusal([&commandLine](const QString& why) {
            const std::optional<int> rc = rx::station::refuseStationRun(commandLine, why);
            return rc ? *rc : commandLine.refuse(why);
        });
        if (const std::optional<int> rc = commandLine.process(
                reader.arguments(), [&options](QString* why) { return rx::checkBenchOptions(options, why); }))
            return *rc;
    }
    const bool station = options.station.task != rx::station::StationOptions::Task::None;
    ensureRuntimeFolder();
    std::unique_ptr<QCoreApplication> app;
    if (!station) {
        if (displayMissing()) {
            std::fputs(kNoDisplay, stderr);
            return 2;
        }
        const QtMessageHandler before = qInstallMessageHandler(noDisplayHandler);
        app = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(before);
        if (!rx::installQtTranslations(*app))
            QTextStream(stderr) << "rxbench: Qt 的中文翻译（qtbase_zh_CN）没有安装，Qt 自己的对话框按英文显示。\n";
    } else if (!options.station.certificateFolder.isEmpty()) {
        // A station's run opens no window on any platform. The certificate's PDF is laid out in
        // fonts, which need the GUI application: on the offscreen platform it needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QString why;
    rx::PortMap map;

    // The demo line: one module of each family on a pseudo-terminal served by a thread of its
    // own, behind Com1 unless --com 1 names another device, and the virtual standard source
    // beside it in the same thread, driving its modules.
    std::unique_ptr<rx::sim::LineThread> demo;
    rx::sim::DemoSource demoSource;
    if (options.demo) {
        demo = std::make_unique<rx::sim::LineThread>();
        QString sourceWhy;
        const bool ok = demo->start(
            [&](rx::sim::VirtualLine& line) {
                rx::sim::addDemoModules(line);
                line.setPacing(true);
                // A station's script reads English; the technician at the windows, Chinese.
                if (!rx::sim::addDemoSource(line, &demoSource, &sourceWhy))
                    QTextStream(stderr) << (station ? QStringLiteral("rxbench: no virtual standard source: ")
                                                    : QStringLiteral("rxbench: 没有虚拟标准源："))
                                        << sourceWhy << '\n';
            },
            &why);
        if (!ok) {
            const QString reason = QStringLiteral("cannot start the virtual module line: ") + why;
            if (station)
                return rx::station::deliver(options.station.jsonFile, rx::station::kCouldNotRun, reason,
                                            rx::station::couldNotRunJson(reason));
            QTextStream(stderr) << QStringLiteral("rxbench: 无法启动虚拟模块线路：") << why << '\n';
            return 1;
        }
        map.set(1, demo->slavePath());
    }
    for (auto it = options.devices.cbegin(); it != options.devices.cend(); ++it)
        map.set(it.key(), it.value());

    // The demo's virtual source, with its entry for the standards register, for the runs to set.
    rx::source::SourceSetting given;
    if (options.demo && !demoSource.device.isEmpty())
        given = {demoSource.device, demoSource.profile, {}, demoSource.standardFile};

    if (station) {
        rx::station::Station run(options.station, map, options.results, given);
        QObject::connect(&run, &rx::station::Station::done, app.get(), [](int rc) { QCoreApplication::exit(rc); });
        QTimer::singleShot(0, &run, &rx::station::Station::start);
        return app->exec();
    } // the station releases its port before the demo line hangs up

    rx::QtMessageBoxes messages;
    rx::QtSettingsStore settings;
    rx::QtScreen screen;
    int rc = 0;
    {
        rx::Bench bench(map, {messages, settings, screen}, rx::testWindowKinds(), options.results);
        bench.standardSource = given;
        bench.restoresPortNumber = !options.demo;
        QObject::connect(&bench, &rx::Bench::exitRequested, app.get(), [] { QCoreApplication::exit(0); });
        // The record of readings and the trend in every test window.
        bench.addReadingTools();
        bench.start();
        // The package test starts the installed program on the offscreen platform and lets
        // it end by itself, through the menu's exit. On a display the variable does nothing.
        bool quitSet = false;
        const int quitAfterMs = qEnvironmentVariableIntValue("RXBENCH_QUIT_AFTER_MS", &quitSet);
        if (quitSet && QGuiApplication::platformName() == QLatin1String("offscreen"))
            QTimer::singleShot(std::max(0, quitAfterMs), &bench, [&bench] { bench.exit(); });
        rc = app->exec();
    } // the bench releases its port before the demo line hangs up
    return rc;
}
