/*
 * Turns a calibration plan's JSON into a Plan, or into a refusal that names the file and the first
 * problem found, and writes a Plan back to JSON for a run to keep. Plans from a path, from the
 * built-in resources or from bytes in memory go through the same Reader, which settles the window
 * kind first because that decides which fields a point may have. Percentages and phase angles are
 * held to the test windows' own combo entries, so that plannedPoints() can later find their
 * indices by exact comparison. The remaining functions say which ranges a window kind needs and
 * word the source setting for the technician.
 */
#include "calrun/plan.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <cmath>

#include "testwin/checks.h"
#include "testwin/windows.h"

namespace rx::calrun {
namespace {

// Both the test in hasGuidedRun() and the list of usable windows in a refusal come from this
// array, so a kind added here also needs its fields in readPoint(), its keys in planJson() and its
// wording in instruction().
constexpr WindowId kGuided[] = {WindowId::Diagnost24, WindowId::Diagnost64, WindowId::Diagnost84,
                                WindowId::DiagnostML24, WindowId::DiagnostMD};

// Radians in one degree, for std::cos and std::sin.
constexpr double kDegree = 3.14159265358979323846 / 180;

// Six significant digits without trailing zeros: 110.0 gives "110". For text people read only;
// planJson() stores the numbers themselves, since rounded ones might not read back to the same
// plan.
QString figure(double v) { return QString::number(v, 'g', 6); }

// The numeric values of a combo's entries ("5   " is 5).
QList<double> entryValues(const QStringList& entries)
{
    // One value per entry, in the entries' order, so a position in this list is also the combo
    // index; indexOfValue() relies on that.
    QList<double> values;
    for (int k = 0; k < entries.size(); ++k)
        values << entryValue(entries, k);
    return values;
}

QString listed(const QList<double>& values)
{
    QStringList l;
    for (double v : values)
        l << figure(v);
    return l.join(QStringLiteral("、"));
}

// The first entry equal to v, or -1. Exact comparison is enough for a value readPercent()
// accepted, because it was matched against the same parsed entries.
int indexOfValue(const QStringList& entries, double v)
{
    const QList<double> values = entryValues(entries);
    for (int k = 0; k < values.size(); ++k)
        if (values[k] == v)
            return k;
    return -1;
}

QString guidedNames()
{
    QStringList l;
    for (WindowId w : kGuided)
        l << QString::fromLatin1(formName(w));
    return l.join(QStringLiteral("、"));
}

// The eight inputs as a string of binary digits (input 8 first, as the window shows them),
// "0x55", or a number from 0 to 255.
std::optional<std::uint8_t> inputsValue(const QJsonValue& v)
{
    // A JSON number is taken as decimal whatever its digits: 101 without quotes is one hundred and
    // one, not a bit pattern. Fractions and numbers outside 0 to 255 are refused.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d >= 0 && d <= 255 && d == std::floor(d))
            return std::uint8_t(d);
        return std::nullopt;
    }
    // A missing field or another JSON type gives an empty string here, which matches neither form
    // below and leaves ok false.
    const QString s = v.toString();
    bool ok = false;
    int n = -1;
    // Exactly eight characters, all 0 or 1. The leftmost becomes bit 7, which is input 8:
    // "01010101" gives 0x55, or 85. A decimal number in quotes, such as "85", is not accepted.
    if (s.size() == 8 && QStringView(s).count(QLatin1Char('0')) + QStringView(s).count(QLatin1Char('1')) == 8)
        n = s.toInt(&ok, 2);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && s.size() <= 4 && s.size() > 2)
        n = s.mid(2).toInt(&ok, 16);
    if (!ok || n < 0 || n > 255)
        return std::nullopt;
    return std::uint8_t(n);
}

// Checks and converts one plan. The helpers that read a part return an empty string on success or
// the reason for refusal; read() passes that reason to refuse(), which adds the file name.
class Reader {
public:
    explicit Reader(QString fileName) : m_file(std::move(fileName)) {}

    PlanLoad refuse(const QString& why) const
    {
        return {std::nullopt, QStringLiteral("计划文件 %1：%2").arg(m_file, why)};
    }

