// rxsim: a line of virtual modules on a pseudo-terminal or a real serial port.
#include <QCoreApplication>
#include <cstdio>
#include <optional>

#include "link/frames.h"
#include "platform/commandline.h"
#include "sim/options.h"
#include "sim/virtualline.h"

using namespace rx::sim;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimOptions options;
    rx::CommandLine commandLine(QString::fromLatin1(kSimDescription));
    addSimOptions(commandLine, &options);
    if (const std::optional<int> rc = commandLine.process(app.arguments(), [&options](QString* why) {
            return checkSimOptions(options, why);
        }))
        return *rc;
    QString why;

    VirtualLine line;
    const bool pty = options.device.isEmpty();
    const bool opened = pty ? line.openPty(&why)
                            : line.openDevice(options.device, options.baud > 0 ? options.baud : 9600, &why);
    if (!opened || !addModules(line, options, &why)) {
        std::fprintf(stderr, "rxsim: %s\n", qPrintable(why));
        return 1;
    }
    line.setPacing(pty && options.pacing);
    line.setBaud(pty ? options.baud : 0);

    if (options.verbose) {
        const auto trace = [](const char* tag, const QByteArray& bytes) {
            std::fprintf(stderr, "%s %s\n", tag, qPrintable(rx::hexSpaced(bytes)));
        };
        QObject::connect(&line, &VirtualLine::requestReceived, [trace](const QByteArray& b) { trace("<-", b); });
        QObject::connect(&line, &VirtualLine::replyQueued, [trace](const QByteArray& b) { trace("->", b); });
        QObject::connect(&line, &VirtualLine::garbledReceived, [trace](const QByteArray& b) { trace("??", b); });
    }
    QObject::connect(&line, &VirtualLine::lost, &app, [&app](const QString& reason) {
        std::fprintf(stderr, "rxsim: the port went away: %s\n", qPrintable(reason));
        app.exit(1);
    });

    std::printf("%s\n", qPrintable(line.slavePath()));
    std::fflush(stdout);
    return app.exec();
}
