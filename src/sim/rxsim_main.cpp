// rxsim: a line of virtual modules on a pseudo-terminal or a real serial port, with a virtual
// standard source beside it if asked, and a panel of the channels' gain errors.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <optional>

#include "link/frames.h"
#include "platform/commandline.h"
#include "sim/endpoint.h"
#include "sim/options.h"
#include "sim/panel.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"

using namespace rx::sim;

int main(int argc, char** argv)
{
    SimOptions options;
    {
        // Read before the application is made: only the panel needs a display.
        QCoreApplication reader(argc, argv);
        rx::CommandLine commandLine(QString::fromLatin1(kSimDescription));
        addSimOptions(commandLine, &options);
        // A value from process() is the exit code to leave with at once; an empty optional lets
        // the start go on. Leaving the block destroys the reader, so the application made next is
        // the only one in existence.
        if (const std::optional<int> rc = commandLine.process(
                reader.arguments(), [&options](QString* why) { return checkSimOptions(options, why); }))
            return *rc;
    }
    std::unique_ptr<QCoreApplication> app =
        options.panel ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QString why;

    VirtualLine line;
    const bool pty = options.device.isEmpty();
    if (pty && inProcessLines()) {
        // A line inside this process would reach no other program.
        std::fprintf(stderr, "rxsim: this system has no pseudo-terminals: serve a COM port with --device COMn\n");
        return 1;
    }
    // A baud rate that is not above 0 counts as not given, and a real port then opens at 9600.
    const bool opened =
        pty ? line.openPty(&why) : line.openDevice(options.device, options.baud > 0 ? options.baud : 9600, &why);
    // Modules are added only to a line that opened, so the one text in why belongs to whichever
    // step failed.
    if (!opened || !addModules(line, options, &why)) {
        std::fprintf(stderr, "rxsim: %s\n", qPrintable(why));
        return 1;
    }
    line.setPacing(pty && options.pacing);
    line.setBaud(pty ? options.baud : 0);

    // Declared after the line it is built on, so it is destroyed before it.
    std::unique_ptr<VirtualSource> source;
    if (options.source) {
        source = std::make_unique<VirtualSource>(line);
        source->setDialect(options.dialect);
        // Without pseudo-terminals the source is served over TCP only.
        const bool ownDevice = !inProcessLines();
        // The two ways in are independent: a source can have its own pseudo-terminal, a TCP port
        // or both. A negative port means no TCP, while 0 still calls listen().
        if ((ownDevice && !source->openPty(&why))
            || (options.sourcePort >= 0 && !source->listen(quint16(options.sourcePort), &why))) {
            std::fprintf(stderr, "rxsim: the standard source: %s\n", qPrintable(why));
            return 1;
        }
    }

    if (options.verbose) {
        const auto trace = [](const char* tag, const QByteArray& bytes) {
            std::fprintf(stderr, "%s %s\n", tag, qPrintable(rx::hexSpaced(bytes)));
        };
        QObject::connect(&line, &VirtualLine::requestReceived, [trace](const QByteArray& b) { trace("<-", b); });
        QObject::connect(&line, &VirtualLine::replyQueued, [trace](const QByteArray& b) { trace("->", b); });
        QObject::connect(&line, &VirtualLine::garbledReceived, [trace](const QByteArray& b) { trace("??", b); });
        if (source)
            QObject::connect(source.get(), &VirtualSource::lineReceived,
                             [](const QString& l) { std::fprintf(stderr, "<< %s\n", qPrintable(l)); });
    }
    // With app as the context object the connection ends with it. The exit code given here is what
    // exec() returns, and so what main returns.
    QObject::connect(&line, &VirtualLine::lost, app.get(), [&app](const QString& reason) {
        std::fprintf(stderr, "rxsim: the port went away: %s\n", qPrintable(reason));
        app->exit(1);
    });

    // The order is fixed for a program reading it: the line's path, then the source's path if it
    // has one, then its TCP address. The port printed is the one the source reports, not the
    // option.
    std::printf("%s\n", qPrintable(line.slavePath()));
    if (source) {
        if (!source->slavePath().isEmpty())
            std::printf("%s\n", qPrintable(source->slavePath()));
        if (options.sourcePort >= 0)
            std::printf("tcp:127.0.0.1:%u\n", unsigned(source->tcpPort()));
    }
    // Output to a pipe is buffered, and exec() may not return for a long time, so a reader would
    // wait for the paths without this.
    std::fflush(stdout);

    // Declared last so that the panel, a user of both, goes before the line and the application.
    std::unique_ptr<GainPanel> panel;
    if (options.panel) {
        panel = std::make_unique<GainPanel>(line);
        panel->show();
    }
    return app->exec();
}
