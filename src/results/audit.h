#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <utility>
#include <vector>

#include "calrun/run.h"

namespace rx::results {

// The audit trail: every change to a run, to a standard of the register or to a module of the
// module register is a row of the store's audit table, appended in the transaction that makes
// the change and never updated or deleted. A row says when, on which bench, by whom, what was
// changed (the entity and its key), which field, and its value before and after (null where
// there was none: a run begun, a standard added).

// The entities and what keys them.
inline const QString kAuditRun = QStringLiteral("run");           // the certificate number
inline const QString kAuditStandard = QStringLiteral("standard"); // the register's id
inline const QString kAuditModule = QStringLiteral("module");     // the module's serial number
inline const QString kAuditModel = QStringLiteral("model");       // a model code: its calibration interval

struct AuditEntry {
    // Made when the row is appended: the count of the entity's rows before it, then a random
    // part, so that an entity's rows sort in the order they were appended on every store.
    QString id;
    QDateTime at; // UTC; the time it is appended where none is given
    QString bench;
    QString who;
    QString entity;
    QString key;
    QString field;    // a field's name, or what happened ("begun", "amended")
    QString oldValue; // null: none
    QString newValue; // null: none

    bool operator==(const AuditEntry&) const = default;
};

// Appends a row in the write transaction the caller has open on db, with its id made there.
// Every change a store makes gets its rows so: the module register's writes call it (or
// appendChanges()) in their own transactions, as the store's writes of runs and standards do.
bool appendAudit(QSqlDatabase& db, AuditEntry entry, QString* why);

// A record's fields as texts, in order (a null text: none).
using AuditFields = std::vector<std::pair<QString, QString>>;
// One row per field whose text differs between the two, the base giving the rest of each row:
// in the order of 'after', then those only 'before' has. None where nothing differs.
bool appendChanges(QSqlDatabase& db, const AuditEntry& base, const AuditFields& before, const AuditFields& after,
                   QString* why);

// Rows appended on another store, with their ids (a bench's rows of a run, on the server): a
// row the store has already is left as it is.
bool copyAudit(QSqlDatabase& db, const std::vector<AuditEntry>& rows, QString* why);

// The rows of one entity, oldest first.
std::vector<AuditEntry> auditTrail(QSqlDatabase& db, const QString& entity, const QString& key, QString* why);

// A run's parts as its trail states them: the header's columns (results/record.h) as texts, a
// run as it begins, a point with its readings' values and verdicts, a calibration sent.
AuditFields runFields(const calrun::Run& run);
QString runBegunText(const calrun::Run& run);
QString pointText(const calrun::PointResult& point);
QString calibrationText(const calrun::CalibrationSent& calibration);
// A standard's fields, as the register's JSON names them.
AuditFields standardFields(const calrun::Standard& standard);

// The field of a row as the trail shows it ("技术员", "测试点 2"); a run's rows name its readings
// by the run's own names.
QString auditFieldText(const QString& entity, const QString& field, const calrun::Run* run = nullptr);

} // namespace rx::results
