/*
 * Keeps the audit trail in the audit table and words its entries for people. appendChanges()
 * compares two lists of fields and passes every difference to appendAudit(), which gives the row
 * its id and time; copyAudit() inserts finished rows with the ids they have. runFields() and
 * standardFields() turn records into such lists, and auditFieldText() turns a field's name or path
 * into its label. Nothing here opens a transaction, so a caller that wants several rows to stand
 * or fall together must hold one around the calls.
 */
#include "results/audit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <map>

#include "calrun/certificate.h"
#include "link/frames.h"
#include "results/record.h"

namespace rx::results {

using namespace calrun;

namespace {

// A null text is stored as NULL; an empty but non-null one stays an empty text.
QVariant orNull(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }

// Prepares, binds and runs in one step, leaving the query ready for next(). Values are bound by
// position and must follow the order of the question marks. On failure 'why' holds the database's
// message.
bool prepared(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why)
{
    if (!q.prepare(sql)) {
        *why = q.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    *why = q.lastError().text();
    return false;
}

// With keepHad a row whose id is already there is skipped without an error, so the same rows can
// be copied twice. Without it, a clash of ids is a failure.
bool insert(QSqlDatabase& db, const AuditEntry& e, bool keepHad, QString* why)
{
    QSqlQuery q(db);
    return prepared(q,
                    QStringLiteral("INSERT INTO audit (id, at, bench, who, entity, entity_key, field, old_value, "
                                   "new_value) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)%1")
                        .arg(keepHad ? QStringLiteral(" ON CONFLICT (id) DO NOTHING") : QString()),
                    {e.id, timeKey(e.at), orNull(e.bench), orNull(e.who), e.entity, e.key, orNull(e.field),
                     orNull(e.oldValue), orNull(e.newValue)},
                    why);
}

QString text(const QVariant& v)
{
    if (v.isNull())
        return {};
    // Doubles get the shortest text that reads back as the same number, so equal values always
    // compare as equal texts.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Each reading's value and verdict; one without a unit (a switch state, a power factor) as the
// window showed it.
QString measurementText(const Measurement& m)
{
    // A reading with a unit is written from its value, such as "A相电流 5.001 A 合格"; one without a
    // unit uses the text as shown and leaves the unit out.
    QStringList readings;
    for (const ReadingResult& r : m.readings)
        readings << QStringLiteral("%1 %2%3 %4")
                        .arg(r.name, r.unit.isEmpty() ? r.shown : number(r.value),
                             r.unit.isEmpty() ? QString() : QLatin1Char(' ') + r.unit, verdictText(r.verdict));
    return readings.isEmpty() ? QStringLiteral("无读数") : readings.join(QStringLiteral("，"));
}

// The labels of a run's columns and of what its rows say happened.
const std::map<QString, QString>& runLabels()
{
    // The keys are the names of the run's columns, together with names for events such as "begun"
    // and "amended". A column without an entry is shown under its raw name.
    static const std::map<QString, QString> labels{
        {QStringLiteral("begun"), QStringLiteral("开始")},
        {QStringLiteral("amended"), QStringLiteral("修订为")},
        {QStringLiteral("content_hash"), QStringLiteral("内容校验码")},
        {QStringLiteral("certificate"), QStringLiteral("证书编号")},
        {QStringLiteral("kind"), QStringLiteral("类别")},
        {QStringLiteral("bench"), QStringLiteral("测试台")},
        {QStringLiteral("bench_version"), QStringLiteral("软件版本")},
        {QStringLiteral("started"), QStringLiteral("开始时间")},
        {QStringLiteral("ended"), QStringLiteral("结束时间")},
        {QStringLiteral("technician"), QStringLiteral("技术员")},
        {QStringLiteral("model"), QStringLiteral("模块型号")},
        {QStringLiteral("test_window"), QStringLiteral("测试窗口")},
        {QStringLiteral("address"), QStringLiteral("模块地址")},
        {QStringLiteral("baud"), QStringLiteral("通讯速率")},
        {QStringLiteral("voltage_range"), QStringLiteral("电压量程")},
        {QStringLiteral("current_range"), QStringLiteral("电流量程")},
        {QStringLiteral("source_identity"), QStringLiteral("标准器应答")},
        {QStringLiteral("source_due"), QStringLiteral("标准器有效期至")},
        {QStringLiteral("source_overdue"), QStringLiteral("标准器已过期")},
        {QStringLiteral("plan_name"), QStringLiteral("方案")},
        {QStringLiteral("plan_version"), QStringLiteral("方案版本")},
        {QStringLiteral("decision_rule"), QStringLiteral("判定规则")},
        {QStringLiteral("overall"), QStringLiteral("结论")},
        {QStringLiteral("finished"), QStringLiteral("完成")},
        {QStringLiteral("stop_reason"), QStringLiteral("结束原因")},
        {QStringLiteral("standard"), QStringLiteral("标准器")},
        {QStringLiteral("override_reason"), QStringLiteral("过期使用理由")},
        {QStringLiteral("override_by"), QStringLiteral("过期使用决定人")},
        {QStringLiteral("as_found_verdict"), QStringLiteral("校准前结论")},
        {QStringLiteral("as_left_verdict"), QStringLiteral("校准后结论")},
        {QStringLiteral("serial"), QStringLiteral("出厂编号")},
        {QStringLiteral("asset"), QStringLiteral("资产编号")},
        {QStringLiteral("customer"), QStringLiteral("客户")},
        {QStringLiteral("lab_name"), QStringLiteral("实验室")},
        {QStringLiteral("lab_address"), QStringLiteral("实验室地址")},
        {QStringLiteral("temperature"), QStringLiteral("温度 (°C)")},
        {QStringLiteral("humidity"), QStringLiteral("相对湿度 (%)")},
        {QStringLiteral("approved_by"), QStringLiteral("批准人")},
        {QStringLiteral("approved_at"), QStringLiteral("批准时间")},
        {QStringLiteral("amends"), QStringLiteral("修订自")},
        {QStringLiteral("amendment"), QStringLiteral("修订说明")},
        {QStringLiteral("plan"), QStringLiteral("方案内容")},
    };
    return labels;
}

const std::map<QString, QString>& standardLabels()
{
    // The keys are those of the standard's JSON object, since standardFields() takes its field
    // names from there.
    static const std::map<QString, QString> labels{
        {QStringLiteral("id"), QStringLiteral("登记号")},
        {QStringLiteral("maker"), QStringLiteral("制造商")},
        {QStringLiteral("model"), QStringLiteral("型号")},
        {QStringLiteral("serial"), QStringLiteral("编号")},
        {QStringLiteral("identity"), QStringLiteral("应答")},
        {QStringLiteral("certificate"), QStringLiteral("校准证书")},
        {QStringLiteral("calibratedBy"), QStringLiteral("校准机构")},
        {QStringLiteral("due"), QStringLiteral("有效期至")},
        {QStringLiteral("traceability"), QStringLiteral("溯源")},
        {QStringLiteral("accuracy"), QStringLiteral("准确度")},
        {QStringLiteral("retired"), QStringLiteral("停用")},
    };
    return labels;
}

const std::map<QString, QString>& moduleLabels()
{
    static const std::map<QString, QString> labels{
        {QStringLiteral("model"), QStringLiteral("型号")},
        {QStringLiteral("asset"), QStringLiteral("资产编号")},
        {QStringLiteral("interval_days"), QStringLiteral("校准间隔（天）")},
    };
    return labels;
}

QString labelIn(const std::map<QString, QString>& labels, const QString& field)
{
    const auto it = labels.find(field);
    // An unknown field is returned as it is, so a row is still readable when its label is missing.
    return it == labels.end() ? field : it->second;
}

QString readingAttributeText(const QString& attribute)
{
    if (attribute == QLatin1String("value"))
        return QStringLiteral("示值");
    if (attribute == QLatin1String("shown"))
        return QStringLiteral("显示");
    if (attribute == QLatin1String("verdict"))
        return QStringLiteral("结论");
    if (attribute == QLatin1String("note"))
        return QStringLiteral("说明");
    return attribute;
}

} // namespace

// Adds one row at the end of the trail of its entity and key. Takes the entry by value because it
// fills in the id and, if need be, the time.
bool appendAudit(QSqlDatabase& db, AuditEntry e, QString* why)
{
    QSqlQuery q(db);
    if (!prepared(q, QStringLiteral("SELECT count(*) FROM audit WHERE entity = ? AND entity_key = ?"),
                  {e.entity, e.key}, why)
        || !q.next()) {
        // The count can also fail after the query has run; 'why' is filled here unless prepared()
        // has already done so.
        if (why->isEmpty())
            *why = q.lastError().text();
        return false;
    }
    // The id is the number of rows already there, padded to eight digits, and a random UUID in
    // hex: the third row begins "00000002-". The padding makes sorting by text the same as sorting
    // by count, on which auditTrail() relies. The UUID keeps rows with the same count apart.
    e.id = QStringLiteral("%1-%2")
               .arg(q.value(0).toLongLong(), 8, 10, QLatin1Char('0'))
               .arg(QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()));
    // A valid time from the caller is kept; otherwise the row is stamped now, in UTC.
    if (!e.at.isValid())
        e.at = QDateTime::currentDateTimeUtc();
    return insert(db, e, false, why);
}

// Writes one row for each field that differs. With a=1, b=2 before and a=1, c=3 after, it writes c
// from nothing to 3, then b from 2 to nothing, and no row for a. It stops at the first row that
// fails.
bool appendChanges(QSqlDatabase& db, const AuditEntry& base, const AuditFields& before, const AuditFields& after,
                   QString* why)
{
    const auto find = [](const AuditFields& fields, const QString& name) -> const QString* {
        for (const auto& [n, v] : fields)
            if (n == name)
                return &v;
        return nullptr;
    };
    const auto change = [&](const QString& field, const QString& from, const QString& to) {
        // The base supplies what the rows share, such as who, bench, entity and key; appendAudit()
        // replaces the id, so each row gets its own.
        AuditEntry e = base;
        e.field = field;
        e.oldValue = from;
        e.newValue = to;
        return appendAudit(db, e, why);
    };
    // An empty text and none are the same: a store gives back either for the other.
    for (const auto& [name, value] : after) {
        const QString* was = find(before, name);
        // A field that was not there before counts as empty, so a new field with an empty value
        // writes nothing.
        const QString old = was ? *was : QString();
        if (old != value && !change(name, old, value))
            return false;
    }
    // The second pass finds fields that are gone from 'after', which the loop above cannot see.
    // One that was empty already is no change.
    for (const auto& [name, value] : before)
        if (!find(after, name) && !value.isEmpty() && !change(name, value, {}))
            return false;
    return true;
}

// Takes rows over with their own ids and times, and leaves rows already present as they are.
bool copyAudit(QSqlDatabase& db, const std::vector<AuditEntry>& rows, QString* why)
{
    for (const AuditEntry& e : rows)
        if (!insert(db, e, true, why))
            return false;
    return true;
}

// Gives the trail of one entity and key in the order its rows were counted. An empty result may
// also mean a failed query, in which case 'why' says so.
std::vector<AuditEntry> auditTrail(QSqlDatabase& db, const QString& entity, const QString& key, QString* why)
{
    std::vector<AuditEntry> rows;
    QSqlQuery q(db);
    if (!prepared(
            q,
            QStringLiteral("SELECT id, at, bench, who, entity, entity_key, field, old_value, new_value FROM audit "
                           "WHERE entity = ? AND entity_key = ? ORDER BY id"),
            {entity, key}, why))
        return rows;
    // NULL comes back as a null text, the reverse of orNull().
    const auto textAt = [&q](int c) { return q.value(c).isNull() ? QString() : q.value(c).toString(); };
    // The columns are read by position, so the SELECT list, these indexes and the members of
    // AuditEntry must keep the same order.
    while (q.next())
        rows.push_back({textAt(0), QDateTime::fromString(textAt(1), Qt::ISODateWithMs).toUTC(), textAt(2), textAt(3),
                        textAt(4), textAt(5), textAt(6), textAt(7), textAt(8)});
    return rows;
}

// The run's columns by name, with their values as text, in the order of runColumns().
AuditFields runFields(const Run& run)
{
    AuditFields fields;
    for (const Column<Run>& c : runColumns()) {
        // Other empty columns stay in the list with no text, and so does a source_accuracy column
        // that does hold a value, as in an old record.
        const QVariant v = c.get(run);
        // The columns kept for the records of before the standards register hold nothing now.
        if (!v.isNull() || !QLatin1String(c.name).startsWith(QLatin1String("source_accuracy")))
            fields.emplace_back(QLatin1String(c.name), text(v));
    }
    return fields;
}

// The text for the beginning of a run: kind and model, address and plan always, the serial number,
// the standard and the amended certificate only where there is one.
QString runBegunText(const Run& run)
{
    QStringList parts{run.kind + QLatin1Char(' ') + run.model};
    if (!run.serial.isEmpty())
        parts << QStringLiteral("出厂编号 %1").arg(run.serial);
    parts << QStringLiteral("地址 %1").arg(run.address);
    if (!run.standard.standard.id.isEmpty())
        parts << QStringLiteral("标准器 %1").arg(run.standard.standard.id);
    // Trimmed because a plan without a version would leave a space at the end.
    parts << QStringLiteral("方案 %1 %2").arg(run.planName, run.planVersion).trimmed();
    if (!run.amends.isEmpty())
        parts << QStringLiteral("修订 %1").arg(run.amends);
    return parts.join(QStringLiteral("，"));
}

// One point as a line of text: its id and verdict, the readings as found and, if it was measured
// again, those as left.
QString pointText(const PointResult& p)
{
    QString t = QStringLiteral("%1 %2：校准前 %3").arg(p.id, verdictText(p.verdict), measurementText(p.asFound));
    if (p.asLeft)
        t += QStringLiteral("；校准后 ") + measurementText(*p.asLeft);
    return t;
}

// The frames are written out as spaced hex, so the trail shows the bytes sent and received; an
// empty reply reads 无.
QString calibrationText(const CalibrationSent& c)
{
    return QStringLiteral("%1 %2：发送 %3，回复 %4")
        .arg(c.point, c.command, hexSpaced(c.frame), c.reply.isEmpty() ? QStringLiteral("无") : hexSpaced(c.reply));
}

// Flattens the standard's JSON object into names and texts that appendChanges() can compare.
AuditFields standardFields(const Standard& s)
{
    AuditFields fields;
    const QJsonObject o = standardJson(s);
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        QString t;
        // An array is kept as compact JSON, so a change anywhere inside it shows as a different
        // text. Booleans become 1 or 0, and null becomes no text.
        if (v.isArray())
            t = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        else if (v.isBool())
            t = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        else if (!v.isNull())
            t = v.toVariant().toString();
        fields.emplace_back(it.key(), t);
    }
    return fields;
}

// The label of a field for display. The run is optional: with it points and readings are called by
// their own names, without it by number.
QString auditFieldText(const QString& entity, const QString& field, const Run* run)
{
    // The entity is looked at first because the same name can mean different things: "certificate"
    // is 校准证书 for a standard and 证书编号 for a run.
    if (entity == kAuditStandard)
        return labelIn(standardLabels(), field);
    if (entity == kAuditModule)
        return labelIn(moduleLabels(), field);
    // "points[2]", "calibrations[0]", "points[2].left[1].value"
    static const QRegularExpression part(
        QStringLiteral(R"(^(points|calibrations)\[(\d+)\](?:\.(found|left)\[(\d+)\]\.(\w+))?$)"));
    const QRegularExpressionMatch m = part.match(field);
    // Whatever is not a path into the points or calibrations is a plain column or event name.
    if (!m.hasMatch())
        return labelIn(runLabels(), field);
    const int index = m.captured(2).toInt();
    // Paths count from zero and labels from one, so "calibrations[0]" reads 校准命令 1.
    if (m.captured(1) == QLatin1String("calibrations"))
        return QStringLiteral("校准命令 %1").arg(index + 1);
    // An index beyond the run's points is treated like a missing run: "points[2]" then reads 测试点 3
    // instead of giving the point's id.
    const PointResult* point = run && index < int(run->points.size()) ? &run->points[std::size_t(index)] : nullptr;
    QString label = point ? QStringLiteral("测试点 %1").arg(point->id) : QStringLiteral("测试点 %1").arg(index + 1);
    // A path that ends at the point, such as "points[2]", is done here; the rest applies to paths
    // of a single reading.
    if (m.captured(3).isEmpty())
        return label;
    const bool left = m.captured(3) == QLatin1String("left");
    const int r = m.captured(4).toInt();
    // Null when the point is unknown or has no as-left measurement; the reading is then called by
    // its number.
    const Measurement* measurement = !point ? nullptr
                                     : left ? (point->asLeft ? &*point->asLeft : nullptr)
                                            : &point->asFound;
    const QString reading = measurement && r < int(measurement->readings.size())
                                ? measurement->readings[std::size_t(r)].name
                                : QStringLiteral("读数 %1").arg(r + 1);
    // Without a run, "points[2].left[1].value" becomes "测试点 3 校准后 读数 2 示值".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(label, left ? QStringLiteral("校准后") : QStringLiteral("校准前"), reading,
             readingAttributeText(m.captured(5)));
}

} // namespace rx::results