    // Stops at the first problem, so the technician sees one reason at a time, and a Plan is
    // returned only when all of it has been accepted.
    PlanLoad read(const QByteArray& json) const
    {
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
        if (e.error != QJsonParseError::NoError)
            return refuse(QStringLiteral("不是有效的 JSON（第 %1 个字符：%2）").arg(e.offset).arg(e.errorString()));
        if (!doc.isObject())
            return refuse(QStringLiteral("内容应为一个 JSON 对象"));
        const QJsonObject o = doc.object();
        // Unknown fields are refused because ignoring them would hide a misspelling: a mistyped
        // "rule" would silently leave the plan judged by ratio.
        if (const QString k = unknownKey(o, {"name", "version", "window", "rule", "settling", "frequencyAccuracy",
                                             "calibrationIntervalDays", "points"});
            !k.isEmpty())
            return refuse(QStringLiteral("未知字段“%1”").arg(k));

        Plan plan;
        // toString() gives an empty string for a value that is not text, so a version written as
        // the number 2 is refused as missing, like a blank one.
        plan.name = o.value(QLatin1String("name")).toString().trimmed();
        plan.version = o.value(QLatin1String("version")).toString().trimmed();
        if (plan.name.isEmpty())
            return refuse(QStringLiteral("缺少计划名称（name）"));
        if (plan.version.isEmpty())
            return refuse(QStringLiteral("缺少计划版本（version，文本）"));

        const QString window = o.value(QLatin1String("window")).toString();
        // Being a known form name is not enough; the kind must have a guided run too. This has to
        // come before the points, which are read by plan.window.
        const std::optional<WindowId> id = windowNamed(window);
        if (!id || !hasGuidedRun(*id))
            return refuse(QStringLiteral("测试窗口“%1”没有校准计划（可用：%2）").arg(window, guidedNames()));
        plan.window = *id;

        // A plan without a rule and one that says "ratio" mean the same. A value that is not text
        // matches none of the names; toVariant() is used so that the refusal can still quote it.
        const QJsonValue rule = o.value(QLatin1String("rule"));
        if (rule.isUndefined() || rule.toString() == QLatin1String("ratio"))
            plan.rule = DecisionRule::ByRatio;
        else if (rule.toString() == QLatin1String("simple"))
            plan.rule = DecisionRule::Simple;
        else if (rule.toString() == QLatin1String("guarded"))
            plan.rule = DecisionRule::Guarded;
        else
            return refuse(
                QStringLiteral("判定规则“%1”无效（simple、guarded 或 ratio）").arg(rule.toVariant().toString()));

        // isUndefined() separates an absent field, which leaves the optional empty, from a present
        // one of the wrong type, which is refused.
        const QJsonValue hz = o.value(QLatin1String("frequencyAccuracy"));
        if (!hz.isUndefined()) {
            if (!hz.isDouble() || !(hz.toDouble() > 0) || hz.toDouble() > 100)
                return refuse(QStringLiteral("频率准确度（frequencyAccuracy）应为大于 0、不超过 100 的赫兹数"));
            plan.frequencyAccuracyHz = hz.toDouble();
        }
        const QJsonValue interval = o.value(QLatin1String("calibrationIntervalDays"));
        if (!interval.isUndefined()) {
            const double days = interval.toDouble(-1);
            if (!interval.isDouble() || days < 1 || days > kLongestIntervalDays || days != std::floor(days))
                return refuse(
                    QStringLiteral("校准间隔（calibrationIntervalDays）应为 1 到 %1 的天数").arg(kLongestIntervalDays));
            plan.calibrationIntervalDays = int(days);
        }

        if (const QString why = readSettling(o.value(QLatin1String("settling")), plan.settling); !why.isEmpty())
            return refuse(why);

        // A missing field or one that is not an array also turns into an empty array, so the one
        // check below covers those cases.
        const QJsonArray points = o.value(QLatin1String("points")).toArray();
        if (points.isEmpty())
            return refuse(QStringLiteral("计划没有测试点（points）"));
        // Ids must be unique within the plan because a run's records refer to a point by its id,
        // as CalibrationSent does. They are compared after trimming, so "P1" and " P1 " clash.
        QSet<QString> ids;
        for (qsizetype k = 0; k < points.size(); ++k) {
            // A new point each time round, so fields its window does not use, or that the plan
            // leaves out, keep SourcePoint's defaults and nothing carries over from the point
            // before.
            PlanPoint p;
            const QString why = readPoint(plan.window, points[k], p);
            const QString where = QStringLiteral("第 %1 个测试点").arg(k + 1);
            if (!why.isEmpty())
                return refuse(where + QStringLiteral("：") + why);
            if (ids.contains(p.id))
                return refuse(where + QStringLiteral("：编号“%1”重复").arg(p.id));
            ids.insert(p.id);
            plan.points.push_back(p);
        }
        return {plan, {}};
    }

private:
    // Returns the first key of o that is not in the list, or an empty string when all are known.
    static QString unknownKey(const QJsonObject& o, std::initializer_list<const char*> known)
    {
        for (const QString& key : o.keys()) {
            bool found = false;
            for (const char* k : known)
                found = found || key == QLatin1String(k);
            if (!found)
                return key;
        }
        return {};
    }

