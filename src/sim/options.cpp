/*
 * Turns rxsim's command line into a SimOptions and then applies it to a virtual line.
 * addSimOptions() registers a callback per option, and each one checks its own value and stores
 * it; checkSimOptions() then refuses combinations that no single callback can see.
 * parseSimArguments() runs both on a private copy. addModules() comes last, since only a line with
 * its modules in place can show whether a switch input, a gain or a demo address fits. A failing
 * step returns false, with the reason in 'why' where the step itself finds the fault.
 */
#include "sim/options.h"

#include <set>

#include "platform/commandline.h"
#include "sim/demo.h"
#include "sim/models.h"
#include "sim/switchinputs.h"
#include "sim/virtualline.h"

namespace rx::sim {

// Written by hand, unlike the lists in the error messages, which come from modelCodes() and
// dialectNames(). A change to the demo line, the dialects or the faults of parseFault() has to be
// repeated here.
const char* const kSimDescription =
#ifdef Q_OS_UNIX
    "A line of virtual modules on a pseudo-terminal (--pty) or a real serial port (--device PATH).\n"
#else
    "A line of virtual modules on a real serial port (--device COMn), for a bench on the other end\n"
    "of a null-modem pair; here --source is reached over TCP only (--source-port).\n"
#endif
    "MODULE is ADDR:MODEL[:FAULT]..., ADDR 1..255, MODEL a model code the line knows (W247),\n"
    "FAULT one of silent, late[=MS], truncate[=K], extra[=K], badcrc.\n"
    "--demo adds 1 W247, 2 W647, 3 W847, 4 W947, 5 L247, 6 Q657, 7 N247, 8 D905.\n"
    "--inputs 8=A5 closes inputs 1, 3, 6 and 8 of the switch-input module (D905) at 8.\n"
    "--gain 1:U=-0.2 makes the voltage channel of the module at 1 read 0.2 % low; CHANNEL is\n"
    "U or I (single-phase, single-channel), Ua Uc Ia Ic (three-wire), Ua Ub Uc Ia Ib Ic (four-wire),\n"
    "Ia Ib Ic (three-phase current).\n"
    "With --pty the slave path to open is printed on the first line of the output; with --source\n"
    "the standard source's device follows on the next, then with --source-port its tcp:HOST:PORT.\n"
    "--dialect NAME makes the source speak the commands of profiles/NAME.profile: virtual-source\n"
    "(its own, the default), power-calibrator, ac-source or ascii-source.";

namespace {

// Reads a count above zero. A null text means that no value was given and yields the fallback; an
// empty one, as in "late=", is not null and fails as a number. On failure *value has still been
// overwritten, so the caller must discard it.
bool parseCount(const QString& text, int fallback, int* value)
{
    if (text.isNull()) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value > 0;
}

// Sets only the field that the suffix names, so several suffixes add up in one Faults and a
// repeated one takes its last value. "late=800" splits into "late" and "800" and gives lateMs 800;
// plain "late" passes a null value and gives 1000.
bool parseFault(const QString& text, Faults* faults, QString* why)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? text : text.left(eq);
    const QString value = eq < 0 ? QString() : text.mid(eq + 1);
    bool ok = false;
    if (name == QLatin1String("silent") || name == QLatin1String("badcrc")) {
        (name == QLatin1String("silent") ? faults->silent : faults->badCrc) = true;
        // These two are switches: "silent=1" is refused, not read as a value.
        ok = eq < 0;
    } else if (name == QLatin1String("late"))
        ok = parseCount(value, 1000, &faults->lateMs);
    else if (name == QLatin1String("truncate"))
        ok = parseCount(value, 1, &faults->truncate);
    else if (name == QLatin1String("extra"))
        ok = parseCount(value, 1, &faults->extra);
    if (!ok)
        *why = QStringLiteral("unknown fault: %1").arg(text);
    return ok;
}

bool parseAddress(const QString& text, std::uint8_t* address)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // The range is tested on the wide number, before the cast: 256 would otherwise wrap to 0,
    // which is no module's own address.
    if (!ok || value < 1 || value > 255)
        return false;
    *address = std::uint8_t(value);
    return true;
}

// Reads "8=A5" as address 8 and inputs 0xA5. Bit 0 is input 1, so 1010 0101 closes inputs 1, 3, 6
// and 8. The limit of two digits keeps the value within the eight bits it is stored in.
bool parseInputs(const QString& text, InputsOption* entry, QString* why)
{
    const QStringList parts = text.split(QLatin1Char('='));
    bool ok =
        parts.size() == 2 && !parts[1].isEmpty() && parts[1].size() <= 2 && parseAddress(parts[0], &entry->address);
    uint inputs = 0;
    if (ok)
        inputs = parts[1].toUInt(&ok, 16);
    if (!ok) {
        *why = QStringLiteral("not ADDR=HEX with an address 1..255 and two hex digits: %1").arg(text);
        return false;
    }
    entry->inputs = std::uint8_t(inputs);
    return true;
}

