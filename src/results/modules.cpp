/*
 * Keeps the module register and answers from it when each module is due and how its readings
 * drifted. Reads go through one query that joins modules, model intervals and runs, and the
 * interval and due date are worked out from each row rather than stored. Interval changes run in a
 * transaction of their own, which also holds their audit rows, while keepModule writes inside the
 * transaction its caller has open. The interval, due date and drift functions work on values alone
 * and need no store.
 */
#include "results/modules.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "calrun/plan.h"
#include "platform/platform.h"
#include "results/audit.h"
#include "results/record.h"
#include "results/store.h"

namespace rx::results {

using calrun::Run;

namespace {

std::optional<int> optionalInt(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional(v.toInt()); }
// None is stored as NULL, and optionalInt turns NULL back into none, so "no interval" is never
// mixed up with the number 0.
QVariant dbValue(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }
// An empty text must become NULL here: keepModule relies on it, as its coalesce keeps the old
// value only where the new one is NULL.
QVariant textOrNull(const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); }

QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A module's row, or a model's interval, as its audit trail states it; none where there is no
// row. False with why where it cannot be read.
bool registerFields(QSqlDatabase& db, const QString& sql, const QString& key, const QStringList& names,
                    AuditFields* fields, QString* why)
{
    QSqlQuery q(db);
    if (!query(q, sql, {key}, why))
        return false;
    fields->clear();
    if (q.next())
        for (int k = 0; k < names.size(); ++k)
            fields->push_back({names[k], textOf(q.value(k))});
    return true;
}

bool moduleFields(QSqlDatabase& db, const QString& serial, AuditFields* fields, QString* why)
{
    return registerFields(db, QStringLiteral("SELECT model, asset, interval_days FROM modules WHERE serial = ?"),
                          serial, {QStringLiteral("model"), QStringLiteral("asset"), QStringLiteral("interval_days")},
                          fields, why);
}

// A change to the register with its audit rows, in one transaction of its own.
bool changeRegister(Store& store, const QString& entity, const QString& key,
                    const std::function<bool(AuditFields*)>& read, const std::function<bool()>& change, QString* why)
{
    // Opens and ends its own transaction, so it must not be called while one is already open on
    // this connection.
    QSqlDatabase& db = store.db();
    if (!db.transaction()) {
        *why = db.lastError().text();
        return false;
    }
    AuditFields before, after;
    // The order matters: the fields are read before and after the change, and the audit rows come
    // from the two. The first step that fails stops the rest and has put its reason in why, so no
    // change is kept without its trail and no trail without its change.
    const bool ok =
        read(&before) && change() && read(&after)
        && appendChanges(db, {{}, {}, store.benchName(), loginName(), entity, key, {}, {}, {}}, before, after, why);
    if (ok && db.commit())
        return true;
    // Only a failed commit still needs its reason here; overwriting why after a failed step would
    // lose the real one.
    if (ok)
        *why = db.lastError().text();
    db.rollback();
    return false;
}

// A run that is a certificate, in SQL over the runs table under the alias given.
QString certificateCondition(const char* alias)
{
    // The SQL counterpart of isCertificate, so a change to one needs the same change in the other.
    // A NULL approved_by fails the comparison too, as NULL <> '' is not true in SQL.
    return QStringLiteral("%1.finished = 1 AND %1.approved_by <> '' AND %1.approved_at IS NOT NULL")
        .arg(QLatin1String(alias));
}

// Every module, or the one of the serial number, with its last certificate: the latest by
// calibration date of the certificates no approved amendment replaces. The plan is read only
// where neither the module nor its model has an interval.
std::vector<ModuleRecord> readModules(Store& store, const std::optional<QString>& serial, QString* why)
{
    // The inner query ranks each module's certificates, newest first and by certificate number
    // where the times are equal, and the join takes rank 1. A certificate named in amends drops
    // out only when the amending run is a certificate itself, so an unapproved amendment leaves
    // the old one standing. The test amends <> '' also keeps NULL out of the list, where a single
    // NULL would make NOT IN reject every certificate.
    const QString one = serial ? QStringLiteral(" AND c.serial = ?") : QString();
    const QString sql =
        QStringLiteral("SELECT m.serial, m.model, m.asset, m.interval_days, mi.interval_days, "
                       "(SELECT count(*) FROM runs a WHERE a.serial = m.serial), last.certificate, last.started, "
                       "CASE WHEN m.interval_days IS NULL AND mi.interval_days IS NULL THEN last.plan END "
                       "FROM modules m LEFT JOIN model_intervals mi ON mi.model = m.model "
                       "LEFT JOIN (SELECT c.serial, c.certificate, c.started, c.plan, row_number() OVER "
                       "(PARTITION BY c.serial ORDER BY c.started DESC, c.certificate DESC) AS latest "
                       "FROM runs c WHERE %1%2 AND c.certificate NOT IN "
                       "(SELECT d.amends FROM runs d WHERE d.amends <> '' AND %3)) last "
                       "ON last.serial = m.serial AND last.latest = 1%4 ORDER BY m.serial")
            .arg(certificateCondition("c"), one, certificateCondition("d"),
                 serial ? QStringLiteral(" WHERE m.serial = ?") : QString());
    // The serial number is bound twice because it narrows both the ranked certificates and the
    // outer list of modules.
    QVariantList values;
    if (serial)
        values << *serial << *serial;
    std::vector<ModuleRecord> modules;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!query(q, sql, values, why))
        return modules;
    while (q.next()) {
        ModuleRecord m;
        m.serial = q.value(0).toString();
        m.model = q.value(1).toString();
        m.asset = q.value(2).toString();
        m.ownInterval = optionalInt(q.value(3));
        m.modelInterval = optionalInt(q.value(4));
        m.runs = q.value(5).toInt();
        m.lastCertificate = q.value(6).toString();
        // The left join gives NULL columns where the module has no certificate, which read as an
        // empty number. The calibration time then stays invalid.
        if (!m.lastCertificate.isEmpty())
            m.calibrated = QDateTime::fromString(q.value(7).toString(), Qt::ISODateWithMs).toUTC();
        // The plan column is NULL when the module or its model has an interval, so plans are not
        // parsed for nothing. The result is the same, as those two come before the plan anyway.
        m.interval =
            intervalOf(m.ownInterval, m.modelInterval,
                       m.lastCertificate.isEmpty() ? std::nullopt : planInterval(q.value(8).toString().toUtf8()));
        // Without a certificate, an interval or a readable calibration time the due date stays
        // invalid, which daysLeft takes as never due.
        if (!m.lastCertificate.isEmpty() && m.interval.days && m.calibrated.isValid())
            m.due = dueDate(m.calibrated, *m.interval.days);
        modules.push_back(std::move(m));
    }
    return modules;
}

} // namespace

