// The bench with its traffic monitor journalling into the file named on the command line, a
// single-phase window polling the demonstration line, until it is killed. Each batch of lines
// the monitor publishes is announced on stdout as "captured N", N the lines captured so far.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <cstdio>

#include "app/bench.h"
#include "app/frmComm.h"
#include "monitor/frmMonitor.h"
#include "platform/screen.h"
#include "sim/demo.h"
#include "sim/linethread.h"
#include "sim/virtualline.h"

namespace {

class PrintedMessages final : public rx::MessageBoxes {
public:
    Answer show(Icon, const QString&, const QString& text, Buttons) override
    {
        std::printf("message %s\n", qPrintable(text));
        std::fflush(stdout);
        return Answer::Ok;
    }
};

class NoStore final : public rx::SettingsStore {
public:
    void save(const QString&, const QString&, const QString&, const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rxjournalchild FILE\n");
        return 2;
    }
    rx::sim::LineThread demo;
    QString why;
    if (!demo.start(
            [](rx::sim::VirtualLine& line) {
                rx::sim::addDemoModules(line);
                line.setPacing(true);
            },
            &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    rx::PortMap map;
    map.set(1, demo.slavePath());
    PrintedMessages messages;
    NoStore store;
    rx::QtScreen screen;
    rx::Bench bench(map, {messages, store, screen});
    if (!bench.ensurePortOpen(false))
        return 1;
    bench.main()->mnuTraffic->trigger();
    auto* monitor = qobject_cast<rx::monitor::frmMonitor*>(bench.monitor());
    monitor->cheJournal->click();
    auto* dialog = monitor->findChild<QFileDialog*>();
    if (!dialog)
        return 1;
    dialog->selectFile(QString::fromLocal8Bit(argv[1]));
    static_cast<QDialog*>(dialog)->accept(); // as the dialog's Save button does
    if (!monitor->journal().isOpen())
        return 1;
    QObject::connect(&monitor->capture(), &rx::monitor::Capture::published, [monitor] {
        std::printf("captured %llu\n", static_cast<unsigned long long>(monitor->capture().endSeq() - 1));
        std::fflush(stdout);
    });
    bench.state.ModuleAddr = 1;
    bench.registry().open(bench, QStringLiteral("W247"), 1);
    return app.exec();
}
