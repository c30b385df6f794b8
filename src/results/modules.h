#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

#include "calrun/run.h"

namespace rx::results {

class Store;

// The module register: every module by its serial number, with its model as its latest run gave
// it and the asset number the latest run that names one gave, its runs, its calibration
// interval and when it is due again.
//
// A module's last certificate is its latest run (by calibration date) that finished and was
// approved; a certificate an approved amendment replaces is not one any more. It is due again
// its interval after the local date its last certificate was calibrated on. The interval is
// the module's own, else its model's, else the one the last certificate's plan gave, else
// none: such a module is never due, nor is one without a certificate.

// Where a module's interval comes from.
enum class IntervalFrom { None, Module, Model, Plan };

struct Interval {
    std::optional<int> days;
    IntervalFrom from = IntervalFrom::None;

    bool operator==(const Interval&) const = default;
};

// The first of the three that is given.
Interval intervalOf(std::optional<int> module, std::optional<int> model, std::optional<int> plan);
// The interval a run's plan gives, as the run kept the plan; none where it gives none or the
// plan cannot be read.
std::optional<int> planInterval(const QByteArray& planText);
// The day a module calibrated at 'calibrated' (UTC) is due again: the local date plus the days.
QDate dueDate(const QDateTime& calibrated, int intervalDays);
// Whether an interval of that many days can be set: 1 to calrun::kLongestIntervalDays.
bool validInterval(int days, QString* why);

// A module as the register has it.
struct ModuleRecord {
    QString serial;
    QString model;
    QString asset;
    std::optional<int> ownInterval;   // set for the module
    std::optional<int> modelInterval; // set for its model
    int runs = 0;                     // every run of it, finished or not
    QString lastCertificate;          // empty: none
    QDateTime calibrated;             // the last certificate's calibration (UTC)
    Interval interval;
    QDate due; // invalid: never due

    // Days from 'today' to the due date (below 0: overdue); none when never due.
    std::optional<int> daysLeft(const QDate& today) const;
    bool operator==(const ModuleRecord&) const = default;
};

// The ones due within 'days' of 'today' (overdue ones too), the soonest first.
std::vector<ModuleRecord> dueWithin(std::vector<ModuleRecord> modules, const QDate& today, int days);

// The drift of a module's readings between its certificates: each reading at each point, as
// left at each certificate (as found where nothing was adjusted), with the band it was judged
// by then. Readings without a band (switch states) have none.
struct DriftSample {
    QDate date; // the certificate's local calibration date
    QString certificate;
    double deviation = 0; // in the reading's unit
    double band = 0;      // half-width, in the unit

    bool operator==(const DriftSample&) const = default;
};
struct DriftSeries {
    QString point;   // the plan's id of the point
    QString reading; // the reading's name
    QString unit;
    std::vector<DriftSample> samples; // oldest first

    bool operator==(const DriftSeries&) const = default;
};
// One series per point and reading, in the order the newest certificate has them (those only
// older ones have after them); 'certificates' in any order.
std::vector<DriftSeries> driftSeries(const std::vector<calrun::Run>& certificates);
// Whether a run is a certificate: finished and approved.
bool isCertificate(const calrun::Run& run);

// What the store has: every module, by serial number; one module; the modules due within
// 'days' of 'today'. Why, where the store could not be read.
std::vector<ModuleRecord> listModules(Store& store, QString* why);
std::optional<ModuleRecord> findModule(Store& store, const QString& serial, QString* why);
std::vector<ModuleRecord> dueModules(Store& store, const QDate& today, int days, QString* why);

// A module with every run of it, the newest first.
struct ModuleHistory {
    ModuleRecord module;
    std::vector<calrun::Run> runs;
};
std::optional<ModuleHistory> moduleHistory(Store& store, const QString& serial, QString* why);

// Sets or (none) clears a module's own interval, or a model's. A module the register does not
// have yet is entered with it.
bool setModuleInterval(Store& store, const QString& serial, std::optional<int> days, QString* why);
bool setModelInterval(Store& store, const QString& model, std::optional<int> days, QString* why);

// The register's row of the run's module, written in the transaction that writes the run: its
// model, and its asset number where the run names one, as long as no later run of the module
// is kept. A run without a serial number has none. Its interval is left as it was.
bool keepModule(QSqlDatabase& db, const calrun::Run& run, QString* why);

} // namespace rx::results