    // Writes to s only after the last check, so a refusal leaves the caller's settings as they
    // were.
    static QString readSettling(const QJsonValue& v, SettlingParameters& s)
    {
        if (!v.isObject())
            return QStringLiteral("缺少稳定判据（settling：polls、spreadOfBand、timeLimitSeconds）");
        const QJsonObject o = v.toObject();
        if (const QString k = unknownKey(o, {"polls", "spreadOfBand", "timeLimitSeconds", "samples"}); !k.isEmpty())
            return QStringLiteral("稳定判据中的未知字段“%1”").arg(k);
        // The fallback of -1 lies outside the allowed ranges, so a missing or non-numeric field
        // fails the same checks as a bad number.
        const double polls = o.value(QLatin1String("polls")).toDouble(-1);
        const double spread = o.value(QLatin1String("spreadOfBand")).toDouble(-1);
        const double seconds = o.value(QLatin1String("timeLimitSeconds")).toDouble(-1);
        if (polls < 2 || polls > 100 || polls != std::floor(polls))
            return QStringLiteral("稳定判据：连续完整读数次数（polls）应为 2 到 100 的整数");
        if (!(spread > 0 && spread <= 1))
            return QStringLiteral("稳定判据：读数分散度（spreadOfBand）应大于 0、不大于 1（允差带的分数）");
        if (!(seconds > 0 && seconds <= 3600))
            return QStringLiteral("稳定判据：时限（timeLimitSeconds）应大于 0 秒、不超过 3600 秒");
        // Where the plan gives no "samples", the number of settling polls is used, not the default
        // in SettlingParameters: polls of 8 alone means 8 samples.
        const double samples = o.value(QLatin1String("samples")).toDouble(polls);
        if (samples < 2 || samples > 100 || samples != std::floor(samples))
            return QStringLiteral("稳定判据：测量读数次数（samples）应为 2 到 100 的整数");
        s.polls = int(polls);
        s.spreadOfBand = spread;
        // Rounded, not cut off, because a decimal fraction may fall just short in binary: 1.005 x
        // 1000 comes out slightly under 1005 and would be truncated to 1004 ms.
        s.timeLimitMs = int(std::lround(seconds * 1000));
        s.samples = int(samples);
        return {};
    }

    // Accepts a number only if it equals one of the combo's entries, and lists those entries in
    // the refusal. The phase angle goes through here too, although it is in degrees. out is
    // written only on success.
    static QString readPercent(const QJsonObject& o, const char* key, const char* what, const QStringList& entries,
                               double& out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        const QList<double> allowed = entryValues(entries);
        if (!v.isDouble() || !allowed.contains(v.toDouble()))
            return QStringLiteral("%1（%2）应为测试窗口的线性点之一：%3")
                .arg(QString::fromUtf8(what), QLatin1String(key), listed(allowed));
        out = v.toDouble();
        return {};
    }

    // Each window kind has its own set of fields, and a field of another kind is refused rather
    // than ignored, so a point cannot ask for a setting the run would not use.
    static QString readPoint(WindowId window, const QJsonValue& v, PlanPoint& p)
    {
        if (!v.isObject())
            return QStringLiteral("应为一个 JSON 对象");
        const QJsonObject o = v.toObject();
        p.id = o.value(QLatin1String("id")).toString().trimmed();
        if (p.id.isEmpty())
            return QStringLiteral("缺少编号（id）");
        if (window == WindowId::DiagnostMD) {
            if (const QString k = unknownKey(o, {"id", "inputs"}); !k.isEmpty())
                return QStringLiteral("开关量检验点不用字段“%1”").arg(k);
            p.source.inputs = inputsValue(o.value(QLatin1String("inputs")));
            if (!p.source.inputs)
                return QStringLiteral(
                    "开关量输入（inputs）应为 8 位二进制（输入 8 在前，如“01010101”）、“0x55”或 0 到 255");
            return {};
        }
        if (window == WindowId::DiagnostML24) {
            if (const QString k = unknownKey(o, {"id", "voltage"}); !k.isEmpty())
                return QStringLiteral("单路变送器的测试点不用字段“%1”").arg(k);
            // The single channel's percentage is kept as voltagePercent even where its range is a
            // current's; instruction() picks the quantity from the ranges.
            return readPercent(o, "voltage", "量程百分数", comVoltEntries(), p.source.voltagePercent);
        }
        if (const QString k = unknownKey(o, {"id", "voltage", "current", "phase", "frequency"}); !k.isEmpty())
            return QStringLiteral("功率变送器的测试点不用字段“%1”").arg(k);
        if (QString why = readPercent(o, "voltage", "电压百分数", comVoltEntries(), p.source.voltagePercent);
            !why.isEmpty())
            return why;
        if (QString why = readPercent(o, "current", "电流百分数", comCurrenEntries(), p.source.currentPercent);
            !why.isEmpty())
            return why;
        if (QString why = readPercent(o, "phase", "相位角", comphaseEntries(), p.source.phaseDeg); !why.isEmpty())
            return why;
        // Optional: without it the point keeps SourcePoint's 50 Hz.
        const QJsonValue hz = o.value(QLatin1String("frequency"));
        if (!hz.isUndefined()) {
            if (!hz.isDouble() || hz.toDouble() <= 0 || hz.toDouble() > 1000)
                return QStringLiteral("频率（frequency）应为大于 0、不超过 1000 的赫兹数");
            p.source.frequencyHz = hz.toDouble();
        }
        return {};
    }