// A repeatable option or argument: each value 'parse' reads becomes one more entry.
template <class T> CommandLine::Take appendTo(std::vector<T>* list, bool (*parse)(const QString&, T*, QString*))
{
    // The callback keeps the bare list pointer, so the list must still exist when the command line
    // is parsed. A value that fails adds nothing, but entries read before it stay in the list.
    return [list, parse](const QString& value, QString* why) {
        T entry;
        if (!parse(value, &entry, why))
            return false;
        list->push_back(entry);
        return true;
    };
}

} // namespace

// Splits at the colons: "3:W847:truncate=2:badcrc" gives address 3, model W847 and two fault
// suffixes, read from part 2 on.
bool parseModuleSpec(const QString& text, ModuleSpec* entry, QString* why)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    std::uint8_t address = 0;
    if (parts.size() < 2 || !parseAddress(parts[0], &address)) {
        *why = QStringLiteral("not ADDR:MODEL with an address 1..255: %1").arg(text);
        return false;
    }
    const QByteArray model = parts[1].toLatin1();
    if (model.size() != 4 || parts[1].size() != 4) {
        *why = QStringLiteral("a model code has four characters: %1").arg(text);
        return false;
    }
    // Looks up the text as typed, not its Latin-1 form, in which a foreign character would have
    // been replaced.
    if (!modelCodes().contains(parts[1])) {
        *why = QStringLiteral("no virtual module of model %1 (%2): %3")
                   .arg(parts[1], modelCodes().join(QStringLiteral(", ")), text);
        return false;
    }
    // Collected in a local, so that a bad suffix further on leaves *entry untouched.
    ModuleSpec s;
    s.address = address;
    s.model = model;
    for (int i = 2; i < parts.size(); ++i)
        if (!parseFault(parts[i], &s.faults, why))
            return false;
    *entry = s;
    return true;
}

// The callbacks judge only their own value and never look at another option, so the order on the
// command line does not matter here.
void addSimOptions(CommandLine& cl, SimOptions* o)
{
    cl.flag({QStringLiteral("pty")}, QStringLiteral("Serve a new pseudo-terminal."), [o] { o->pty = true; });
    cl.value({QStringLiteral("device")}, QStringLiteral("PATH"), QStringLiteral("Serve the serial port PATH."),
             [o](const QString& value, QString*) {
                 o->device = value;
                 return true;
             });
    cl.value(
        {QStringLiteral("baud")}, QStringLiteral("N"),
        QStringLiteral(
            "The line's speed: pacing on a pseudo-terminal (the bench's by default), the port's on a device (9600)."),
        [o](const QString& value, QString* why) {
            // An explicit 0 is refused. The 0 that stands for the bench's speed is the field's
            // default, kept by leaving the option out.
            if (parseCount(value, 0, &o->baud))
                return true;
            *why = QStringLiteral("not a speed: %1").arg(value);
            return false;
        });
    cl.flag({QStringLiteral("no-pacing")}, QStringLiteral("Replies go out at once, not a character time apart."),
            [o] { o->pacing = false; });
    cl.flag({QStringLiteral("demo")}, QStringLiteral("The demonstration line's modules."), [o] { o->demo = true; });
    cl.flag({QStringLiteral("verbose")}, QStringLiteral("Every frame in and out on standard error."),
            [o] { o->verbose = true; });
    cl.value({QStringLiteral("inputs")}, QStringLiteral("ADDR=HEX"),
             QStringLiteral("The switch inputs of the switch-input module at ADDR; repeatable."),
             appendTo(&o->inputs, parseInputs));
    cl.value({QStringLiteral("gain")}, QStringLiteral("ADDR:CHANNEL=PERCENT"),
             QStringLiteral("The gain error of a module's channel, in %; repeatable."),
             appendTo(&o->gains, parseGainOption));
    cl.flag({QStringLiteral("source")},
            QStringLiteral("A virtual standard source on a pseudo-terminal of its own, driving the modules by SCPI."),
            [o] { o->source = true; });
    cl.value({QStringLiteral("source-port")}, QStringLiteral("N"),
             QStringLiteral("The standard source on TCP port N of the loopback too (0: any free port)."),
             [o](const QString& value, QString* why) {
                 bool ok = false;
                 const int port = value.toInt(&ok);
                 // 0 is a valid request for any free port. A negative number must not get through,
                 // because -1 in sourcePort means that there is no TCP port.
                 if (!ok || port < 0 || port > 65535) {
                     *why = QStringLiteral("not a TCP port: %1").arg(value);
                     return false;
                 }
                 // Asking for a port implies the source itself, so --source need not be given as
                 // well; --dialect does the same.
                 o->source = true;
                 o->sourcePort = port;
                 return true;
             });
    cl.value({QStringLiteral("dialect")}, QStringLiteral("NAME"),
             QStringLiteral("What the standard source speaks: %1 (the first by default).")
                 .arg(dialectNames().join(QStringLiteral(", "))),
             [o](const QString& value, QString* why) {
                 const std::optional<SourceDialect> d = dialectNamed(value);
                 if (!d) {
                     *why = QStringLiteral("not a dialect of the standard source (%1): %2")
                                .arg(dialectNames().join(QStringLiteral(", ")), value);
                     return false;
                 }
                 o->source = true;
                 o->dialect = *d;
                 return true;
             });
    cl.flag({QStringLiteral("panel")},
            QStringLiteral("A window with the gain error of every channel, to change while the bench polls."),
            [o] { o->panel = true; });
    cl.arguments(QStringLiteral("MODULE"), QStringLiteral("A module: ADDR:MODEL[:FAULT]..."),
                 QStringLiteral("MODULE..."), appendTo(&o->modules, parseModuleSpec));
}

