#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "calrun/run.h"
#include "results/modules.h"

namespace rx::station {

// What a station's script reads: the JSON of a check, of a scan and of the modules due, and the
// exit codes.

// 0: every point passed; 1: a point did not pass; 2: the check could not run.
enum ExitCode { kPassed = 0, kFailed = 1, kCouldNotRun = 2 };

// "pass", "fail", "undecided", "not measured".
QString verdictWord(calrun::Verdict verdict);

// How a check ended.
struct CheckReport {
    int exitCode = kCouldNotRun;
    QString reason; // why it could not run, or what failed; empty on a pass
    int address = 0;
    QString model;
    QString window; // the form name whose decode judged it
    QString port;   // the device of Com1
    QString portSettings;
    bool calibrate = false;
    std::optional<calrun::Run> run; // the run as kept, once the store has it
    QStringList certificateFiles;
    QString storeFile;
    QString server;           // the shared server's URI; empty: none
    std::optional<bool> sent; // with a server: whether it has the run
    QString sendProblem;      // why not: the server away, or why it refused the run
    QString approvalProblem;  // why --approve did not approve it (the run itself stands)
};
QJsonObject checkJson(const CheckReport& report);

struct ScanReport {
    int exitCode = kPassed;
    QString reason;
    QString port;
    QString portSettings;
    int first = 0;
    int last = 255;
    bool fast = false;
    std::vector<std::pair<int, QString>> modules; // address, model code, in the order found
};
QJsonObject scanJson(const ScanReport& report);

// The modules due within 'within' days of 'date', as the results store had them.
struct DueReport {
    int exitCode = kPassed;
    QString reason;
    int within = 30;
    QDate date;
    std::vector<results::ModuleRecord> modules; // the soonest due first
    QString storeFile;
    QString server; // the shared server's URI, whose register was read; empty: none
};
QJsonObject dueJson(const DueReport& report);
// How a reissue ended: the certificate made again (exit 0) or not, and why (2).
struct ReissueReport {
    int exitCode = kCouldNotRun;
    QString reason;
    QString certificate;
    QString storeFile;              // the bench's own file; empty: the server's
    QString server;                 // the shared server's URI, where it was made from there
    std::optional<calrun::Run> run; // the record it was made from
    bool copy = false;              // an issued certificate's copy
    QString supersededBy;           // the issued amendment that replaces it; empty: none
    QString seal;                   // the seal it was checked against; empty: not issued
    QStringList certificateFiles;
};
QJsonObject reissueJson(const ReissueReport& report);

// A run that could not start (its command line refused, the demo line not made): the result,
// the exit code and why.
QJsonObject couldNotRunJson(const QString& reason);

// The JSON as written: indented, UTF-8, ending with a line break.
QByteArray jsonText(const QJsonObject& object);

} // namespace rx::station