Interval intervalOf(std::optional<int> module, std::optional<int> model, std::optional<int> plan)
{
    // Given 180 for the module and 365 for its model, the result is 180 from Module. With only a
    // plan's 90 it is 90 from Plan, and with nothing given there are no days and the source is
    // None.
    if (module)
        return {module, IntervalFrom::Module};
    if (model)
        return {model, IntervalFrom::Model};
    if (plan)
        return {plan, IntervalFrom::Plan};
    return {};
}

std::optional<int> planInterval(const QByteArray& planText)
{
    if (planText.isEmpty())
        return std::nullopt;
    const calrun::PlanLoad load = calrun::parsePlan(planText, QString());
    return load.plan ? load.plan->calibrationIntervalDays : std::nullopt;
}

QDate dueDate(const QDateTime& calibrated, int intervalDays)
{
    // The local date is taken before the days are added. At UTC+8, a calibration at 23:30 UTC on 1
    // March counts as 2 March, so 30 days make it due on 1 April rather than 31 March.
    return calibrated.toLocalTime().date().addDays(intervalDays);
}

bool validInterval(int days, QString* why)
{
    // Zero is refused like a negative number; clearing an interval is done by passing none to the
    // setters, which skip this check.
    if (days >= 1 && days <= calrun::kLongestIntervalDays)
        return true;
    *why = QStringLiteral("校准间隔应为 1 到 %1 天，不是 %2").arg(calrun::kLongestIntervalDays).arg(days);
    return false;
}

