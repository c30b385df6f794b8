/*
 * Turns the command line of a windowless run into a StationOptions and then judges it as a whole.
 * addStationOptions declares the options with callbacks that check one value and write it through
 * the options pointer as the line is parsed. Along the way they note which tasks were asked for
 * and which option of a task came first. checkStationOptions reads those notes, so it has to run
 * after the parse; it refuses the combinations that no single callback can see. A refusal at
 * either stage is false with a sentence for the user in 'why'.
 */
#include "station/options.h"

#include <QDate>
#include <QStringList>
#include <cmath>
#include <functional>

#include "calrun/plan.h"
#include "platform/commandline.h"
#include "results/store.h"

namespace rx::station {
namespace {

// A number above 0, or a reason naming the option.
bool positive(const QString& option, const QString& text, double* out, QString* why)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v > 0) || v > 1e9) {
        *why = QStringLiteral("--%1 takes a number above 0, not %2").arg(option, text);
        return false;
    }
    *out = v;
    return true;
}

// A number within least..most, for a reading of the room.
bool reading(const QString& option, const QString& text, double least, double most, std::optional<double>* out,
             QString* why)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Both ends are allowed. NaN fails both comparisons and is refused, and the optional is set
    // only after this test, so a refused reading stays "not recorded".
    if (!ok || !(v >= least && v <= most)) {
        *why = QStringLiteral("--%1 takes a number from %2 to %3, not %4").arg(option).arg(least).arg(most).arg(text);
        return false;
    }
    *out = v;
    return true;
}

// A whole number within least..most.
bool whole(const QString& option, const QString& text, int least, int most, int* out, QString* why)
{
    bool ok = false;
    // toInt reads base 10 and clears ok for a fraction or for a number too large for an int, so
    // "12.5" is refused, not cut to 12.
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < least || v > most) {
        *why = QStringLiteral("--%1 takes a whole number from %2 to %3, not %4")
                   .arg(option)
                   .arg(least)
                   .arg(most)
                   .arg(text);
        return false;
    }
    *out = v;
    return true;
}

} // namespace

// The text before '=' picks the function and the numbers after it the kind of limit. "U=0.02,0.01"
// gives one row for the voltage, "0.02,0.01" the same pair twice, for voltage and current, and
// "PF=0.001" one absolute limit. The rows are replaced on success and left as they were on a
// refusal.
bool parseAccuracyOption(const QString& text, std::vector<calrun::Accuracy>* rows, QString* why)
{
    using calrun::Function;
    // Every refusal gives the same message with the whole grammar, as the mistake may lie in the
    // function, the count of numbers or a number itself.
    const auto refuse = [&] {
        *why = QStringLiteral("--source-accuracy takes READING,RANGE (two percentages from 0 to 100), FUNCTION="
                              "READING,RANGE or FUNCTION=VALUE with FUNCTION one of U, I, P, Q, PF, f, phase; not %1")
                   .arg(text);
        return false;
    };
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // The pair stands where no function is named; a named one replaces it below, so the list holds
    // either one function or these two.
    std::vector<Function> functions{Function::Voltage, Function::Current};
    if (eq >= 0) {
        const std::optional<Function> f = calrun::functionFromKey(text.left(eq).trimmed());
        if (!f)
            return refuse();
        functions = {*f};
    }
    // Without '=' eq is -1, so mid(0) takes the whole text. The split keeps empty parts, so "1,"
    // or an empty text yields a part that is no number and is refused in the loop.
    const QStringList parts = text.mid(eq + 1).split(QLatin1Char(','));
    std::vector<double> values;
    for (const QString& p : parts) {
        bool ok = false;
        const double v = p.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            return refuse();
        values.push_back(v);
    }
    calrun::Accuracy a;
    // Two numbers are percentages of reading and range, which phase does not take. Looking at the
    // first function is enough, since the default pair contains no phase.
    if (values.size() == 2 && functions.front() != Function::PhaseAngle) {
        // The limit of 100 is for percentages; an absolute value has no upper limit here.
        if (values[0] > 100 || values[1] > 100)
            return refuse();
        a.ofReading = values[0];
        a.ofRange = values[1];
    } else if (values.size() == 1 && eq >= 0) {
        // One number is an absolute value in the function's own unit, so it needs FUNCTION=: a
        // bare "0.1" would have to stand for volts and amperes at once.
        a.absolute = values[0];
    } else {
        // Left over are three or more numbers, a pair for phase and a single number without a
        // function.
        return refuse();
    }
    rows->clear();
    // One limit is copied for every function: "0.02,0.01" ends as a voltage row and a current row
    // that differ in nothing else.
    for (Function f : functions) {
        a.function = f;
        rows->push_back(a);
    }
    return true;
}

