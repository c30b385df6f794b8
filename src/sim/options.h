#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "sim/gains.h"
#include "sim/module.h"
#include "sim/sourcemodel.h"

namespace rx {
class CommandLine;
}

namespace rx::sim {

class VirtualLine;

// One module of the command line: ADDR:MODEL with optional fault suffixes, as in
// 1:W247, 12:W647:late=800 or 3:W847:truncate=2:badcrc. Faults: silent, late[=MS] (1000 ms
// by default), truncate[=K], extra[=K] (1 byte by default), badcrc.
struct ModuleSpec {
    std::uint8_t address = 0;
    QByteArray model;
    Faults faults;
};
bool parseModuleSpec(const QString& text, ModuleSpec* entry, QString* why);

// The switch inputs of one switch-input module: --inputs ADDR=HEX, as in --inputs 8=A5.
struct InputsOption {
    std::uint8_t address = 0;
    std::uint8_t inputs = 0;
};

// rxsim --pty|--device PATH [--baud N] [--no-pacing] [--demo] [--verbose]
//       [--inputs ADDR=HEX]... [--gain ADDR:CHANNEL=PERCENT]... [--source] [--source-port N]
//       [--dialect NAME] [--panel] MODULE...
struct SimOptions {
    bool pty = false;   // --pty
    QString device;     // --device; empty: a pseudo-terminal
    int baud = 0;       // pacing speed on a pseudo-terminal (0: the bench's), port speed on a device
    bool pacing = true; // pseudo-terminal only; a real port paces itself
    bool demo = false;
    bool verbose = false;
    std::vector<ModuleSpec> modules;
    std::vector<InputsOption> inputs;
    std::vector<GainOption> gains;
    bool source = false;                            // a virtual standard source on a pseudo-terminal of its own
    int sourcePort = -1;                            // and on this TCP port of the loopback (0: any); -1: none
    SourceDialect dialect = SourceDialect::Virtual; // what the source speaks
    bool panel = false;                             // the window of gain errors
};
// rxsim's options, each declared once with what it sets in 'options' (which must outlive the
// command line's parse); checkSimOptions() judges them as a whole.
void addSimOptions(CommandLine& commandLine, SimOptions* options);
bool checkSimOptions(const SimOptions& options, QString* why);
extern const char* const kSimDescription;
// The arguments (the program's name left out) as rxsim reads them; false with a reason.
bool parseSimArguments(const QStringList& args, SimOptions* options, QString* why);

// Adds the modules of the options (the demo line first; a module given for a demo address
// with the same model only sets that module's faults), then sets the switch inputs, which
// must belong to switch-input modules, and the gain errors, which must name a module's
// channel.
bool addModules(VirtualLine& line, const SimOptions& options, QString* why);

} // namespace rx::sim
