#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "calrun/standard.h"
#include "source/setting.h"

namespace rx {
class CommandLine;
}

namespace rx::station {

// What a test station's script asks of the bench without a window: a check of one module
// (--check) or a scan of the line (--scan), on Com1, the list of modules due for calibration
// (--due) from the results store, or a certificate made again from it (--reissue).
struct StationOptions {
    enum class Task { None, Check, Scan, Due, Reissue };
    Task task = Task::None;

    // --check
    int address = -1; // --address N: the module checked, 1 to 255
    QString model;    // --model CODE: its model code, not read from the module
    QString planFile; // --plan FILE; empty: the bench's own plan for the module's window
    // --source PROFILE, --source-address ADDRESS ("DEVICE[@BAUD]" or "tcp:HOST[:PORT]") and
    // --standard ID (the standards register's entry for the source)
    source::SourceSetting source;
    // A standard described for this check alone, in place of a register's entry:
    // --source-accuracy [FUNCTION=]LIMIT, once per function (LIMIT: READING,RANGE in % of reading
    // and % of range, or an absolute value in the function's unit; without FUNCTION= the pair
    // is the voltage's and the current's), --source-due DATE.
    std::vector<calrun::Accuracy> sourceAccuracy;
    QString sourceDue;
    // --source-identity TEXT: maker, model and serial number, which the source's answer to
    // *IDN? must name (the ad-hoc standard's identity too).
    QString sourceIdentity;
    QString resume;                    // --resume NUMBER: take up the unfinished run of that number
    QString technician;                // --technician NAME; empty: the login name
    QString serial;                    // --serial SN: the module's serial number (needed for a certificate)
    QString asset;                     // --asset NUMBER
    QString customer;                  // --customer NAME
    calrun::Environment environment;   // --temperature C, --humidity PERCENT
    std::optional<QString> labName;    // --lab-name NAME: the laboratory's settings, kept for the next runs
    std::optional<QString> labAddress; // --lab-address TEXT
    QString approve;           // --approve NAME: the certificate approved at once, where the laboratory allows it
    double voltageRange = 0;   // --voltage-range V (Text1), 0: not given
    double currentRange = 0;   // --current-range A (Text2)
    bool calibrate = false;    // --calibrate: a channel failing at its rated point is calibrated and checked again
    QString jsonFile;          // --json FILE (any task); empty: standard output
    QString certificateFolder; // --certificate DIR (--check, --reissue)

    // --scan
    int first = 0;     // --from A
    int last = 255;    // --to B
    bool fast = false; // --fast

    // --due
    int within = 30; // --within DAYS: due within that many days of today (overdue ones too)

    // --reissue NUMBER: the certificate of that number made again into --certificate DIR
    QString reissue;

    QStringList tasksGiven; // "--check", "--scan", "--due", "--reissue", each given
    QString checkOption;    // the first option of --check given ("--address"); empty: none
    QString scanOption;     // the first option of --scan given
    QString dueOption;      // the first option of --due given
};

// One --source-accuracy: the rows it gives, or false with the reason.
bool parseAccuracyOption(const QString& text, std::vector<calrun::Accuracy>* rows, QString* why);

// The station's options on rxbench's command line, each declared once with what it sets in
// 'options' (which must outlive the command line's parse).
void addStationOptions(CommandLine& commandLine, StationOptions* options);

// The options as a whole: --check needs --address, --reissue needs --certificate; two tasks are
// not asked at once; an option of one is refused with another or with none. False with the
// reason.
bool checkStationOptions(const StationOptions& options, QString* why);

} // namespace rx::station
