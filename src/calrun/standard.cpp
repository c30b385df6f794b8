/*
 * Describes reference standards and answers what accuracy one has for a function on a range.
 * standardFromJson and standardJson move a Standard between JSON and memory, with loadStandardFile
 * supplying the JSON from disk and functionKey and functionFromKey translating the functions. At a
 * measuring point, accuracyFor picks the row and Accuracy::limit turns it into an error
 * half-width. identityMatches and identityNames compare an answer to *IDN? after the same clean-up
 * of its comma-separated fields.
 */
#include "calrun/standard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace rx::calrun {
namespace {

QString figure(double v) { return QString::number(v, 'g', 6); }

bool finiteNonNegative(const QJsonValue& v) { return v.isDouble() && std::isfinite(v.toDouble()) && v.toDouble() >= 0; }

QString normalisedIdentity(const QString& s)
{
    // Empty fields are kept so that positions still count, and simplified also folds inner runs of
    // spaces: "AB , X  1" becomes "AB,X 1".
    QStringList fields = s.split(QLatin1Char(','));
    for (QString& f : fields)
        f = f.simplified();
    return fields.join(QLatin1Char(','));
}

} // namespace

QString functionKey(Function f)
{
    // These keys are both stored in JSON and hashed into run seals, so a changed key would make
    // old entries unreadable and alter old seals.
    switch (f) {
    case Function::Voltage: return QStringLiteral("U");
    case Function::Current: return QStringLiteral("I");
    case Function::ActivePower: return QStringLiteral("P");
    case Function::ReactivePower: return QStringLiteral("Q");
    case Function::PowerFactor: return QStringLiteral("PF");
    case Function::Frequency: return QStringLiteral("f");
    case Function::PhaseAngle: return QStringLiteral("phase");
    }
    return {};
}

std::optional<Function> functionFromKey(const QString& key)
{
    // Searching through functionKey keeps the two directions in step, but only functions listed in
    // kFunctions can be found.
    for (Function f : kFunctions)
        if (key == functionKey(f))
            return f;
    if (key == QLatin1String("phi"))
        return Function::PhaseAngle;
    return std::nullopt;
}

QString functionName(Function f)
{
    switch (f) {
    case Function::Voltage: return QStringLiteral("电压");
    case Function::Current: return QStringLiteral("电流");
    case Function::ActivePower: return QStringLiteral("有功功率");
    case Function::ReactivePower: return QStringLiteral("无功功率");
    case Function::PowerFactor: return QStringLiteral("功率因数");
    case Function::Frequency: return QStringLiteral("频率");
    case Function::PhaseAngle: return QStringLiteral("相位角");
    }
    return {};
}

QString functionUnit(Function f)
{
    switch (f) {
    case Function::Voltage: return QStringLiteral("V");
    case Function::Current: return QStringLiteral("A");
    case Function::ActivePower: return QStringLiteral("W");
    case Function::ReactivePower: return QStringLiteral("var");
    case Function::PowerFactor: return {};
    case Function::Frequency: return QStringLiteral("Hz");
    case Function::PhaseAngle: return QStringLiteral("°");
    }
    return {};
}

double Accuracy::limit(double value, double rangeInUse) const
{
    // Magnitudes are used, so a negative value gets the same limit as a positive one. With 0.05%
    // of reading, 0.01% of range and a row range of 300, a value of 200 gives 0.1 + 0.03 = 0.13.
    const double r = range > 0 ? range : rangeInUse;
    return ofReading / 100 * std::abs(value) + ofRange / 100 * std::abs(r) + absolute;
}

std::optional<Accuracy> accuracyFor(const std::vector<Accuracy>& table, Function f, double rangeInUse)
{
    // Both candidates are gathered in one pass, so ranged rows may come in any order. For 220 in
    // use with rows at 100, 300 and 600, the 100 is too small and 300 wins over 600.
    std::optional<Accuracy> ranged;
    std::optional<Accuracy> any;
    for (const Accuracy& a : table) {
        if (a.function != f)
            continue;
        // Of several rows without a range the first counts. The 1e-9 margin lets a row whose range
        // equals the one in use qualify despite rounding, such as when a product of two ranges
        // lands just above it.
        if (a.range <= 0) {
            if (!any)
                any = a;
        } else if (a.range >= std::abs(rangeInUse) * (1 - 1e-9) && (!ranged || a.range < ranged->range)) {
            ranged = a;
        }
    }
    return ranged ? ranged : any;
}