std::optional<int> ModuleRecord::daysLeft(const QDate& today) const
{
    return due.isValid() ? std::optional(int(today.daysTo(due))) : std::nullopt;
}

std::vector<ModuleRecord> dueWithin(std::vector<ModuleRecord> modules, const QDate& today, int days)
{
    // With days = 30, modules at -3, 0 and 30 days stay, while one at 31 and those never due go.
    std::erase_if(modules, [&](const ModuleRecord& m) {
        const std::optional<int> left = m.daysLeft(today);
        return !left || *left > days;
    });
    // The stable sort keeps modules due on the same day in the order they came in, which is by
    // serial number when they come from listModules.
    std::stable_sort(modules.begin(), modules.end(),
                     [](const ModuleRecord& a, const ModuleRecord& b) { return a.due < b.due; });
    return modules;
}

bool isCertificate(const Run& run) { return run.finished && run.approval.approved(); }

std::vector<DriftSeries> driftSeries(const std::vector<Run>& certificates)
{
    // Pointers into the caller's list are sorted, so the runs, with all their readings, are not
    // copied. Runs are not tested with isCertificate here: whatever is passed in adds samples.
    std::vector<const Run*> runs;
    for (const Run& r : certificates)
        runs.push_back(&r);
    std::stable_sort(runs.begin(), runs.end(), [](const Run* a, const Run* b) { return a->started < b->started; });

    // Each reading with a band of each point measured, as the run left it.
    const auto eachReading = [](const Run& run, const auto& take) {
        for (const calrun::PointResult& p : run.points) {
            const calrun::Measurement& left = p.asLeft ? *p.asLeft : p.asFound;
            for (const calrun::ReadingResult& r : left.readings)
                if (r.band > 0 && r.verdict != calrun::Verdict::NotMeasured)
                    take(p, r);
        }
    };
    std::vector<DriftSeries> series;
    // Maps a point id and reading name to an index in series. An index stays right while the
    // vector grows, where a pointer or reference could be left dangling.
    std::map<std::pair<QString, QString>, size_t> at;
    // The newest certificate's order first.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        eachReading(**run, [&](const calrun::PointResult& p, const calrun::ReadingResult& r) {
            // The first pass only creates empty series. If the newest certificate has A and B and
            // an older one A and C, the order is A, B, C. The index is the size before the push,
            // and emplace refuses a key already seen.
            if (at.emplace(std::pair(p.id, r.name), series.size()).second)
                series.push_back({p.id, r.name, r.unit, {}});
        });
    // The second pass goes oldest first, so each series gets its samples in time order. The lookup
    // cannot miss, because the first pass applied the same filter to the same runs.
    for (const Run* run : runs) {
        const QDate date = run->started.toLocalTime().date();
        eachReading(*run, [&](const calrun::PointResult& p, const calrun::ReadingResult& r) {
            series[at.at({p.id, r.name})].samples.push_back({date, run->certificateNumber, r.deviation, r.band});
        });
    }
    return series;
}

std::vector<ModuleRecord> listModules(Store& store, QString* why) { return readModules(store, std::nullopt, why); }

std::optional<ModuleRecord> findModule(Store& store, const QString& serial, QString* why)
{
    QString problem;
    // An empty result can mean a failed read or an unknown serial number. A separate text that
    // starts empty tells them apart, whatever the caller's why already held.
    std::vector<ModuleRecord> found = readModules(store, serial, &problem);
    if (!problem.isEmpty()) {
        *why = problem;
        return std::nullopt;
    }
    if (found.empty()) {
        *why = QStringLiteral("模块登记中没有序列号 %1").arg(serial);
        return std::nullopt;
    }
    return found.front();
}

std::vector<ModuleRecord> dueModules(Store& store, const QDate& today, int days, QString* why)
{
    return dueWithin(listModules(store, why), today, days);
}

