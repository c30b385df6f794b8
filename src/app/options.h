#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "results/uri.h"
#include "station/options.h"

namespace rx {

class CommandLine;

// What rxbench is started with.
struct BenchOptions {
    bool demo = false;          // --demo: Com1 is the virtual module line
    QMap<int, QString> devices; // --com N=DEVICE, repeatable: the device behind Com N
    // --results URI: the shared results server for this run, in place of the one set in the
    // results settings (which it leaves as they are)
    std::optional<results::ServerTarget> results;
    // --check, --scan or --due: a test station's run without a window
    station::StationOptions station;
};

// rxbench's options, each declared once with what it sets in 'options' (which must outlive
// the command line's parse).
void addBenchOptions(CommandLine& commandLine, BenchOptions* options);
extern const char* const kBenchDescription;

// The options as a whole (the station's: --check needs --address, and so on); false with a reason.
bool checkBenchOptions(const BenchOptions& options, QString* why);

// The arguments (the program's name left out) as rxbench reads them, each and as a whole;
// false with a reason.
bool parseBenchArguments(const QStringList& args, BenchOptions* options, QString* why);

} // namespace rx