bool checkSimOptions(const SimOptions& o, QString* why)
{
    // True when both are given and when neither is: with only --pty the sides are true and false,
    // with only --device false and true. An empty --device path counts as not given.
    if (o.pty == !o.device.isEmpty()) {
        *why = QStringLiteral("give either --pty or --device PATH");
        return false;
    }
#ifndef Q_OS_UNIX
    // A sourcePort still at -1 shows that --source-port was not given. The test concerns a real
    // port only; --pty passes it.
    if (o.source && !o.device.isEmpty() && o.sourcePort < 0) {
        *why = QStringLiteral("--source needs --source-port here: without pseudo-terminals the source is reached "
                              "over TCP only");
        return false;
    }
#endif
    if (o.modules.empty() && !o.demo) {
        *why = QStringLiteral("no modules");
        return false;
    }
    // Compares only the modules given as arguments. An address shared with the demo line is left
    // to addModules(), which allows it when the models agree.
    std::set<int> taken;
    for (const ModuleSpec& s : o.modules) {
        if (!taken.insert(s.address).second) {
            *why = QStringLiteral("address %1 is given twice").arg(s.address);
            return false;
        }
    }
    return true;
}

// An outcome of the parse other than Run also returns false, and the joint check is then skipped.
// *options is written only on success, so a caller's earlier settings survive a failure.
bool parseSimArguments(const QStringList& args, SimOptions* options, QString* why)
{
    SimOptions o;
    CommandLine cl(QString::fromLatin1(kSimDescription));
    addSimOptions(cl, &o);
    if (cl.parse(args, why) != CommandLine::Outcome::Run || !checkSimOptions(o, why))
        return false;
    *options = o;
    return true;
}

// Nothing is rolled back: after a failure the line keeps the modules and settings applied so far.
// The options should have passed checkSimOptions(), since a repeated address with the same model
// would go unnoticed here and just replace the faults.
bool addModules(VirtualLine& line, const SimOptions& options, QString* why)
{
    if (options.demo)
        addDemoModules(line);
    for (const ModuleSpec& s : options.modules) {
        Module* present = line.module(s.address);
        // With --demo, 2:W647 finds the demo module and goes on to set its faults, while 2:W247 is
        // refused, because the address already belongs to another model.
        if (present && present->model() != s.model) {
            *why = QStringLiteral("address %1 is the demo line's %2")
                       .arg(s.address)
                       .arg(QString::fromLatin1(present->model()));
            return false;
        }
        Module& m = present ? *present : line.addModule(s.address, s.model);
        // Replaces the whole set of faults, so a module given without suffixes ends up with none.
        m.faults = s.faults;
    }
    for (const InputsOption& s : options.inputs) {
        const Module* m = line.module(s.address);
        // The cast gives null for a behaviour of another kind, so an empty address and a wrong
        // model end in the same message.
        auto* inputs = m ? m->behaviourAs<SwitchInputs>() : nullptr;
        if (!inputs) {
            *why = QStringLiteral("--inputs: no switch-input module at address %1").arg(s.address);
            return false;
        }
        inputs->setInputs(s.inputs);
    }
    for (const GainOption& g : options.gains)
        if (!applyGain(line, g, why))
            return false;
    return true;
}

} // namespace rx::sim