// The callbacks run after this function has returned, so what they capture must still hold then:
// helpers are captured by copy, option names are string literals, and 'o' is the caller's. The
// helpers that capture others by reference, such as checkValue, are called here and must not be
// handed to the command line themselves.
void addStationOptions(CommandLine& cl, StationOptions* o)
{
    using Take = CommandLine::Take;
    // An option of one task notes its name as the first of that task's given, for a refusal
    // that names it.
    const auto note = [](QString* first, const char* name) {
        // Later options leave the first name in place: after "--address 5 --model W247"
        // checkOption is still "--address".
        if (first->isEmpty())
            *first = QStringLiteral("--") + QLatin1String(name);
    };
    const auto taskValue = [&cl, note](QString* first, const char* name, const char* valueName, const char* help,
                                       Take take) {
        cl.value({QLatin1String(name)}, QLatin1String(valueName), QString::fromUtf8(help),
                 [first, name, note, take](const QString& v, QString* why) {
                     // Noted before the value is judged and whatever the value is, so an option
                     // given with an empty text still counts as given.
                     note(first, name);
                     return take(v, why);
                 });
    };
    const auto checkValue = [&taskValue, o](const char* name, const char* valueName, const char* help, Take take) {
        taskValue(&o->checkOption, name, valueName, help, std::move(take));
    };
    const auto scanValue = [&taskValue, o](const char* name, const char* valueName, const char* help, Take take) {
        taskValue(&o->scanOption, name, valueName, help, std::move(take));
    };
    const auto dueValue = [&taskValue, o](const char* name, const char* valueName, const char* help, Take take) {
        taskValue(&o->dueOption, name, valueName, help, std::move(take));
    };
    // Takes the value as it stands and never refuses. An empty one leaves the target empty, which
    // the checks on the whole read as not given.
    const auto text = [](QString* target) {
        return [target](const QString& v, QString*) {
            *target = v;
            return true;
        };
    };
    // A name or short text of the record, as long as the store keeps at most.
    const auto bounded = [](const char* name, int maxChars, const std::function<void(const QString&)>& keep) {
        return [name, maxChars, keep](const QString& v, QString* why) {
            // Counts code points, not UTF-16 units: a character outside the basic plane counts as
            // one here, where v.size() would say two.
            const qsizetype chars = v.toUcs4().size();
            if (chars > maxChars) {
                *why = QStringLiteral("--%1 takes at most %2 characters, not %3")
                           .arg(QLatin1String(name))
                           .arg(maxChars)
                           .arg(chars);
                return false;
            }
            keep(v);
            return true;
        };
    };
    // Goes through a setter because bounded also fills targets that are not plain strings, such as
    // the optional laboratory name.
    const auto name = [bounded](const char* option, QString* target) {
        return bounded(option, results::kNameMaxChars, [target](const QString& v) { *target = v; });
    };

    const auto task = [o](StationOptions::Task task, const char* name) {
        // The last task given stands in o->task, but tasksGiven keeps the earlier ones too, and
        // that list is what lets checkStationOptions refuse two tasks.
        o->task = task;
        o->tasksGiven << QStringLiteral("--") + QLatin1String(name);
    };
    cl.flag({QStringLiteral("check")},
            QStringLiteral("Check the module at --address on Com1 by its window's plan, without a window, and exit "
                           "0 when every point passes, 1 when one fails, 2 when the check could not run."),
            [task] { task(StationOptions::Task::Check, "check"); });
    cl.flag({QStringLiteral("scan")},
            QStringLiteral("Scan Com1 for modules, without a window, and print what answers as JSON."),
            [task] { task(StationOptions::Task::Scan, "scan"); });
    cl.value({QStringLiteral("reissue")}, QStringLiteral("NUMBER"),
             QStringLiteral("Make the certificate of that number again from the results store into --certificate "
                            "DIR, without a window: an issued one only from the record it was issued from, as a "
                            "copy; exit 0 when it is made, 2 when not."),
             [o, task](const QString& v, QString* why) {
                 // A second number would overwrite the first. Refusing it here also gives a
                 // fitting reason; the count of tasks would complain of "--reissue and --reissue".
                 if (o->tasksGiven.contains(QStringLiteral("--reissue"))) {
                     *why = QStringLiteral("--reissue takes one certificate number");
                     return false;
                 }
                 task(StationOptions::Task::Reissue, "reissue");
                 // Trimmed, so a number of blanks becomes empty and is refused by
                 // checkStationOptions.
                 o->reissue = v.trimmed();
                 return true;
             });
    cl.flag({QStringLiteral("due")},
            QStringLiteral("Print the modules due for calibration within --within days of today (overdue ones too) "
                           "as JSON, from the results store, without a window."),
            [task] { task(StationOptions::Task::Due, "due"); });

    // 0 is refused here though a scan may start at it. The default of -1 lies outside the range,
    // so a negative address later means that none was given.
    checkValue("address", "N", "--check: the module's address (1 to 255).", [o](const QString& v, QString* why) {
        return whole(QStringLiteral("address"), v, 1, 255, &o->address, why);
    });
    checkValue("model", "CODE", "--check: the module's model code (W247 ...), instead of reading it from the module.",
               text(&o->model));
    checkValue("plan", "FILE", "--check: the plan to check by (default: the bench's plan for the module's window).",
               text(&o->planFile));
    checkValue("source", "PROFILE", "--check: the standard source's profile (with --source-address).",
               text(&o->source.profile));
    checkValue("source-address", "ADDRESS", "--check: where the standard source is: DEVICE[@BAUD] or tcp:HOST[:PORT].",
               [o](const QString& v, QString* why) {
                   // Parsed only to refuse a bad address while the option's name is at hand; the
                   // result is dropped and the text is what the options keep.
                   source::SourceAddress a;
                   if (!source::parseSourceAddress(v, &a, why))
                       return false;
                   o->source.address = v;
                   return true;
               });
    checkValue("standard", "ID", "--check: the standards register's entry of the standard source (its id).",
               text(&o->source.standard));
    checkValue("source-identity", "TEXT",
               "--check: the standard source's maker, model and serial number, which its answer to *IDN? must name.",
               text(&o->sourceIdentity));
    checkValue("source-accuracy", "[FUNCTION=]LIMIT",
               "--check: the accuracy of a standard described for this check alone, once per function (U, I, P, Q, "
               "PF, f, phase): READING,RANGE in % of reading and % of range, or an absolute value in the "
               "function's unit (phase in degrees); without FUNCTION= the pair is the voltage's and the current's.",
               [o](const QString& v, QString* why) {
                   // Parsed into a list of its own, because the parser clears the list it fills:
                   // "U=0.02,0.01" followed by "I=0.05,0.02" has to leave both rows in the
                   // options.
                   std::vector<calrun::Accuracy> rows;
                   if (!parseAccuracyOption(v, &rows, why))
                       return false;
                   o->sourceAccuracy.insert(o->sourceAccuracy.end(), rows.begin(), rows.end());
                   return true;
               });
    checkValue("source-due", "DATE",
               "--check: when the calibration of a standard described for this check alone is due (2025-12-31).",
               [o](const QString& v, QString* why) {
                   const QDate due = QDate::fromString(v.trimmed(), Qt::ISODate);
                   if (!due.isValid())
                       *why = QStringLiteral("--source-due takes a date as 2025-12-31, not %1").arg(v);
                   // Written back from the date, so the options hold one form of it. An invalid
                   // date, such as 30 February, gives an empty text along with the refusal.
                   o->sourceDue = due.toString(Qt::ISODate);
                   return due.isValid();
               });
    checkValue("resume", "NUMBER",
               "--check: take up the unfinished run of that certificate number where it ended (same module, "
               "standard and day).",
               text(&o->resume));
    checkValue("technician", "NAME", "--check: who is named on the record (default: the login name).",
               name("technician", &o->technician));
    checkValue("serial", "SN", "--check: the module's serial number, as on its label (needed with --certificate).",
               name("serial", &o->serial));
    checkValue("asset", "NUMBER", "--check: the customer's asset number of the module.", name("asset", &o->asset));
    checkValue("customer", "NAME", "--check: the customer, for the certificate.",
               bounded("customer", results::kTextMaxChars, [o](const QString& v) { o->customer = v; }));
    checkValue("temperature", "C", "--check: the room's temperature in °C (default: not recorded).",
               [o](const QString& v, QString* why) {
                   return reading(QStringLiteral("temperature"), v, -40, 80, &o->environment.temperatureC, why);
               });
    checkValue("humidity", "PERCENT", "--check: the room's relative humidity in % (default: not recorded).",
               [o](const QString& v, QString* why) {
                   return reading(QStringLiteral("humidity"), v, 0, 100, &o->environment.humidityPercent, why);
               });
    // The target is an optional: an empty name given here is a value, different from the option
    // not being given at all.
    checkValue("lab-name", "NAME", "--check: the laboratory's name on its certificates (kept for the next runs).",
               bounded("lab-name", results::kTextMaxChars, [o](const QString& v) { o->labName = v; }));
    checkValue("lab-address", "TEXT", "--check: the laboratory's address (kept for the next runs).",
               bounded("lab-address", results::kTextMaxChars, [o](const QString& v) { o->labAddress = v; }));
    checkValue("approve", "NAME",
               "--check: approve the certificate at once in NAME, where the laboratory's settings allow it (not the "
               "technician, where they ask for a second person).",
               name("approve", &o->approve));
    checkValue("voltage-range", "V", "--check: the module's voltage range in volts, as typed into its window.",
               [o](const QString& v, QString* why) {
                   return positive(QStringLiteral("voltage-range"), v, &o->voltageRange, why);
               });
    checkValue("current-range", "A", "--check: the module's current range in amperes, as typed into its window.",
               [o](const QString& v, QString* why) {
                   return positive(QStringLiteral("current-range"), v, &o->currentRange, why);
               });
    // A flag does not pass through checkValue, so it notes its name itself; without that
    // --calibrate would be accepted with no --check.
    cl.flag({QStringLiteral("calibrate")},
            QStringLiteral("--check: calibrate a channel that fails at its rated point and check that point again "
                           "(default: judge only, nothing is sent to the module but its polls)."),
            [o, note] {
                note(&o->checkOption, "calibrate");
                o->calibrate = true;
            });
    // This and --json serve several tasks, so neither is noted as an option of one;
    // checkStationOptions tests their targets directly.
    cl.value({QStringLiteral("certificate")}, QStringLiteral("DIR"),
             QStringLiteral("--check, --reissue: write the certificate (PDF and CSV) into DIR."),
             text(&o->certificateFolder));
    cl.value({QStringLiteral("json")}, QStringLiteral("FILE"),
             QStringLiteral(
                 "--check, --scan, --due, --reissue: write the JSON result into FILE instead of standard output."),
             text(&o->jsonFile));

    // The two ends are compared after the parse, as they may come in either order and one may be
    // left at its default.
    scanValue("from", "A", "--scan: the first address (0).",
              [o](const QString& v, QString* why) { return whole(QStringLiteral("from"), v, 0, 255, &o->first, why); });
    scanValue("to", "B", "--scan: the last address (255).",
              [o](const QString& v, QString* why) { return whole(QStringLiteral("to"), v, 0, 255, &o->last, why); });
    cl.flag({QStringLiteral("fast")}, QStringLiteral("--scan: the fast scan, with its second pass."), [o, note] {
        note(&o->scanOption, "fast");
        o->fast = true;
    });

    dueValue("within", "DAYS", "--due: the modules due within DAYS of today (30).",
             [o](const QString& v, QString* why) {
                 return whole(QStringLiteral("within"), v, 0, calrun::kLongestIntervalDays, &o->within, why);
             });
}

