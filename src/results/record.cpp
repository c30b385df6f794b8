/*
 * Describes how runs and their parts map to database columns. Each table is a list of columns, and
 * each column pairs a name with one function that turns a field into a stored value and one that
 * puts a stored value back. Plain fields go through the toDb and fromDb overloads chosen by their
 * type; nested data is stored as JSON text. Some columns exist for older records, and their place
 * in the list matters, because later columns refine or replace what earlier ones set.
 */
#include "results/record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <type_traits>

#include "calrun/uncertainty.h"

namespace rx::results {

using namespace calrun;

namespace {

QVariant toDb(const QString& v) { return v; }
QVariant toDb(int v) { return v; }
QVariant toDb(double v) { return v; }
// Stored as 1 or 0, which the SQL conditions on the runs table count on when they test finished =
// 1.
QVariant toDb(bool v) { return v ? 1 : 0; }
QVariant toDb(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
// An invalid time becomes NULL rather than an empty text, so a test such as approved_at IS NOT
// NULL tells whether there is a time.
QVariant toDb(const QDateTime& v) { return v.isValid() ? QVariant(timeKey(v)) : QVariant(); }
QVariant toDb(const QDate& v) { return v.isValid() ? QVariant(v.toString(Qt::ISODate)) : QVariant(); }
// Bytes are kept as lowercase hex text: the bytes 01 AB are stored as "01ab".
QVariant toDb(const QByteArray& v) { return QString::fromLatin1(v.toHex()); }
QVariant toDb(Verdict v) { return verdictKey(v); }
QVariant toDb(DecisionRule v) { return ruleKey(v); }

void fromDb(const QVariant& v, QString& out) { out = v.isNull() ? QString() : v.toString(); }
// NULL reads as 0 here, and likewise as 0 or false in the next two overloads. A field that must
// tell "absent" from zero has to be a std::optional.
void fromDb(const QVariant& v, int& out) { out = v.toInt(); }
void fromDb(const QVariant& v, double& out) { out = v.toDouble(); }
void fromDb(const QVariant& v, bool& out) { out = v.toInt() != 0; }
void fromDb(const QVariant& v, std::optional<double>& out)
{
    out = v.isNull() ? std::nullopt : std::optional(v.toDouble());
}
void fromDb(const QVariant& v, QDateTime& out)
{
    out = v.isNull() ? QDateTime() : QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC();
}
void fromDb(const QVariant& v, QDate& out)
{
    out = v.isNull() ? QDate() : QDate::fromString(v.toString(), Qt::ISODate);
}
void fromDb(const QVariant& v, QByteArray& out) { out = QByteArray::fromHex(v.toString().toLatin1()); }
void fromDb(const QVariant& v, Verdict& out) { out = verdictFromKey(v.toString()); }
void fromDb(const QVariant& v, DecisionRule& out) { out = ruleFromKey(v.toString()); }

QString jsonText(const QJsonValue& v)
{
    // A value that is neither array nor object comes out as "{}", so only those two kinds may be
    // passed in.
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// NULL, empty or broken text gives a null document, whose object and array are empty; readers that
// must tell NULL apart test for it first.
QJsonDocument jsonOf(const QVariant& v) { return QJsonDocument::fromJson(v.toString().toUtf8()); }

// A record of before the register: one "% of reading + % of range" pair stood for every
// function the run took, and it is read back so.
void legacyAccuracy(Standard& s, double Accuracy::*field, const QVariant& v)
{
    if (v.isNull())
        return;
    // Called once for each of the two old columns. The first call with a value creates the six
    // entries and the second finds them there, so 0.02 of reading and 0.01 of range end up
    // together in each entry.
    if (s.accuracy.empty())
        for (Function f : {Function::Voltage, Function::Current, Function::ActivePower, Function::ReactivePower,
                           Function::PowerFactor, Function::Frequency})
            s.accuracy.push_back(Accuracy{f});
    for (Accuracy& a : s.accuracy)
        a.*field = v.toDouble();
}

// A column for the field the accessor reaches: [](auto& r) -> auto& { return r.field; }.
template <class T, class Access> Column<T> col(const char* name, Access access)
{
    // The accessor is generic, so the same one reads from a const record and gives a writable
    // reference when loading. The field's type picks the overloads, and a field of a new type
    // needs both a toDb and an fromDb.
    return {name, [access](const T& t) { return toDb(access(t)); },
            [access](T& t, const QVariant& v) { fromDb(v, access(t)); }};
}

// The return type auto& is essential: with plain auto the accessor would return a copy, and
// loading could not write to the field. The field may be a path, such as standard.standard.due.
#define RX_COLUMN(Type, name, field) \
    col<Type>(                       \
        name, [](auto& r) -> auto& { return r.field; })

} // namespace

QString verdictKey(Verdict v)
{
    switch (v) {
    case Verdict::Pass: return QStringLiteral("pass");
    case Verdict::Fail: return QStringLiteral("fail");
    case Verdict::Undecided: return QStringLiteral("undecided");
    case Verdict::NotMeasured: break;
    }
    // The keys are what the database holds, so changing one makes the records already stored read
    // back differently.
    return QStringLiteral("not-measured");
}

Verdict verdictFromKey(const QString& key)
{
    if (key == QLatin1String("pass"))
        return Verdict::Pass;
    if (key == QLatin1String("fail"))
        return Verdict::Fail;
    if (key == QLatin1String("undecided"))
        return Verdict::Undecided;
    // An unknown or missing key counts as not measured, so it can never turn into a pass.
    return Verdict::NotMeasured;
}

QString ruleKey(DecisionRule rule)
{
    switch (rule) {
    case DecisionRule::Guarded: return QStringLiteral("guarded");
    case DecisionRule::ByRatio: return QStringLiteral("ratio");
    case DecisionRule::Simple: break;
    }
    return QStringLiteral("simple");
}

DecisionRule ruleFromKey(const QString& key)
{
    if (key == QLatin1String("guarded"))
        return DecisionRule::Guarded;
    if (key == QLatin1String("ratio"))
        return DecisionRule::ByRatio;
    // NULL arrives here as an empty key, so a record without a stored rule reads as Simple.
    return DecisionRule::Simple;
}

// The fixed width and UTC make text order the same as time order, which the queries that sort or
// compare started depend on. 10:05 at UTC+8 is written as 02:05:00.000Z. Changing the format would
// mix two orders in one column.
QString timeKey(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

const std::vector<Column<Run>>& runColumns()
{
    // The two source_accuracy columns are always written as NULL and only read, for old records.
    // They must stay ahead of "standard", which replaces the whole entry when it has a value. Read
    // after it, an old value would overwrite the accuracies the entry gave.
    static const std::vector<Column<Run>> columns{
        RX_COLUMN(Run, "certificate", certificateNumber),
        RX_COLUMN(Run, "kind", kind),
        RX_COLUMN(Run, "bench", benchName),
        RX_COLUMN(Run, "bench_version", benchVersion),
        RX_COLUMN(Run, "started", started),
        RX_COLUMN(Run, "ended", ended),
        RX_COLUMN(Run, "technician", technician),
        RX_COLUMN(Run, "model", model),
        RX_COLUMN(Run, "test_window", window),
        RX_COLUMN(Run, "address", address),
        RX_COLUMN(Run, "baud", baud),
        RX_COLUMN(Run, "voltage_range", voltageRange),
        RX_COLUMN(Run, "current_range", currentRange),
        RX_COLUMN(Run, "source_identity", standard.identity),
        {"source_accuracy_reading", [](const Run&) { return QVariant(); },
         [](Run& r, const QVariant& v) { legacyAccuracy(r.standard.standard, &Accuracy::ofReading, v); }},
        {"source_accuracy_range", [](const Run&) { return QVariant(); },
         [](Run& r, const QVariant& v) { legacyAccuracy(r.standard.standard, &Accuracy::ofRange, v); }},
        RX_COLUMN(Run, "source_due", standard.standard.due),
        RX_COLUMN(Run, "source_overdue", standard.overdue),
        RX_COLUMN(Run, "plan_name", planName),
        RX_COLUMN(Run, "plan_version", planVersion),
        RX_COLUMN(Run, "decision_rule", rule),
        RX_COLUMN(Run, "overall", overall),
        RX_COLUMN(Run, "finished", finished),
        RX_COLUMN(Run, "stop_reason", stopReason),
        // The register's entry as the run took it; a record of before the register has none
        // and keeps what the columns above give.
        {"standard", [](const Run& r) { return QVariant(jsonText(standardJson(r.standard.standard))); },
         [](Run& r, const QVariant& v) {
             QString why;
             if (v.isNull())
                 return;
             // An entry that cannot be read is passed over and its reason dropped, so the run
             // still loads with what the earlier columns gave.
             if (const std::optional<Standard> s = standardFromJson(jsonOf(v).object(), &why))
                 r.standard.standard = *s;
         }},
        RX_COLUMN(Run, "override_reason", standard.overrideReason),
        RX_COLUMN(Run, "override_by", standard.overrideBy),
        RX_COLUMN(Run, "as_found_verdict", asFoundVerdict),
        RX_COLUMN(Run, "as_left_verdict", asLeftVerdict),
        RX_COLUMN(Run, "serial", serial),
        RX_COLUMN(Run, "asset", asset),
        RX_COLUMN(Run, "customer", customer),
        RX_COLUMN(Run, "lab_name", lab.name),
        RX_COLUMN(Run, "lab_address", lab.address),
        RX_COLUMN(Run, "temperature", environment.temperatureC),
        RX_COLUMN(Run, "humidity", environment.humidityPercent),
        RX_COLUMN(Run, "approved_by", approval.by),
        RX_COLUMN(Run, "approved_at", approval.at),
        RX_COLUMN(Run, "amends", amends),
        RX_COLUMN(Run, "amendment", amendment),
        {"plan",
         [](const Run& r) { return r.planText.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(r.planText)); },
         [](Run& r, const QVariant& v) { r.planText = v.isNull() ? QByteArray() : v.toString().toUtf8(); }},
    };
    return columns;
}

const std::vector<Column<PointResult>>& pointColumns()
{
    // A point's asFound and asLeft measurements are not among these columns; measurementColumns
    // describes the fields of a measurement.
    static const std::vector<Column<PointResult>> columns{
        RX_COLUMN(PointResult, "point_id", id),
        RX_COLUMN(PointResult, "instruction", instruction),
        RX_COLUMN(PointResult, "verdict", verdict),
    };
    return columns;
}

const std::vector<Column<Measurement>>& measurementColumns()
{
    // The readings of a measurement are likewise left to readingColumns.
    static const std::vector<Column<Measurement>> columns{
        RX_COLUMN(Measurement, "taken", at),
        RX_COLUMN(Measurement, "polls", polls),
        RX_COLUMN(Measurement, "settled", settled),
    };
    return columns;
}

const std::vector<Column<ReadingResult>>& readingColumns()
{
    // Order matters twice. "deviation_unit" falls back to value minus expected when it is NULL, so
    // both must be loaded before it: 100.2 against 100 gives 0.2. "uncertainty" sets only the
    // expanded figure and "budget" then replaces the whole budget, so the reverse order would
    // overwrite the budget's own figure. The column "deviation" is a percentage of the band, while
    // "deviation_unit" is in the reading's unit.
    static const std::vector<Column<ReadingResult>> columns{
        RX_COLUMN(ReadingResult, "name", name),
        RX_COLUMN(ReadingResult, "unit", unit),
        RX_COLUMN(ReadingResult, "expected", expected),
        RX_COLUMN(ReadingResult, "value", value),
        RX_COLUMN(ReadingResult, "shown", shown),
        RX_COLUMN(ReadingResult, "band", band),
        RX_COLUMN(ReadingResult, "deviation", deviationPercentOfBand),
        // U alone, for a record of before the budgets (their budget below gives it otherwise).
        {"uncertainty", [](const ReadingResult& r) { return QVariant(r.uncertainty()); },
         [](ReadingResult& r, const QVariant& v) { r.budget.expanded = v.toDouble(); }},
        RX_COLUMN(ReadingResult, "verdict", verdict),
        RX_COLUMN(ReadingResult, "note", note),
        {"deviation_unit", [](const ReadingResult& r) { return QVariant(r.deviation); },
         [](ReadingResult& r, const QVariant& v) { r.deviation = v.isNull() ? r.value - r.expected : v.toDouble(); }},
        {"samples",
         [](const ReadingResult& r) {
             // The samples go into one JSON array in the order they were taken into the list, and
             // come back in that order.
             QJsonArray a;
             for (double x : r.samples)
                 a.append(x);
             return QVariant(jsonText(a));
         },
         [](ReadingResult& r, const QVariant& v) {
             r.samples.clear();
             for (const QJsonValue& x : jsonOf(v).array())
                 r.samples.push_back(x.toDouble());
         }},
        {"budget", [](const ReadingResult& r) { return QVariant(jsonText(budgetJson(r.budget))); },
         [](ReadingResult& r, const QVariant& v) {
             // With no stored budget the one begun by "uncertainty" stays, so an old record keeps
             // its expanded uncertainty.
             if (!v.isNull())
                 r.budget = budgetFromJson(jsonOf(v).object());
         }},
        RX_COLUMN(ReadingResult, "rule", rule),
    };
    return columns;
}

const std::vector<Column<CalibrationSent>>& calibrationColumns()
{
    // Several names differ from their fields: "point_id" holds point, "reply_count" holds count
    // and "sent" holds at. Renaming a field leaves stored data alone, but changing a name in
    // quotes changes the column it is bound to.
    static const std::vector<Column<CalibrationSent>> columns{
        RX_COLUMN(CalibrationSent, "point_id", point),    RX_COLUMN(CalibrationSent, "command", command),
        RX_COLUMN(CalibrationSent, "frame", frame),       RX_COLUMN(CalibrationSent, "reply", reply),
        RX_COLUMN(CalibrationSent, "reply_count", count), RX_COLUMN(CalibrationSent, "sent", at),
    };
    return columns;
}

} // namespace rx::results