    // Used only to word refusals; the Reader opens no file.
    QString m_file;
};

} // namespace

bool hasGuidedRun(WindowId window)
{
    for (WindowId w : kGuided)
        if (w == window)
            return true;
    return false;
}

bool isFunctionalRun(WindowId window) { return window == WindowId::DiagnostMD; }

// Matches the form name exactly, including case, and does not say whether the kind has a guided
// run; read() checks that separately.
std::optional<WindowId> windowNamed(const QString& name)
{
    for (const WindowDescription* d : testWindows())
        if (name == QLatin1String(d->formName))
            return d->id;
    return std::nullopt;
}

PlanLoad parsePlan(const QByteArray& json, const QString& fileName) { return Reader(fileName).read(json); }

// Must stay in step with Reader: a key written here that it does not know would make a kept plan
// unreadable.
QByteArray planJson(const Plan& plan)
{
    // "samples" is always written, since leaving it out would read back as the number of polls.
    // Dividing by 1000.0 keeps fractions of a second: 1500 ms becomes 1.5.
    QJsonObject o{
        {QStringLiteral("name"), plan.name},
        {QStringLiteral("version"), plan.version},
        {QStringLiteral("window"), QLatin1String(formName(plan.window))},
        {QStringLiteral("settling"),
         QJsonObject{{QStringLiteral("polls"), plan.settling.polls},
                     {QStringLiteral("spreadOfBand"), plan.settling.spreadOfBand},
                     {QStringLiteral("timeLimitSeconds"), plan.settling.timeLimitMs / 1000.0},
                     {QStringLiteral("samples"), plan.settling.samples}}},
    };
    // ByRatio is left out, because an absent rule reads back as exactly that.
    if (plan.rule != DecisionRule::ByRatio)
        o.insert(QStringLiteral("rule"),
                 plan.rule == DecisionRule::Guarded ? QStringLiteral("guarded") : QStringLiteral("simple"));
    if (plan.frequencyAccuracyHz)
        o.insert(QStringLiteral("frequencyAccuracy"), *plan.frequencyAccuracyHz);
    if (plan.calibrationIntervalDays)
        o.insert(QStringLiteral("calibrationIntervalDays"), *plan.calibrationIntervalDays);
    QJsonArray points;
    for (const PlanPoint& p : plan.points) {
        QJsonObject point{{QStringLiteral("id"), p.id}};
        const SourcePoint& s = p.source;
        // Only the fields readPoint() accepts for this window are written; a current on a
        // switch-input point would be refused on reading. The inputs go out as a number, so 0x55
        // is stored as 85.
        if (plan.window == WindowId::DiagnostMD) {
            point.insert(QStringLiteral("inputs"), int(s.inputs.value_or(0)));
        } else {
            point.insert(QStringLiteral("voltage"), s.voltagePercent);
            if (plan.window != WindowId::DiagnostML24) {
                point.insert(QStringLiteral("current"), s.currentPercent);
                point.insert(QStringLiteral("phase"), s.phaseDeg);
                point.insert(QStringLiteral("frequency"), s.frequencyHz);
            }
        }
        points.append(point);
    }
    o.insert(QStringLiteral("points"), points);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

PlanLoad loadPlan(const QString& path)
{
    QFile f(path);
    // Only the file's name, without its directory, appears in refusals.
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("计划文件 %1：无法打开（%2）").arg(name, f.errorString())};
    return parsePlan(f.readAll(), name);
}

QString builtInPlanPath(WindowId window)
{
    // The ":/" prefix is Qt's resource system, so the plan is compiled into the program:
    // ":/plans/Diagnost24.json".
    return QStringLiteral(":/plans/%1.json").arg(QLatin1String(formName(window)));
}

