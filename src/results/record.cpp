/*
 * Maps the fields of a run and its parts to database columns and back. Each list pairs a column
 * name with a getter and a setter, both built from one accessor, so reading and writing cannot
 * drift to different fields. The field's C++ type picks the toDb and fromDb overloads that do the
 * conversion. The two sets therefore have to mirror each other: a field of a new type needs an
 * overload in both.
 */
#include "results/record.h"

#include <type_traits>

namespace rx::results {

using namespace calrun;

namespace {

QVariant toDb(const QString& v) { return v; }
QVariant toDb(int v) { return v; }
QVariant toDb(double v) { return v; }
QVariant toDb(bool v) { return v ? 1 : 0; }
// An invalid time is kept as NULL, and fromDb turns NULL back into an invalid time; a run without
// an end time thus survives the round trip. Dates are handled the same way.
QVariant toDb(const QDateTime& v) { return v.isValid() ? QVariant(timeKey(v)) : QVariant(); }
QVariant toDb(const QDate& v) { return v.isValid() ? QVariant(v.toString(Qt::ISODate)) : QVariant(); }
// Bytes are kept as lower-case hex text, so the bytes 01 FF become "01ff".
QVariant toDb(const QByteArray& v) { return QString::fromLatin1(v.toHex()); }
QVariant toDb(Verdict v) { return verdictKey(v); }
QVariant toDb(DecisionRule v)
{
    return v == DecisionRule::Guarded ? QStringLiteral("guarded") : QStringLiteral("simple");
}

void fromDb(const QVariant& v, QString& out) { out = v.isNull() ? QString() : v.toString(); }
void fromDb(const QVariant& v, int& out) { out = v.toInt(); }
void fromDb(const QVariant& v, double& out) { out = v.toDouble(); }
void fromDb(const QVariant& v, bool& out) { out = v.toInt() != 0; }
void fromDb(const QVariant& v, QDateTime& out)
{
    // The text is parsed as ISO and the result put in UTC, so a time reads back as the same
    // instant whatever zone the machine is in.
    out = v.isNull() ? QDateTime() : QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC();
}
void fromDb(const QVariant& v, QDate& out)
{
    out = v.isNull() ? QDate() : QDate::fromString(v.toString(), Qt::ISODate);
}
void fromDb(const QVariant& v, QByteArray& out) { out = QByteArray::fromHex(v.toString().toLatin1()); }
void fromDb(const QVariant& v, Verdict& out) { out = verdictFromKey(v.toString()); }
// Any text other than "guarded", NULL included, reads as the simple rule.
void fromDb(const QVariant& v, DecisionRule& out)
{
    out = v.toString() == QLatin1String("guarded") ? DecisionRule::Guarded : DecisionRule::Simple;
}

// A column for the field the accessor reaches: [](auto& r) -> auto& { return r.field; }.
template <class T, class Access> Column<T> col(const char* name, Access access)
{
    return {name, [access](const T& t) { return toDb(access(t)); },
            [access](T& t, const QVariant& v) { fromDb(v, access(t)); }};
}

// The field is pasted after "r.", so a nested member such as source.identity works as well as a
// plain one.
#define RX_COLUMN(Type, name, field) \
    col<Type>(                       \
        name, [](auto& r) -> auto& { return r.field; })

} // namespace

// These texts are stored and also compared in the history's filter, so changing one would leave
// rows already written unmatched.
QString verdictKey(Verdict v)
{
    switch (v) {
    case Verdict::Pass: return QStringLiteral("pass");
    case Verdict::Fail: return QStringLiteral("fail");
    case Verdict::Undecided: return QStringLiteral("undecided");
    case Verdict::NotMeasured: break;
    }
    return QStringLiteral("not-measured");
}

// The reverse of verdictKey. An unknown or empty key gives NotMeasured, so a damaged entry never
// reads as a pass.
Verdict verdictFromKey(const QString& key)
{
    if (key == QLatin1String("pass"))
        return Verdict::Pass;
    if (key == QLatin1String("fail"))
        return Verdict::Fail;
    if (key == QLatin1String("undecided"))
        return Verdict::Undecided;
    return Verdict::NotMeasured;
}

// Every part has a fixed width and the zone is always UTC, which lets SQL compare and sort the
// text directly. At UTC+8, 08:30 on 5 March 2024 becomes "2024-03-05T00:30:00.000Z".
QString timeKey(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

// The list is built at the first call and lives until the program ends, so callers may keep the
// reference. C++ makes this initialization thread-safe, which matters because the forwarder works
// with stores in a thread of its own.
const std::vector<Column<Run>>& runColumns()
{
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
        RX_COLUMN(Run, "source_identity", source.identity),
        RX_COLUMN(Run, "source_accuracy_reading", source.accuracyOfReading),
        RX_COLUMN(Run, "source_accuracy_range", source.accuracyOfRange),
        RX_COLUMN(Run, "source_due", source.dueDate),
        RX_COLUMN(Run, "source_overdue", source.overdue),
        RX_COLUMN(Run, "plan_name", planName),
        RX_COLUMN(Run, "plan_version", planVersion),
        RX_COLUMN(Run, "decision_rule", rule),
        RX_COLUMN(Run, "overall", overall),
        RX_COLUMN(Run, "finished", finished),
        RX_COLUMN(Run, "stop_reason", stopReason),
    };
    return columns;
}

const std::vector<Column<PointResult>>& pointColumns()
{
    static const std::vector<Column<PointResult>> columns{
        RX_COLUMN(PointResult, "point_id", id),
        RX_COLUMN(PointResult, "instruction", instruction),
        RX_COLUMN(PointResult, "verdict", verdict),
    };
    return columns;
}

const std::vector<Column<Measurement>>& measurementColumns()
{
    static const std::vector<Column<Measurement>> columns{
        RX_COLUMN(Measurement, "taken", at),
        RX_COLUMN(Measurement, "polls", polls),
        RX_COLUMN(Measurement, "settled", settled),
    };
    return columns;
}

// Numbers go in as doubles or integers according to the field's type, while the verdict goes in as
// its key text, as it does for points and runs.
const std::vector<Column<ReadingResult>>& readingColumns()
{
    static const std::vector<Column<ReadingResult>> columns{
        RX_COLUMN(ReadingResult, "name", name),
        RX_COLUMN(ReadingResult, "unit", unit),
        RX_COLUMN(ReadingResult, "expected", expected),
        RX_COLUMN(ReadingResult, "value", value),
        RX_COLUMN(ReadingResult, "shown", shown),
        RX_COLUMN(ReadingResult, "band", band),
        RX_COLUMN(ReadingResult, "deviation", deviationPercentOfBand),
        RX_COLUMN(ReadingResult, "uncertainty", uncertainty),
        RX_COLUMN(ReadingResult, "verdict", verdict),
        RX_COLUMN(ReadingResult, "note", note),
    };
    return columns;
}

// The field names differ from the columns here: point is kept as point_id, count as reply_count
// and at as sent.
const std::vector<Column<CalibrationSent>>& calibrationColumns()
{
    static const std::vector<Column<CalibrationSent>> columns{
        RX_COLUMN(CalibrationSent, "point_id", point),    RX_COLUMN(CalibrationSent, "command", command),
        RX_COLUMN(CalibrationSent, "frame", frame),       RX_COLUMN(CalibrationSent, "reply", reply),
        RX_COLUMN(CalibrationSent, "reply_count", count), RX_COLUMN(CalibrationSent, "sent", at),
    };
    return columns;
}

} // namespace rx::results