// Stops at the first problem found. The count of tasks has to come first, since the tests after it
// rely on o.task, which holds just the last task given.
bool checkStationOptions(const StationOptions& o, QString* why)
{
    using Task = StationOptions::Task;
    if (o.tasksGiven.size() > 1) {
        *why = QStringLiteral("%1 are two runs: ask for one").arg(o.tasksGiven.mid(0, 2).join(QStringLiteral(" and ")));
        return false;
    }
    // Task None is refused here as well: "--fast" on its own gets "--fast goes with --scan". The
    // next two tests work the same way.
    if (o.task != Task::Scan && !o.scanOption.isEmpty()) {
        *why = QStringLiteral("%1 goes with --scan").arg(o.scanOption);
        return false;
    }
    if (o.task != Task::Check && !o.checkOption.isEmpty()) {
        *why = QStringLiteral("%1 goes with --check").arg(o.checkOption);
        return false;
    }
    if (o.task != Task::Due && !o.dueOption.isEmpty()) {
        *why = QStringLiteral("%1 goes with --due").arg(o.dueOption);
        return false;
    }
    if (o.task == Task::None && !o.jsonFile.isEmpty()) {
        *why = QStringLiteral("--json goes with --check, --scan, --due or --reissue");
        return false;
    }
    if (o.task != Task::Check && o.task != Task::Reissue && !o.certificateFolder.isEmpty()) {
        *why = QStringLiteral("--certificate goes with --check or --reissue");
        return false;
    }
    // When both the number and the folder are missing, the number is the one asked for.
    if (o.task == Task::Reissue && (o.reissue.isEmpty() || o.certificateFolder.isEmpty())) {
        *why = o.reissue.isEmpty() ? QStringLiteral("--reissue takes a certificate number")
                                   : QStringLiteral("--reissue needs --certificate DIR");
        return false;
    }
    if (o.task == Task::Check) {
        if (o.address < 0) {
            *why = QStringLiteral("--check needs --address N");
            return false;
        }
        // The two differ when exactly one is given. Both empty passes: that is a check without a
        // source.
        if (o.source.profile.isEmpty() != o.source.address.isEmpty()) {
            *why = QStringLiteral("--source PROFILE and --source-address ADDRESS go together");
            return false;
        }
        // A serial number of blanks does not count, as the certificate has to say which module it
        // is of.
        if (!o.certificateFolder.isEmpty() && o.serial.trimmed().isEmpty()) {
            *why = QStringLiteral("a certificate is of one module: --certificate needs --serial SN");
            return false;
        }
        if (!o.source.standard.isEmpty() && (!o.sourceAccuracy.empty() || !o.sourceDue.isEmpty())) {
            *why = QStringLiteral("--standard names a register's entry, --source-accuracy and --source-due describe "
                                  "a standard without one: give one or the other");
            return false;
        }
    }
    // Equal ends are a scan of one address.
    if (o.task == Task::Scan && o.first > o.last) {
        *why = QStringLiteral("--from %1 is above --to %2").arg(o.first).arg(o.last);
        return false;
    }
    return true;
}

} // namespace rx::station