QString accuracyText(const Accuracy& a)
{
    QStringList parts;
    const QString unit = functionUnit(a.function);
    if (a.ofReading > 0)
        parts << QStringLiteral("读数的 %1%").arg(figure(a.ofReading));
    if (a.ofRange > 0)
        parts << QStringLiteral("量程的 %1%").arg(figure(a.ofRange));
    if (a.absolute > 0)
        parts << (unit == QStringLiteral("°") ? figure(a.absolute) + unit
                  : unit.isEmpty()            ? figure(a.absolute)
                                              : figure(a.absolute) + QLatin1Char(' ') + unit);
    QString text = parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(" + "));
    if (a.range > 0)
        text += QStringLiteral("（%1 %2 量程）").arg(figure(a.range), unit);
    return text;
}

QString Standard::description() const
{
    QString s = QStringList{maker, model}.join(QLatin1Char(' ')).trimmed();
    if (!serial.isEmpty())
        s += (s.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("编号 ") + serial;
    return s;
}

QJsonObject standardJson(const Standard& s)
{
    QJsonArray rows;
    // Zero terms are left out, and standardFromJson reads a missing term as 0, so the row comes
    // back equal.
    for (const Accuracy& a : s.accuracy) {
        QJsonObject row{{QStringLiteral("function"), functionKey(a.function)}};
        if (a.range > 0)
            row.insert(QStringLiteral("range"), a.range);
        if (a.ofReading > 0)
            row.insert(QStringLiteral("ofReading"), a.ofReading);
        if (a.ofRange > 0)
            row.insert(QStringLiteral("ofRange"), a.ofRange);
        if (a.absolute > 0)
            row.insert(QStringLiteral("absolute"), a.absolute);
        rows.append(row);
    }
    QJsonObject o{
        {QStringLiteral("id"), s.id},
        {QStringLiteral("maker"), s.maker},
        {QStringLiteral("model"), s.model},
        {QStringLiteral("serial"), s.serial},
        {QStringLiteral("identity"), s.identityPattern},
        {QStringLiteral("certificate"), s.certificate},
        {QStringLiteral("calibratedBy"), s.calibratedBy},
        {QStringLiteral("due"), s.due.isValid() ? QJsonValue(s.due.toString(Qt::ISODate)) : QJsonValue()},
        {QStringLiteral("traceability"), s.traceability},
        {QStringLiteral("accuracy"), rows},
    };
    if (s.retired)
        o.insert(QStringLiteral("retired"), true);
    return o;
}

std::optional<Standard> standardFromJson(const QJsonObject& o, QString* why)
{
    // The reason is written through why without a null check, so callers must pass a valid
    // pointer; it is left untouched on success.
    const auto refuse = [why](const QString& reason) {
        *why = reason;
        return std::nullopt;
    };
    // An unknown key is refused rather than ignored, so a misspelt one cannot quietly drop a
    // value. A field added to standardJson must be added here too, or its own output is refused.
    static const QStringList known{
        QStringLiteral("id"),           QStringLiteral("maker"),    QStringLiteral("model"),
        QStringLiteral("serial"),       QStringLiteral("identity"), QStringLiteral("certificate"),
        QStringLiteral("calibratedBy"), QStringLiteral("due"),      QStringLiteral("traceability"),
        QStringLiteral("accuracy"),     QStringLiteral("retired")};
    for (const QString& k : o.keys())
        if (!known.contains(k))
            return refuse(QStringLiteral("未知字段“%1”").arg(k));
    Standard s;
    // A missing key or a value that is not a string gives empty text and is not refused.
    const auto text = [&](const char* key) { return o.value(QLatin1String(key)).toString().trimmed(); };
    s.id = text("id");
    s.maker = text("maker");
    s.model = text("model");
    s.serial = text("serial");
    s.identityPattern = text("identity");
    s.certificate = text("certificate");
    s.calibratedBy = text("calibratedBy");
    s.traceability = text("traceability");
    s.retired = o.value(QLatin1String("retired")).toBool();
    const QJsonValue due = o.value(QLatin1String("due"));
    // Absent and null both mean no due date. Anything else must parse, so a number is refused: its
    // toString is empty.
    if (!due.isNull() && !due.isUndefined()) {
        s.due = QDate::fromString(due.toString(), Qt::ISODate);
        if (!s.due.isValid())
            return refuse(QStringLiteral("有效期（due）“%1”不是 2025-12-31 形式的日期").arg(due.toString()));
    }
    const QJsonValue rows = o.value(QLatin1String("accuracy"));
    if (!rows.isUndefined() && !rows.isArray())
        return refuse(QStringLiteral("准确度（accuracy）应为数组"));
    for (qsizetype k = 0; k < rows.toArray().size(); ++k) {
        // An entry that is not an object turns into an empty one and is refused below for lacking
        // a function.
        const QJsonObject row = rows.toArray()[k].toObject();
        const QString where = QStringLiteral("准确度第 %1 行：").arg(k + 1);
        for (const QString& key : row.keys())
            if (!QStringList{"function", "range", "ofReading", "ofRange", "absolute"}.contains(key))
                return refuse(where + QStringLiteral("未知字段“%1”").arg(key));
        Accuracy a;
        const std::optional<Function> f = functionFromKey(row.value(QLatin1String("function")).toString());
        if (!f)
            return refuse(where + QStringLiteral("功能（function）应为 U、I、P、Q、PF、f 或 phase"));
        a.function = *f;
        // Pairs each key with the member it fills, so the four share one check; a key left out
        // keeps the default 0.
        for (const auto& [key, field] :
             {std::pair{"range", &Accuracy::range}, std::pair{"ofReading", &Accuracy::ofReading},
              std::pair{"ofRange", &Accuracy::ofRange}, std::pair{"absolute", &Accuracy::absolute}}) {
            const QJsonValue v = row.value(QLatin1String(key));
            if (v.isUndefined())
                continue;
            if (!finiteNonNegative(v))
                return refuse(where + QStringLiteral("%1 应为不小于 0 的数").arg(QLatin1String(key)));
            a.*field = v.toDouble();
        }
        if (a.function == Function::PhaseAngle && (a.ofReading > 0 || a.ofRange > 0))
            return refuse(where + QStringLiteral("相位角的准确度以度给出（absolute）"));
        s.accuracy.push_back(a);
    }
    return s;
}

std::optional<Standard> loadStandardFile(const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取标准器文件 %1：%2").arg(path, f.errorString());
        return std::nullopt;
    }
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = QStringLiteral("标准器文件 %1 不是有效的 JSON 对象").arg(path);
        return std::nullopt;
    }
    // Kept apart from why so that the file's path can be put in front of it.
    QString reason;
    std::optional<Standard> s = standardFromJson(doc.object(), &reason);
    if (!s)
        *why = QStringLiteral("标准器文件 %1：%2").arg(path, reason);
    return s;
}

bool identityMatches(const QString& pattern, const QString& answer)
{
    // '*' and '?' are the only wildcards; everything else stands for itself ('/' too, which a
    // firmware version may hold).
    QString re;
    // A star crosses commas, so AB,* accepts whatever fields follow the first. The clean-up has
    // already turned line breaks into spaces, which matters because the dot does not match a line
    // break.
    for (const QChar c : normalisedIdentity(pattern))
        re += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(c);
    // Anchoring makes the whole answer count: X1 does not fit X10. An empty pattern fits only an
    // empty answer, so a caller that wants no check must skip the call.
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::CaseInsensitiveOption)
        .match(normalisedIdentity(answer))
        .hasMatch();
}

bool identityNames(const QString& given, const QString& answer)
{
    const QStringList g = normalisedIdentity(given).split(QLatin1Char(','));
    const QStringList a = normalisedIdentity(answer).split(QLatin1Char(','));
    // Keeps a[k] within bounds below. Given "ab, x1", the answer "AB,X1,55,1.0" passes, while "AB"
    // alone has too few fields.
    if (g.size() > a.size())
        return false;
    for (qsizetype k = 0; k < g.size(); ++k)
        if (g[k].compare(a[k], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace rx::calrun