std::optional<ModuleHistory> moduleHistory(Store& store, const QString& serial, QString* why)
{
    std::optional<ModuleRecord> module = findModule(store, serial, why);
    if (!module)
        return std::nullopt;
    ModuleHistory history{std::move(*module), {}};
    QSqlQuery q(store.db());
    if (!query(q,
               QStringLiteral("SELECT certificate FROM runs WHERE serial = ? ORDER BY started DESC, certificate DESC"),
               {serial}, why))
        return std::nullopt;
    // The certificate numbers are all gathered before the first run is loaded, so this query has
    // been walked to its end when loadRun starts work on the store.
    QStringList certificates;
    while (q.next())
        certificates << q.value(0).toString();
    for (const QString& certificate : certificates) {
        std::optional<Run> run = store.loadRun(certificate, why);
        // One run that cannot be loaded gives up the whole history, so the caller never takes a
        // partial one for complete.
        if (!run)
            return std::nullopt;
        history.runs.push_back(std::move(*run));
    }
    return history;
}

bool setModuleInterval(Store& store, const QString& serial, std::optional<int> days, QString* why)
{
    if (serial.isEmpty()) {
        *why = QStringLiteral("没有序列号的模块无法设定校准间隔");
        return false;
    }
    if (days && !validInterval(*days, why))
        return false;
    return changeRegister(
        store, kAuditModule, serial, [&](AuditFields* f) { return moduleFields(store.db(), serial, f, why); },
        [&] {
            // An existing row changes only its interval and time of update. A new row has no model
            // or asset yet; keepModule fills them in when a run is written. Clearing stores NULL
            // and keeps the row.
            return execute(store.db(),
                           QStringLiteral("INSERT INTO modules (serial, interval_days, updated) VALUES (?, ?, ?) "
                                          "ON CONFLICT (serial) DO UPDATE SET interval_days = excluded.interval_days, "
                                          "updated = excluded.updated"),
                           {serial, dbValue(days), timeKey(QDateTime::currentDateTimeUtc())}, why);
        },
        why);
}

bool setModelInterval(Store& store, const QString& model, std::optional<int> days, QString* why)
{
    if (model.isEmpty()) {
        *why = QStringLiteral("校准间隔须设给一个型号");
        return false;
    }
    if (days && !validInterval(*days, why))
        return false;
    return changeRegister(
        store, kAuditModel, model,
        [&](AuditFields* f) {
            return registerFields(store.db(),
                                  QStringLiteral("SELECT interval_days FROM model_intervals WHERE model = ?"), model,
                                  {QStringLiteral("interval_days")}, f, why);
        },
        [&] {
            // Clearing removes the row, unlike for a module, since a model's row holds nothing but
            // its interval. Clearing a model that has none deletes nothing and still succeeds.
            if (!days)
                return execute(store.db(), QStringLiteral("DELETE FROM model_intervals WHERE model = ?"), {model}, why);
            return execute(store.db(),
                           QStringLiteral("INSERT INTO model_intervals (model, interval_days) VALUES (?, ?) "
                                          "ON CONFLICT (model) DO UPDATE SET interval_days = excluded.interval_days"),
                           {model, *days}, why);
        },
        why);
}

bool keepModule(QSqlDatabase& db, const Run& run, QString* why)
{
    if (run.serial.isEmpty())
        return true;
    // In the run's transaction: the module's rows of the trail name the run's bench and technician.
    AuditFields before, after;
    // The guard on the update asks for a run of this serial number that started later. Saving a
    // January run when a March one is kept therefore leaves model, asset and time of update alone.
    // The comparison is strict, so the run itself does not block its own update if its row is
    // already written. Comparing started as text works because timeKey gives every time the same
    // width in UTC. A module not yet in the register is inserted in any case.
    return moduleFields(db, run.serial, &before, why)
           && execute(
               db,
               QStringLiteral("INSERT INTO modules (serial, model, asset, updated) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (serial) DO UPDATE SET model = coalesce(excluded.model, modules.model), "
                              "asset = coalesce(excluded.asset, modules.asset), updated = excluded.updated "
                              "WHERE NOT EXISTS (SELECT 1 FROM runs WHERE runs.serial = ? AND runs.started > ?)"),
               {run.serial, textOrNull(run.model), textOrNull(run.asset), timeKey(QDateTime::currentDateTimeUtc()),
                run.serial, timeKey(run.started)},
               why)
           && moduleFields(db, run.serial, &after, why)
           && appendChanges(db, {{}, {}, run.benchName, run.technician, kAuditModule, run.serial, {}, {}, {}}, before,
                            after, why);
}

} // namespace rx::results
