// rxnoisebench: what line noise costs the bench while nothing reads the port (no test window,
// polling stopped). A pseudo-terminal feeds the bench's serial control random bytes at
// --rate bytes a second (200000) for --seconds (60); every 10 s it prints the bytes waiting in
// the receive buffer and the process's resident memory.
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "benchsupport.h"
#include "link/portmap.h"
#include "link/serialcontrol.h"
#include "sim/endpoint.h"

using namespace rx;
using namespace rxbenchtool;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rate = 200000;
    int seconds = 60;
    rx::CommandLine commandLine(QStringLiteral("What line noise costs the bench while nothing reads the port."));
    commandLine.number({QStringLiteral("rate")}, QStringLiteral("N"), QStringLiteral("Noise bytes a second (200000)."),
                       1, &rate);
    addSeconds(commandLine, QStringLiteral("How long to measure (60)."), 1, &seconds);
    if (const std::optional<int> rc = commandLine.process(app.arguments()))
        return *rc;
    QTextStream out(stdout);

    QObject context;
    QString path, why;
    std::unique_ptr<sim::Endpoint> noise = sim::openPtyEndpoint(&context, &path, &why);
    if (!noise) {
        out << "no pseudo-terminal: " << why << Qt::endl;
        return 1;
    }
    PortMap map;
    map.set(1, path);
    SerialControl port(map);
    if (!port.open(&why)) {
        out << "cannot open " << path << ": " << why << Qt::endl;
        return 1;
    }

    out << "noise at " << rate << " B/s for " << seconds << " s, nothing reading" << Qt::endl;
    out << "  t/s  waiting/B  resident/MiB" << Qt::endl;
    const auto report = [&](int t) {
        out << QString::asprintf("%5d  %9d  %12.1f", t, port.inBufferCount(), residentMiB()) << Qt::endl;
    };
    report(0);
    QRandomGenerator rng(8);
    int ticks = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        QByteArray chunk(rate / 10, Qt::Uninitialized);
        for (char& c : chunk)
            c = char(rng.bounded(256));
        noise->send(chunk);
        if (++ticks % 100 == 0)
            report(ticks / 10);
        if (ticks >= seconds * 10)
            app.quit();
    });
    feed.start(100);
    return app.exec();
}
