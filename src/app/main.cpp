#include <QApplication>
#include <QTextStream>

#include "app/bench.h"
#include "app/qtmessageboxes.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rx::PortMap::Options options;
    QString why;
    if (!rx::PortMap::parseArguments(app.arguments().mid(1), &options, &why)) {
        QTextStream(stderr) << why << "\nusage: rxbench [--demo] [--com N=DEVICE]...\n";
        return 2;
    }
    rx::PortMap map;
    for (auto it = options.devices.cbegin(); it != options.devices.cend(); ++it)
        map.set(it.key(), it.value());

    rx::QtMessageBoxes messages;
    rx::QtSettingsStore settings;
    rx::QtScreen screen;
    rx::Bench bench(map, {messages, settings, screen});
    QObject::connect(&bench, &rx::Bench::exitRequested, &app, [] { QCoreApplication::exit(0); });
    bench.start();
    return app.exec();
}
