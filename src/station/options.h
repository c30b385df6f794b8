#pragma once
#include <QDate>
#include <QString>
#include <optional>

#include "source/setting.h"

namespace rx {
class CommandLine;
}

namespace rx::station {

// What a test station's script asks of the bench without a window: a check of one module
// (--check) or a scan of the line (--scan), on Com1.
struct StationOptions {
    enum class Task { None, Check, Scan };
    Task task = Task::None;

    // --check
    int address = -1;           // --address N: the module checked, 1 to 255
    QString model;              // --model CODE: its model code, not read from the module
    QString planFile;           // --plan FILE; empty: the bench's own plan for the module's window
    QString sourceProfile;      // --source PROFILE: the standard source's profile
    QString sourceAddress;      // --source-address ADDRESS: "DEVICE[@BAUD]" or "tcp:HOST[:PORT]"
    QString sourceIdentity;     // --source-identity TEXT; empty: the source's answer to *IDN?
    double accuracyOfReading = 0; // --source-accuracy READING,RANGE (% of reading, % of range)
    double accuracyOfRange = 0;
    QDate sourceDue;            // --source-due DATE
    QString technician;         // --technician NAME; empty: the login name
    double voltageRange = 0;    // --voltage-range V (Text1), 0: not given
    double currentRange = 0;    // --current-range A (Text2)
    bool calibrate = false;     // --calibrate: a channel failing at its rated point is calibrated and checked again
    QString jsonFile;           // --json FILE (either task); empty: standard output
    QString certificateFolder;  // --certificate DIR

    // --scan
    int first = 0;       // --from A
    int last = 255;      // --to B
    bool fast = false;   // --fast

    bool bothTasks = false;      // --check and --scan were both given
    bool anyCheckOption = false; // an option of --check was given
    bool anyScanOption = false;  // an option of --scan was given
};

// The station's options on rxbench's command line, each declared once with what it sets in
// 'options' (which must outlive the command line's parse).
void addStationOptions(CommandLine& commandLine, StationOptions* options);

// The options as a whole: --check needs --address; --check and --scan are not both asked; an
// option of one is refused with the other or with neither. False with the reason.
bool checkStationOptions(const StationOptions& options, QString* why);

} // namespace rx::station
