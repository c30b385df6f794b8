/*
 * Reads a text description of a source's commands and turns a requested operating point into the
 * commands to send. loadProfile() leaves the parsing to parseProfile(), which works from the table
 * kKeys: a row ties a key to the check its value gets and, for templates and full scales, to the
 * member that receives it. pointCommands() and outputCommand() then take their commands from the
 * finished profile. These functions report failure by returning false with a message in *why, and
 * they write their result only on success.
 */
#include "source/profile.h"

#include <QFile>
#include <cmath>
#include <map>
#include <numbers>

namespace rx::source {
namespace {

constexpr auto kValue = QLatin1String("{value}");
constexpr auto kSense = QLatin1String("{sense}");

// Selects how parseProfile() checks and stores a value. The two template kinds differ only in
// whether {sense} is allowed.
enum class Kind { Name, Terminator, Timeout, Confirm, Template, PowerFactorTemplate, Full };

// parseProfile() follows text for the template kinds and full for Kind::Full without testing for
// null, so a new row must set the pointer that its kind uses.
struct Key {
    const char* name;
    Kind kind;
    QString SourceProfile::*text = nullptr;
    FullScale SourceProfile::*full = nullptr;
    bool needsValue = true; // a template that must carry {value}
};

// Names are compared whole, so "voltage" does not catch "voltage range" and the order of the rows
// does not matter to the lookup.
const Key kKeys[] = {
    {"name", Kind::Name, &SourceProfile::name},
    {"terminator", Kind::Terminator},
    {"timeout", Kind::Timeout},
    {"confirm", Kind::Confirm},
    {"voltage range", Kind::Template, &SourceProfile::voltageRange},
    {"voltage", Kind::Template, &SourceProfile::voltage},
    {"voltage full", Kind::Full, nullptr, &SourceProfile::voltageFull},
    {"current range", Kind::Template, &SourceProfile::currentRange},
    {"current", Kind::Template, &SourceProfile::current},
    {"current full", Kind::Full, nullptr, &SourceProfile::currentFull},
    {"phase", Kind::Template, &SourceProfile::phase},
    {"power factor", Kind::PowerFactorTemplate, &SourceProfile::powerFactor},
    {"frequency", Kind::Template, &SourceProfile::frequency},
    {"switch inputs", Kind::Template, &SourceProfile::switchInputs},
    {"output on", Kind::Template, &SourceProfile::outputOn, nullptr, false},
    {"output off", Kind::Template, &SourceProfile::outputOff, nullptr, false},
};

const Key* findKey(const QString& name)
{
    for (const Key& k : kKeys)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

bool positiveNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value) && *value > 0;
}

// A template's placeholders: {value} where a number goes, {sense} on the power factor's only.
QString templateFault(const Key& key, const QString& text)
{
    // With the known placeholders cut out, a brace that remains belongs to a misspelt or unknown
    // one: "VOLT {val}" still holds "{val}" and is refused.
    QString rest = text;
    rest.remove(kValue);
    if (key.kind == Kind::PowerFactorTemplate)
        rest.remove(kSense);
    else if (text.contains(kSense))
        return QStringLiteral("{sense} 只用于 power factor");
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
        return QStringLiteral("只认得 {value} 和 {sense}");
    if (key.needsValue && !text.contains(kValue))
        return QStringLiteral("命令里没有 {value}");
    if (!key.needsValue && text.contains(kValue))
        return QStringLiteral("这条命令不带 {value}");
    return QString();
}

// The command is a copy, so the template in the profile stays intact for the next point. Every
// {value} in it is replaced.
QString fill(QString command, double value) { return command.replace(kValue, scpiNumber(value)); }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

Phase Phase::powerFactor(double pf, bool lagging)
{
    // The clamp keeps a factor such as 1.0000001 inside the domain of acos(), which would
    // otherwise give NaN. A factor of 0.5 becomes 60° when lagging and -60° when leading.
    const double degrees = std::acos(std::clamp(pf, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    return {lagging ? degrees : -degrees};
}

bool parseProfile(const QString& text, SourceProfile* profile, QString* why)
{
    // Everything is collected in this local profile and copied out at the very end, so an error
    // leaves the caller's profile as it was.
    SourceProfile p;
    std::map<QString, int> seen; // key -> line number
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 1; n <= lines.size(); ++n) {
        QString line = lines[n - 1];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A # starts a comment wherever it stands, so no value can contain one.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        const QString content = (hash < 0 ? line : line.left(hash)).trimmed();
        if (content.isEmpty())
            continue;
        // Always returns false, so that an error can be reported and returned in one statement. It
        // must be defined inside the loop to quote the current line and its number.
        const auto fault = [&](const QString& reason) {
            *why = QStringLiteral("第 %1 行「%2」：%3").arg(n).arg(line.trimmed(), reason);
            return false;
        };
        // The split is at the first equals sign, so a command may contain further ones.
        const qsizetype eq = content.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fault(QStringLiteral("应为「项目 = 值」"));
        // simplified() reduces inner runs of spaces to one, which lets "voltage   range" match its
        // table row.
        const QString name = content.left(eq).simplified();
        const QString value = content.mid(eq + 1).trimmed();
        const Key* key = findKey(name);
        if (!key)
            return fault(QStringLiteral("不认识的项目「%1」").arg(name));
        if (const auto it = seen.find(name); it != seen.end())
            return fault(QStringLiteral("「%1」已在第 %2 行给出").arg(name).arg(it->second));
        if (value.isEmpty())
            return fault(QStringLiteral("「%1」没有值").arg(name));
        switch (key->kind) {
        case Kind::Name: p.name = value; break;
        case Kind::Terminator:
            if (value == QLatin1String("LF"))
                p.terminator = QStringLiteral("\n");
            else if (value == QLatin1String("CRLF"))
                p.terminator = QStringLiteral("\r\n");
            else if (value == QLatin1String("CR"))
                p.terminator = QStringLiteral("\r");
            else
                return fault(QStringLiteral("terminator 取 LF、CRLF 或 CR"));
            break;
        case Kind::Timeout: {
            bool ok = false;
            p.timeoutMs = value.toInt(&ok);
            if (!ok || p.timeoutMs < 1 || p.timeoutMs > 60000)
                return fault(QStringLiteral("timeout 取 1 到 60000 的毫秒数"));
            break;
        }
        case Kind::Confirm: {
            const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            // "opc" is accepted in any case, while "settle" must be in lower case. "settle 200"
            // stores a wait of 200 ms, and 0 is allowed.
            if (words.size() == 1 && words[0].compare(QLatin1String("opc"), Qt::CaseInsensitive) == 0) {
                p.confirm = {true, 0};
                ok = true;
            } else if (words.size() == 2 && words[0] == QLatin1String("settle")) {
                p.confirm.opc = false;
                p.confirm.settleMs = words[1].toInt(&ok);
                ok = ok && p.confirm.settleMs >= 0 && p.confirm.settleMs <= 60000;
            }
            if (!ok)
                return fault(QStringLiteral("confirm 取 opc 或「settle 毫秒数」"));
            break;
        }
        case Kind::Template:
        case Kind::PowerFactorTemplate:
            if (const QString reason = templateFault(*key, value); !reason.isEmpty())
                return fault(reason);
            p.*(key->text) = value;
            break;
        case Kind::Full: {
            FullScale full;
            // Without spaces, "range * 1.2" and "range*1.2" read alike, and mid(6) leaves "1.2" as
            // the factor. A plain "57.7" clears ofRange and is stored as the factor itself; the
            // bare word "range" keeps the defaults of FullScale.
            const QString v = QString(value).remove(QLatin1Char(' '));
            bool ok = false;
            if (v == QLatin1String("range")) {
                ok = true;
            } else if (v.startsWith(QLatin1String("range*"))) {
                ok = positiveNumber(v.mid(6), &full.factor);
            } else {
                full.ofRange = false;
                ok = positiveNumber(v, &full.factor);
            }
            if (!ok)
                return fault(QStringLiteral("满量程取 range、range * 系数或一个正数"));
            p.*(key->full) = full;
            break;
        }
        }
        seen[name] = n;
    }
    // Both keys set the same angle, and pointCommands() would use phase and silently ignore the
    // other.
    if (seen.count(QStringLiteral("phase")) && seen.count(QStringLiteral("power factor"))) {
        *why = QStringLiteral("第 %1 行与第 %2 行：phase 与 power factor 只能给一个")
                   .arg(seen[QStringLiteral("phase")])
                   .arg(seen[QStringLiteral("power factor")]);
        return false;
    }
    if (!seen.count(QStringLiteral("confirm"))) {
        *why = QStringLiteral("没有 confirm 项（opc 或「settle 毫秒数」）");
        return false;
    }
    bool anyCommand = false;
    // Names, timeouts and full scales do not count as commands, but a file that gives only "output
    // on" is enough.
    for (const Key& k : kKeys)
        anyCommand =
            anyCommand
            || ((k.kind == Kind::Template || k.kind == Kind::PowerFactorTemplate) && seen.count(QLatin1String(k.name)));
    if (!anyCommand) {
        *why = QStringLiteral("没有任何命令");
        return false;
    }
    *profile = p;
    return true;
}

bool loadProfile(const QString& path, SourceProfile* profile, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取标准源配置文件 %1：%2").arg(path, f.errorString());
        return false;
    }
    QString reason;
    if (!parseProfile(QString::fromUtf8(f.readAll()), profile, &reason)) {
        *why = QStringLiteral("标准源配置文件 %1 %2").arg(path, reason);
        return false;
    }
    return true;
}

// Builds the commands in a fixed order: voltage, current, angle, frequency, switch inputs. A
// quantity the point leaves unset is skipped; one that is set but has no command in the profile
// fails the whole call, and *commands stays untouched.
bool pointCommands(const SourceProfile& p, const SourcePoint& point, const Ranges& ranges, QStringList* commands,
                   QString* why)
{
    QStringList out;
    const auto missing = [why](const char* what) {
        *why = QStringLiteral("标准源配置文件没有%1命令").arg(QString::fromUtf8(what));
        return false;
    };
    const auto level = [&](const std::optional<double>& percent, const QString& rangeCommand, const QString& command,
                           const FullScale& full, double range, const char* what) {
        if (!percent)
            return true;
        if (command.isEmpty())
            return missing(what);
        // The range command gets the full scale and goes out before the level, which is a
        // percentage of it: with a full scale of 100, a point of 120 % sends 100 and then 120. A
        // profile without a range command sends the level alone.
        const double hundred = full.of(range);
        if (!rangeCommand.isEmpty())
            out << fill(rangeCommand, hundred);
        out << fill(command, hundred * *percent / 100.0);
        return true;
    };
    if (!level(point.voltagePercent, p.voltageRange, p.voltage, p.voltageFull, ranges.volts, "电压")
        || !level(point.currentPercent, p.currentRange, p.current, p.currentFull, ranges.amps, "电流"))
        return false;
    if (point.phase) {
        const double degrees = point.phase->degrees;
        if (!p.phase.isEmpty()) {
            out << fill(p.phase, degrees);
        } else if (!p.powerFactor.isEmpty()) {
            // A power factor with a sense covers only angles whose cosine is not negative, so 120°
            // with its -0.5 is refused. The tolerance admits 270°, whose computed cosine is about
            // -1.8e-16; the max() below turns that into 0.
            const double c = std::cos(radians(degrees));
            if (c < -1e-9) {
                *why = QStringLiteral("功率因数命令给不出 %1° 的相角").arg(scpiNumber(degrees));
                return false;
            }
            // 60° gives L with 0.5 and -60° gives C with 0.5. An angle of 0 has no sense of its
            // own and takes L.
            const QString sense = std::sin(radians(degrees)) < -1e-9 ? QStringLiteral("C") : QStringLiteral("L");
            out << fill(QString(p.powerFactor).replace(kSense, sense), std::max(0.0, c));
        } else {
            return missing("相角或功率因数");
        }
    }
    if (point.frequencyHz) {
        if (p.frequency.isEmpty())
            return missing("频率");
        out << fill(p.frequency, *point.frequencyHz);
    }
    if (point.switchInputs) {
        if (p.switchInputs.isEmpty())
            return missing("开关量");
        // The inputs are written as at least two upper-case hexadecimal digits: 5 becomes "05" and
        // 10 becomes "0A".
        out << QString(p.switchInputs)
                   .replace(kValue, QStringLiteral("%1").arg(*point.switchInputs, 2, 16, QLatin1Char('0')).toUpper());
    }
    *commands = out;
    return true;
}

bool outputCommand(const SourceProfile& p, bool on, QString* command, QString* why)
{
    // The text goes out exactly as configured; parseProfile() has already refused placeholders in
    // these two commands.
    const QString& c = on ? p.outputOn : p.outputOff;
    if (c.isEmpty()) {
        *why = QStringLiteral("标准源配置文件没有%1命令").arg(on ? QStringLiteral("开输出") : QStringLiteral("关输出"));
        return false;
    }
    *command = c;
    return true;
}

QString scpiNumber(double value)
{
    if (std::abs(value) < 5e-8)
        value = 0; // no "-0", no 1e-17 left over from a cosine
    // Seven significant digits turn 57.735026918 into 57.73503. From 1e7 upwards the 'g' format
    // changes to an exponent, so 12345678 is written 1.234568e+07.
    return QString::number(value, 'g', 7);
}

} // namespace rx::source
