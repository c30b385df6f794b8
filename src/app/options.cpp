/*
 * Declares the bench's command-line options and turns arguments into a BenchOptions. Each option
 * is registered with a handler that writes straight into the caller's structure while the command
 * line is parsed. Rules that span several options wait for checkBenchOptions, which needs the
 * finished structure.
 */
#include "app/options.h"

#include "link/portmap.h"
#include "platform/commandline.h"
#include "platform/platform.h"

namespace rx {

const char* const kBenchDescription =
    "Tests and calibrates RX-M measuring modules on a Modbus RTU line.\n"
#ifdef Q_OS_WIN
    "Com1..Com4 of the settings dialog are COM1..COM4 unless --com names another device.\n"
#else
    "Com1..Com4 of the settings dialog are /dev/ttyUSB0..3 unless --com names another device.\n"
#endif
    "With --check, --scan, --due or --reissue it runs without a window, for a test station's script.";

void addBenchOptions(CommandLine& cl, BenchOptions* options)
{
    cl.flag({QStringLiteral("demo")},
            QStringLiteral("Com1 is a virtual line with one module of each family (unless --com 1 names a device)."),
            [options] { options->demo = true; });
    cl.value({QStringLiteral("com")}, QStringLiteral("N=DEVICE"),
             QStringLiteral("Com N (1 to 4) is DEVICE; repeatable."), [options](const QString& value, QString* why) {
                 int port = 0;
                 QString device;
                 if (!PortMap::parseEntry(value, &port, &device, why))
                     return false;
                 // A repeated N replaces the earlier device: 2=A followed by 2=B leaves devices[2]
                 // at B. A refused entry returns before this and leaves the map as it was.
                 options->devices[port] = device;
                 return true;
             });
    cl.value({QStringLiteral("results")}, QStringLiteral("URI"),
             QStringLiteral("Keep this run's results also on the PostgreSQL server of the libpq URI "
                            "(postgresql://user@host:5432/db); the password comes from %1.")
                 .arg(passwordFileName()),
             [options](const QString& value, QString* why) {
                 // A URI that fails to parse leaves results empty, even after an earlier good one.
                 // The reason then gets the option's name in front.
                 options->results = results::parseServerUri(value, why);
                 if (!options->results)
                     *why = QStringLiteral("--results: ") + *why;
                 return options->results.has_value();
             });
    station::addStationOptions(cl, &options->station);
}

bool checkBenchOptions(const BenchOptions& options, QString* why)
{
    return station::checkStationOptions(options.station, why);
}

bool parseBenchArguments(const QStringList& args, BenchOptions* options, QString* why)
{
    // Parsing fills a local structure, so a failure, even halfway through, leaves the caller's
    // options untouched.
    BenchOptions o;
    CommandLine cl(QString::fromLatin1(kBenchDescription));
    addBenchOptions(cl, &o);
    // The whole is checked only after the parse ends in Run; each other outcome counts as false
    // here.
    if (cl.parse(args, why) != CommandLine::Outcome::Run || !checkBenchOptions(o, why))
        return false;
    *options = o;
    return true;
}

} // namespace rx