PlanLoad builtInPlan(WindowId window)
{
    // Checked first so that a kind without a plan gets this reason, not a message about a file
    // that cannot be opened.
    if (!hasGuidedRun(window))
        return {std::nullopt, QStringLiteral("测试窗口 %1 没有校准计划").arg(QLatin1String(formName(window)))};
    return loadPlan(builtInPlanPath(window));
}

// With both ranges set, or neither, the channel counts as a voltage.
bool singleChannelIsCurrent(const Ranges& ranges) { return ranges.voltage == 0 && ranges.current != 0; }

bool rangesComplete(WindowId window, const Ranges& r)
{
    // A range of 0 counts as not set.
    if (window == WindowId::DiagnostMD)
        return true;
    if (window == WindowId::DiagnostML24)
        return r.voltage > 0 || r.current > 0;
    return r.voltage > 0 && r.current > 0;
}

QString powerFactorWithSense(double phaseDeg)
{
    // Rounding to three decimals gives the usual figures and also clears floating-point residue:
    // at 180 degrees the computed sine is a tiny number instead of 0 and would otherwise earn a
    // letter. 45 degrees gives 0.707 and 0.707, so "0.707L"; 225 gives -0.707 for both, so
    // "-0.707C".
    const double c = std::round(std::cos(phaseDeg * kDegree) * 1000) / 1000;
    const double s = std::round(std::sin(phaseDeg * kDegree) * 1000) / 1000;
    // A factor of exactly 1 or -1 is spelt out, as figure() would drop the ".0".
    const QString pf = std::abs(c) == 1 ? (c < 0 ? QStringLiteral("-1.0") : QStringLiteral("1.0")) : figure(c);
    return pf + (s > 0 ? QStringLiteral("L") : s < 0 ? QStringLiteral("C") : QString());
}

QString instruction(WindowId window, const PlanPoint& point, const Ranges& ranges)
{
    const SourcePoint& s = point.source;
    if (window == WindowId::DiagnostMD) {
        const std::uint8_t in = s.inputs.value_or(0);
        QStringList closed;
        // Bit k stands for input k + 1: 0x55 lists 1, 3, 5 and 7 as closed.
        for (int k = 0; k < 8; ++k)
            if (in >> k & 1)
                closed << QString::number(k + 1);
        const QString which = closed.isEmpty()     ? QStringLiteral("全部断开")
                              : closed.size() == 8 ? QStringLiteral("全部闭合")
                                                   : QStringLiteral("闭合：") + closed.join(QStringLiteral("、"));
        // The inner format pads to eight binary digits, so input 8 stays leftmost even when open:
        // 5 is shown as 00000101.
        return QStringLiteral("将开关量输入设为 %1（输入 8…1；%2）")
            .arg(QStringLiteral("%1").arg(in, 8, 2, QLatin1Char('0')), which);
    }
    if (window == WindowId::DiagnostML24) {
        // The percentage applies to whichever range is in use: a current range of 5 A at 50% is
        // worded as 2.5 A.
        const bool current = singleChannelIsCurrent(ranges);
        const double range = current ? ranges.current : ranges.voltage;
        return QStringLiteral("将标准源设为 %1 %2%（%3 %4）")
            .arg(current ? QStringLiteral("电流") : QStringLiteral("电压"), figure(s.voltagePercent),
                 figure(range * s.voltagePercent / 100), current ? QStringLiteral("A") : QStringLiteral("V"));
    }
    QString text = QStringLiteral("将标准源设为 电压 %1%、电流 %2%、功率因数 %3")
                       .arg(figure(s.voltagePercent), figure(s.currentPercent), powerFactorWithSense(s.phaseDeg));
    // 50 Hz is the default and goes unsaid; only another frequency is mentioned.
    if (s.frequencyHz != 50)
        text += QStringLiteral("、频率 %1 Hz").arg(figure(s.frequencyHz));
    return text
           + QStringLiteral("（%1 V、%2 A）")
                 .arg(figure(ranges.voltage * s.voltagePercent / 100), figure(ranges.current * s.currentPercent / 100));
}

// An index is -1 where no entry equals the value, which can happen for fields the window's points
// do not set, such as the current of a single-channel point.
TestPoints plannedPoints(const SourcePoint& source)
{
    return {indexOfValue(comVoltEntries(), source.voltagePercent),
            indexOfValue(comCurrenEntries(), source.currentPercent), indexOfValue(comphaseEntries(), source.phaseDeg)};
}

} // namespace rx::calrun
