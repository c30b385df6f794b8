/*
 * Reads the text profile of a standard source, turns test points into that source's commands and
 * judges its answers. parseProfile() is driven by the kKeys table, which says how a value is
 * checked and which profile member takes it. pointCommands() and outputCommands() fill the
 * templates and keep with each command what is expected back, and checkAnswer() compares a reply
 * with that. Nothing here talks to the device. These builders and the parser write their result
 * only on success; on failure they return false with a reason in why.
 */
#include "source/profile.h"

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace rx::source {
namespace {

// The plain form, replaced by a number of up to seven significant digits. The form with a count of
// decimals is matched by a pattern in fill().
constexpr auto kValue = QLatin1String("{value}");
constexpr auto kSense = QLatin1String("{sense}");
constexpr auto kPhase = QLatin1String("{phase}");

// Selects the case in parseProfile() that checks and stores a value. Text and Template store
// through Key::text, Sequence through Key::list and Full through Key::full, while the other kinds
// write a fixed member.
enum class Kind {
    Name,
    Terminator,
    Timeout,
    Confirm,
    Template,
    Full,
    Sequence,
    ErrorQuery,
    ErrorFormat,
    NoError,
    Text,
    Phases,
    PhaseSequence,
    Convention,
    Angles,
    Tolerance,
    Serial,
    Flow,
};

// Whether a template carries {value}, and {phase}.
enum class Use { No, May, Must };

// One row of the key table. The member pointer that the kind needs must be set, since
// parseProfile() uses it without a check. The value and phase fields are the rules templateFault()
// enforces.
struct Key {
    const char* name;
    Kind kind;
    QString SourceProfile::*text = nullptr;
    Use value = Use::No;
    Use phase = Use::No;
    bool setting = false; // one of the commands that set something
    FullScale SourceProfile::*full = nullptr;
    QStringList SourceProfile::*list = nullptr;
};

using P = SourceProfile;

// Names are matched whole and case-sensitively, so the order of rows does not matter. A row marked
// as a setting counts towards the at least one command a profile must have, which is why queries,
// init and select phase are not marked.
const Key kKeys[] = {
    {"name", Kind::Name, &P::name},
    {"terminator", Kind::Terminator},
    {"timeout", Kind::Timeout},
    {"confirm", Kind::Confirm},
    {"serial", Kind::Serial},
    {"flow", Kind::Flow},
    {"init", Kind::Sequence, nullptr, Use::No, Use::No, false, nullptr, &P::init},
    {"teardown", Kind::Sequence, nullptr, Use::No, Use::No, false, nullptr, &P::teardown},
    {"identity query", Kind::Template, &P::identityQuery},
    {"identity", Kind::Text, &P::identity},
    {"error query", Kind::ErrorQuery, &P::errorQuery},
    {"error format", Kind::ErrorFormat},
    {"no error", Kind::NoError},
    {"phases", Kind::Phases},
    {"phase sequence", Kind::PhaseSequence},
    {"angle convention", Kind::Convention},
    {"angle range", Kind::Angles},
    {"select phase", Kind::Template, &P::selectPhase, Use::No, Use::Must},
    {"wiring single-phase", Kind::Template, &P::wiringSinglePhase, Use::No, Use::No, true},
    {"wiring three-wire", Kind::Template, &P::wiringThreeWire, Use::No, Use::No, true},
    {"wiring four-wire", Kind::Template, &P::wiringFourWire, Use::No, Use::No, true},
    {"voltage range", Kind::Template, &P::voltageRange, Use::Must, Use::May, true},
    {"voltage", Kind::Template, &P::voltage, Use::Must, Use::May, true},
    {"voltage full", Kind::Full, nullptr, Use::No, Use::No, false, &P::voltageFull},
    {"current range", Kind::Template, &P::currentRange, Use::Must, Use::May, true},
    {"current", Kind::Template, &P::current, Use::Must, Use::May, true},
    {"current full", Kind::Full, nullptr, Use::No, Use::No, false, &P::currentFull},
    {"voltage angle", Kind::Template, &P::voltageAngle, Use::Must, Use::May, true},
    {"phase", Kind::Template, &P::phase, Use::Must, Use::May, true},
    {"power factor", Kind::Template, &P::powerFactor, Use::Must, Use::May, true},
    {"frequency", Kind::Template, &P::frequency, Use::Must, Use::No, true},
    {"switch inputs", Kind::Template, &P::switchInputs, Use::Must, Use::No, true},
    {"output on", Kind::Template, &P::outputOn, Use::No, Use::No, true},
    {"output off", Kind::Template, &P::outputOff, Use::No, Use::No, true},
    {"voltage readback", Kind::Template, &P::voltageReadback, Use::No, Use::May},
    {"current readback", Kind::Template, &P::currentReadback, Use::No, Use::May},
    {"phase readback", Kind::Template, &P::phaseReadback, Use::No, Use::May},
    {"frequency readback", Kind::Template, &P::frequencyReadback},
    {"readback tolerance", Kind::Tolerance},
    {"output state", Kind::Template, &P::outputState},
    {"output state on", Kind::Text, &P::outputStateOn},
};

// The steps as their keys name them, for "timeout STEP" and "settle STEP".
const std::pair<const char*, Step> kSteps[] = {
    {"init", Step::Init},
    {"teardown", Step::Teardown},
    {"wiring", Step::Wiring},
    {"select phase", Step::SelectPhase},
    {"voltage range", Step::VoltageRange},
    {"voltage", Step::Voltage},
    {"current range", Step::CurrentRange},
    {"current", Step::Current},
    {"voltage angle", Step::VoltageAngle},
    {"phase", Step::Phase},
    {"power factor", Step::PowerFactor},
    {"frequency", Step::Frequency},
    {"switch inputs", Step::SwitchInputs},
    {"output on", Step::OutputOn},
    {"output off", Step::OutputOff},
    {"readback", Step::Readback},
    {"identity", Step::Identity},
};

const Key* findKey(const QString& name)
{
    for (const Key& k : kKeys)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// An unknown step gives nullopt, which parseProfile() reports as an unknown item, the same as an
// unknown key.
std::optional<Step> findStep(const QString& name)
{
    for (const auto& [text, step] : kSteps)
        if (name == QLatin1String(text))
            return step;
    return std::nullopt;
}

bool positiveNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value) && *value > 0;
}

// The lower bound is the caller's: a settle time may be 0, a timeout must be at least 1.
bool milliseconds(const QString& text, int low, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= low && *value <= 60000;
}

// A template's placeholders: {value} or {value:N} where a number goes, {sense} on the power
// factor's only, {phase} on the commands given phase by phase.
QString templateFault(const Key& key, const QString& text)
{
    // Matches a pair of braces with no brace inside; the captured part is the name.
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    static const QRegularExpression decimals(QStringLiteral("^value:[0-9]$"));
    const QString known = QStringLiteral("只认得 {value}、{value:小数位数}、{sense} 和 {phase}");
    bool value = false;
    bool phase = false;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name == QLatin1String("value") || decimals.match(name).hasMatch()) {
            value = true;
        } else if (name.startsWith(QLatin1String("value:"))) {
            // Reached for forms such as {value:12}, which have the right prefix but not exactly
            // one digit, so the message can be more precise than the general one.
            return QStringLiteral("{value:小数位数} 的位数取 0 到 9");
        } else if (name == QLatin1String("sense")) {
            // Tied to the key's name rather than a field in the table, so renaming that key means
            // changing this line too.
            if (QLatin1String(key.name) != QLatin1String("power factor"))
                return QStringLiteral("{sense} 只用于 power factor");
        } else if (name == QLatin1String("phase")) {
            if (key.phase == Use::No)
                return QStringLiteral("{phase} 只用于按相发送的命令（电压、电流、相角、它们的量程和回读）");
            phase = true;
        } else {
            return known;
        }
    }
    // With the complete placeholders taken out, a brace still left is unpaired, as in "VOLT
    // {value".
    const QString rest = QString(text).remove(placeholder);
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
        return known;
    // Use::May passes these checks with or without the placeholder.
    if (key.value == Use::Must && !value)
        return QStringLiteral("命令里没有 {value}");
    if (key.value == Use::No && value)
        return QStringLiteral("这条命令不带 {value}");
    if (key.phase == Use::Must && !phase)
        return QStringLiteral("命令里没有 {phase}");
    // An empty reason means the template is good.
    return QString();
}

// A number with a fixed count of decimals, no "-0.00".
QString fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Decided on the rounded text, not the value: -0.004 with two decimals prints as "-0.00" and
    // goes out as "0.00".
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

// A template filled in, and the number as it went out.
struct Filled {
    QString text;
    // The number after rounding. Readbacks are compared with it, so the source is not blamed for
    // digits it was never sent.
    double sent = 0;
};

// Fills every placeholder of a template that templateFault() has accepted. A command without a
// number keeps the given value as sent.
Filled fill(const QString& command, double value, const QString& phase = QString(), const QString& sense = QString())
{
    static const QRegularExpression decimals(QStringLiteral("\\{value:([0-9])\\}"));
    Filled f{command, value};
    // Matched afresh after each replacement because positions shift; the inserted number has no
    // braces, so the loop ends. With {value:2}, 229.996 goes out as "230.00" and sent becomes 230.
    for (QRegularExpressionMatch m = decimals.match(f.text); m.hasMatch(); m = decimals.match(f.text)) {
        const QString number = fixed(value, m.captured(1).toInt());
        f.text.replace(m.capturedStart(), m.capturedLength(), number);
        f.sent = number.toDouble();
    }
    if (f.text.contains(kValue)) {
        const QString number = scpiNumber(value);
        f.text.replace(kValue, number);
        f.sent = number.toDouble();
    }
    // Phase names may not contain braces, as parseProfile() checks, so a name put in here cannot
    // form a new placeholder.
    f.text.replace(kPhase, phase).replace(kSense, sense);
    return f;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Brings an angle into the range the source accepts. fmod() keeps the sign of its argument, so
// each range needs just one correction of 360.
double inRange(AngleRange range, double degrees)
{
    switch (range) {
    case AngleRange::AsGiven: break;
    // The result lies above -180 and up to 180: 270 becomes -90, and -180 becomes 180.
    case AngleRange::Signed:
        degrees = std::fmod(degrees, 360.0);
        if (degrees <= -180)
            degrees += 360;
        else if (degrees > 180)
            degrees -= 360;
        break;
    // The result is at least 0 and below 360: -120 becomes 240.
    case AngleRange::Positive:
        degrees = std::fmod(degrees, 360.0);
        if (degrees < 0)
            degrees += 360;
        break;
    }
    return degrees == 0 ? 0.0 : degrees; // no "-0"
}

// Returns a reference into the profile, so the profile must outlive it. The string is empty when
// the profile has no command for that wiring.
const QString& wiringCommand(const SourceProfile& p, Wiring w)
{
    switch (w) {
    case Wiring::SinglePhase: return p.wiringSinglePhase;
    case Wiring::ThreeWire: return p.wiringThreeWire;
    case Wiring::FourWire: break;
    }
    return p.wiringFourWire;
}

const char* wiringName(Wiring w)
{
    switch (w) {
    case Wiring::SinglePhase: return "单相";
    case Wiring::ThreeWire: return "三相三线";
    case Wiring::FourWire: break;
    }
    return "三相四线";
}

Command setting(const Filled& f, Step step) { return {f.text, step, Command::Kind::Setting, f.sent, false}; }

// The commands of a sequence ("*RST; *CLS"): apart by ";", none empty.
bool parseSequence(const Key& key, const QString& value, QStringList* commands, QString* why)
{
    QStringList out;
    // A trailing ";" leaves an empty last part and is refused as well.
    for (const QString& part : value.split(QLatin1Char(';'))) {
        const QString c = part.trimmed();
        if (c.isEmpty()) {
            *why = QStringLiteral("%1 的命令用「;」隔开，不能有空的").arg(QLatin1String(key.name));
            return false;
        }
        // The sequence keys allow neither a number nor a phase, so a placeholder in one of these
        // commands is a fault.
        if (const QString reason = templateFault(key, c); !reason.isEmpty()) {
            *why = reason;
            return false;
        }
        out << c;
    }
    *commands = out;
    return true;
}

} // namespace

// Three-wire counts as three phases, so commands given phase by phase go out for B too.
int phaseCount(Wiring wiring) { return wiring == Wiring::SinglePhase ? 1 : 3; }

Phase Phase::powerFactor(double pf, bool lagging)
{
    // Positive degrees mean the current lags: 0.5 lagging gives 60, 0.5 leading gives -60. The
    // clamp keeps a value slightly outside -1..1 from turning into NaN.
    const double degrees = std::acos(std::clamp(pf, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    return {lagging ? degrees : -degrees};
}

// Reads the profile in two passes: first each line by itself, checked and stored in a local copy,
// then the rules that span several keys. The first fault ends the parse.
bool parseProfile(const QString& text, SourceProfile* profile, QString* why)
{
    SourceProfile p;
    std::map<QString, int> seen; // key -> line number
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 1; n <= lines.size(); ++n) {
        QString line = lines[n - 1];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A "#" starts a comment wherever it stands, so no value can contain one.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        const QString content = (hash < 0 ? line : line.left(hash)).trimmed();
        if (content.isEmpty())
            continue;
        // Returns false, so a check can report and leave in one statement.
        const auto fault = [&](const QString& reason) {
            *why = QStringLiteral("第 %1 行「%2」：%3").arg(n).arg(line.trimmed(), reason);
            return false;
        };
        // The first "=" separates; later ones belong to the value, so "voltage = U={value}" gives
        // the command "U={value}".
        const qsizetype eq = content.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fault(QStringLiteral("应为「项目 = 值」"));
        // simplified() also reduces inner runs of spaces to one, so "voltage   range" is still
        // found.
        const QString name = content.left(eq).simplified();
        const QString value = content.mid(eq + 1).trimmed();
        const Key* key = findKey(name);
        // "timeout STEP" and "settle STEP": a step's own time limit and settle time.
        std::optional<Step> step;
        bool settle = false;
        for (const char* prefix : {"timeout ", "settle "}) {
            // Tried when no plain key matched; "timeout" alone is a key of its own, the limit for
            // steps without their own.
            if (!key && name.startsWith(QLatin1String(prefix))) {
                step = findStep(name.mid(qsizetype(qstrlen(prefix))));
                // The two prefixes differ in their first letter, which is enough to tell them
                // apart.
                settle = prefix[0] == 's';
            }
        }
        if (!key && !step)
            return fault(QStringLiteral("不认识的项目「%1」").arg(name));
        // The full name is compared, so "timeout voltage" and "settle voltage" may both appear,
        // but neither twice.
        if (const auto it = seen.find(name); it != seen.end())
            return fault(QStringLiteral("「%1」已在第 %2 行给出").arg(name).arg(it->second));
        if (value.isEmpty())
            return fault(QStringLiteral("「%1」没有值").arg(name));
        seen[name] = n;
        if (step) {
            int ms = 0;
            if (!milliseconds(value, settle ? 0 : 1, &ms))
                return fault(settle ? QStringLiteral("settle 取 0 到 60000 的毫秒数")
                                    : QStringLiteral("timeout 取 1 到 60000 的毫秒数"));
            (settle ? p.settles : p.timeouts)[*step] = ms;
            // There is no key for a step line, so it must not reach the switch below, which
            // dereferences it.
            continue;
        }
        switch (key->kind) {
        case Kind::Name: p.name = value; break;
        case Kind::Text: p.*(key->text) = value; break;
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
        case Kind::Timeout:
            if (!milliseconds(value, 1, &p.timeoutMs))
                return fault(QStringLiteral("timeout 取 1 到 60000 的毫秒数"));
            break;
        case Kind::Confirm: {
            // The value is trimmed and not empty here, so there is at least one word.
            const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString how = words[0].toLower();
            bool ok = false;
            if (words.size() == 1 && how == QLatin1String("opc")) {
                p.confirm = {Confirmation::By::Opc, 0, {}};
                ok = true;
            } else if (words.size() == 2 && how == QLatin1String("settle")) {
                p.confirm = {Confirmation::By::Settle, 0, {}};
                ok = milliseconds(words[1], 0, &p.confirm.settleMs);
            } else if (words.size() >= 2 && how == QLatin1String("reply")) {
                // The expected reply is everything after the keyword, taken from the value itself
                // so that spaces inside it are kept.
                p.confirm = {Confirmation::By::Reply, 0, value.mid(words[0].size()).trimmed()};
                ok = true;
            }
            if (!ok)
                return fault(QStringLiteral("confirm 取 opc、「settle 毫秒数」或「reply 应答」"));
            break;
        }
        case Kind::Template:
            if (const QString reason = templateFault(*key, value); !reason.isEmpty())
                return fault(reason);
            p.*(key->text) = value;
            break;
        case Kind::Sequence: {
            QString reason;
            if (!parseSequence(*key, value, &(p.*(key->list)), &reason))
                return fault(reason);
            break;
        }
        case Kind::ErrorQuery:
            // "none" empties the query. Leaving the key out is different: it keeps the default of
            // SourceProfile.
            if (value == QLatin1String("none")) {
                p.errorQuery.clear();
            } else {
                if (const QString reason = templateFault(*key, value); !reason.isEmpty())
                    return fault(reason);
                p.errorQuery = value;
            }
            break;
        case Kind::ErrorFormat: {
            const QRegularExpression form(value);
            if (!form.isValid())
                return fault(QStringLiteral("error format 不是有效的正则表达式：%1").arg(form.errorString()));
            // errorCode() reads the code from the first group, so an expression without one could
            // not give any.
            if (form.captureCount() < 1)
                return fault(QStringLiteral("error format 要用一对括号取出错误码"));
            p.errorFormat = value;
            break;
        }
        case Kind::NoError: {
            bool ok = false;
            p.noError = value.toInt(&ok);
            if (!ok)
                return fault(QStringLiteral("no error 取一个整数：没有错误时的错误码"));
            break;
        }
        case Kind::Full: {
            FullScale full;
            // Spaces are dropped first, so "range * 1.2" and "range*1.2" are the same.
            const QString v = QString(value).remove(QLatin1Char(' '));
            bool ok = false;
            if (v == QLatin1String("range")) {
                ok = true;
            } else if (v.startsWith(QLatin1String("range*"))) {
                // Skips the six characters of "range*"; what follows must be a positive number, so
                // "range*" alone is refused.
                ok = positiveNumber(v.mid(6), &full.factor);
            } else {
                // A bare number such as 300 is a fixed full scale that does not follow the range.
                full.ofRange = false;
                ok = positiveNumber(v, &full.factor);
            }
            if (!ok)
                return fault(QStringLiteral("满量程取 range、range * 系数或一个正数"));
            p.*(key->full) = full;
            break;
        }
        case Kind::Phases: {
            QStringList names;
            for (const QString& part : value.split(QLatin1Char(',')))
                names << part.trimmed();
            const bool distinct =
                names.size() == 3 && names[0] != names[1] && names[1] != names[2] && names[0] != names[2];
            // Braces in a name would be mistaken for placeholders when a template is filled. The
            // order of the names matters: the first stands for phase A, then B and C.
            bool clean = true;
            for (const QString& n : names)
                clean = clean && !n.isEmpty() && !n.contains(QLatin1Char(' ')) && !n.contains(QLatin1Char('{'))
                        && !n.contains(QLatin1Char('}'));
            if (!distinct || !clean)
                return fault(QStringLiteral("phases 取三个不同的相名，用逗号隔开（如 A,B,C 或 1,2,3）"));
            p.phases = names;
            break;
        }
        case Kind::PhaseSequence:
            if (value.compare(QLatin1String("ABC"), Qt::CaseInsensitive) == 0)
                p.sequenceAcb = false;
            else if (value.compare(QLatin1String("ACB"), Qt::CaseInsensitive) == 0)
                p.sequenceAcb = true;
            else
                return fault(QStringLiteral("phase sequence 取 ABC 或 ACB"));
            break;
        case Kind::Convention:
            // The flag decides the sign of every angle sent: of the phase command in
            // pointCommands() and of the B and C voltages in voltageAngles().
            if (value == QLatin1String("lag"))
                p.lagPositive = true;
            else if (value == QLatin1String("lead"))
                p.lagPositive = false;
            else
                return fault(
                    QStringLiteral("angle convention 取 lag（正角：电流滞后于电压）或 lead（正角：电流超前）"));
            break;
        case Kind::Angles: {
            const QString v = QString(value).remove(QLatin1Char(' '));
            if (v == QLatin1String("-180..180"))
                p.angleRange = AngleRange::Signed;
            else if (v == QLatin1String("0..360"))
                p.angleRange = AngleRange::Positive;
            else
                return fault(QStringLiteral("angle range 取 -180..180 或 0..360"));
            break;
        }
        case Kind::Tolerance:
            // Relative to the value sent, so the upper limit of 0.1 is 10 %.
            if (!positiveNumber(value, &p.readbackTolerance) || p.readbackTolerance > 0.1)
                return fault(QStringLiteral("readback tolerance 取大于 0、不大于 0.1 的相对误差（如 1e-4）"));
            break;
        case Kind::Serial: {
            static const QRegularExpression form(QStringLiteral("^([5-8])([NEOMS])([12])$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = form.match(value);
            if (!m.hasMatch())
                return fault(QStringLiteral("serial 取数据位、校验和停止位，如 8N1 或 7E2（数据位 5–8，校验 "
                                            "N、E、O、M 或 S，停止位 1 或 2）"));
            p.serial.dataBits = m.captured(1).toInt();
            // The order must match the letters in "NEOMS" below, as a letter's position is the
            // index: 7E2 finds E at 1, which is Even.
            const SerialFormat::Parity parities[] = {SerialFormat::Parity::None, SerialFormat::Parity::Even,
                                                     SerialFormat::Parity::Odd, SerialFormat::Parity::Mark,
                                                     SerialFormat::Parity::Space};
            p.serial.parity = parities[QStringLiteral("NEOMS").indexOf(m.captured(2).toUpper())];
            p.serial.stopBits = m.captured(3).toInt();
            break;
        }
        case Kind::Flow:
            if (value == QLatin1String("none"))
                p.serial.flow = SerialFormat::Flow::None;
            else if (value == QLatin1String("rts/cts"))
                p.serial.flow = SerialFormat::Flow::RtsCts;
            else if (value == QLatin1String("xon/xoff"))
                p.serial.flow = SerialFormat::Flow::XonXoff;
            else
                return fault(QStringLiteral("flow 取 none、rts/cts 或 xon/xoff"));
            break;
        }
    }
    // Asks whether the key stood in the text, which an empty or default member could not tell.
    const auto given = [&seen](const char* key) { return seen.count(QLatin1String(key)) > 0; };
    const auto at = [&seen](const char* key) { return seen[QLatin1String(key)]; };
    // Both express the same angle, and pointCommands() would use phase and ignore the other.
    if (given("phase") && given("power factor")) {
        *why = QStringLiteral("第 %1 行与第 %2 行：phase 与 power factor 只能给一个")
                   .arg(at("phase"))
                   .arg(at("power factor"));
        return false;
    }
    // Without a way to address phases the command would go out once, with phase A's angle of 0,
    // and B and C would not be set.
    if (given("voltage angle") && !p.voltageAngle.contains(kPhase) && p.selectPhase.isEmpty()) {
        *why = QStringLiteral("第 %1 行：voltage angle 按相发送，命令里要有 {phase}，或给出 select phase")
                   .arg(at("voltage angle"));
        return false;
    }
    // A query that reads back what no command sets.
    const std::pair<const char*, std::vector<const char*>> readbacks[] = {
        {"voltage readback", {"voltage"}},
        {"current readback", {"current"}},
        {"phase readback", {"phase", "power factor"}},
        {"frequency readback", {"frequency"}},
        {"output state", {"output on", "output off"}},
        {"output state on", {"output state"}},
    };
    for (const auto& [query, settings] : readbacks) {
        // One of the listed settings is enough: phase readback is fine with either phase or power
        // factor. The message names the first.
        bool set = false;
        for (const char* s : settings)
            set = set || given(s);
        if (given(query) && !set) {
            *why = QStringLiteral("第 %1 行：有 %2 却没有 %3 命令")
                       .arg(at(query))
                       .arg(QLatin1String(query), QLatin1String(settings[0]));
            return false;
        }
    }
    // Confirmation has to be chosen by the profile; there is no silent default for it.
    if (!given("confirm")) {
        *why = QStringLiteral("没有 confirm 项（opc、「settle 毫秒数」或「reply 应答」）");
        return false;
    }
    // A profile with just queries, init or teardown could not set anything and is refused.
    bool anyCommand = false;
    for (const Key& k : kKeys)
        anyCommand = anyCommand || (k.setting && given(k.name));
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
    // The parser knows line numbers but not the file, so the path is put in front of its reason
    // here.
    QString reason;
    if (!parseProfile(QString::fromUtf8(f.readAll()), profile, &reason)) {
        *why = QStringLiteral("标准源配置文件 %1 %2").arg(path, reason);
        return false;
    }
    return true;
}

namespace {

// One setting of a point, the same on every phase but for the voltage angles.
struct Part {
    // Points into the profile passed to pointCommands(), which outlives the parts.
    const QString* command;
    Step step;
    // One value each for phases A, B and C, in the order of SourceProfile::phases.
    std::array<double, 3> values;
    QString sense;
    // Null for ranges and voltage angles, which are not read back. It may also point to an empty
    // string when the profile has no such query.
    const QString* readback = nullptr;
};

std::array<double, 3> same(double v) { return {v, v, v}; }

// Each phase's voltage angle from phase A's, as the source takes it: B 120° behind A in
// sequence ABC.
std::array<double, 3> voltageAngles(const SourceProfile& p)
{
    const double behind = p.lagPositive ? 120.0 : -120.0; // B's in sequence ABC
    const double b = p.sequenceAcb ? -behind : behind;
    // C is the mirror image of B. With lag positive and sequence ABC the angles are 0, 120 and
    // -120, or 0, 120 and 240 in the range 0..360; sequence ACB swaps B and C.
    return {0.0, inRange(p.angleRange, b), inRange(p.angleRange, -b)};
}

} // namespace

// Builds the commands for one point in the order they must be sent: wiring, then ranges and levels
// with the angles, then frequency and switch inputs, and the readbacks last. Fields the point
// leaves out give no command. A field it does give, for which the profile has no command, is an
// error, except wiring when the profile has no wiring command at all.
bool pointCommands(const SourceProfile& p, const SourcePoint& point, const Ranges& ranges, QList<Command>* commands,
                   QString* why)
{
    QList<Command> out;
    const auto missing = [why](const QString& what) {
        *why = QStringLiteral("标准源配置文件没有%1命令").arg(what);
        return false;
    };
    // Without a wiring in the point all three phases are served.
    const int count = point.wiring ? phaseCount(*point.wiring) : 3;
    // A source with no wiring commands is taken to have nothing to switch. One that has some but
    // not the one asked for is an error.
    if (point.wiring && !(p.wiringSinglePhase.isEmpty() && p.wiringThreeWire.isEmpty() && p.wiringFourWire.isEmpty())) {
        const QString& command = wiringCommand(p, *point.wiring);
        if (command.isEmpty())
            return missing(QString::fromUtf8(wiringName(*point.wiring)) + QStringLiteral("接线"));
        out << setting({command, 0}, Step::Wiring);
    }

    std::vector<Part> parts;
    // Adds the range and level of voltage or current. True also when the point does not give the
    // quantity, which leaves nothing to add.
    const auto level = [&](const std::optional<double>& percent, const QString& rangeCommand, const QString& command,
                           const FullScale& full, double range, Step rangeStep, Step step, const QString& readback,
                           const char* what) {
        if (!percent)
            return true;
        if (command.isEmpty())
            return missing(QString::fromUtf8(what));
        // The value that 100 % stands for. At 300, a point of 50 % sends 300 to the range command
        // and 150 to the level.
        const double hundred = full.of(range);
        // The range goes before the level, so the source is on the new range when the level
        // arrives.
        if (!rangeCommand.isEmpty())
            parts.push_back({&rangeCommand, rangeStep, same(hundred), {}});
        parts.push_back({&command, step, same(hundred * *percent / 100.0), {}, &readback});
        return true;
    };
    if (!level(point.voltagePercent, p.voltageRange, p.voltage, p.voltageFull, ranges.volts, Step::VoltageRange,
               Step::Voltage, p.voltageReadback, "电压")
        || !level(point.currentPercent, p.currentRange, p.current, p.currentFull, ranges.amps, Step::CurrentRange,
                  Step::Current, p.currentReadback, "电流"))
        return false;
    if (point.phase) {
        const double degrees = point.phase->degrees;
        // The voltage angles do not depend on the point's phase, but go out with it so that the
        // angle between voltage and current has its reference.
        if (!p.voltageAngle.isEmpty())
            parts.push_back({&p.voltageAngle, Step::VoltageAngle, voltageAngles(p), {}});
        if (!p.phase.isEmpty()) {
            // Profile degrees count lagging as positive. For 30° lagging, a source with lead
            // positive gets -30, or 330 in the range 0..360.
            const double angle = inRange(p.angleRange, p.lagPositive ? degrees : -degrees);
            parts.push_back({&p.phase, Step::Phase, same(angle), {}, &p.phaseReadback});
        } else if (!p.powerFactor.isEmpty()) {
            const double c = std::cos(radians(degrees));
            // Angles beyond 90° either way have a negative cosine and are refused here. The small
            // margin lets through rounding left over at exactly 90°.
            if (c < -1e-9) {
                *why = QStringLiteral("功率因数命令给不出 %1° 的相角").arg(scpiNumber(degrees));
                return false;
            }
            // Leading angles give C; lagging ones and zero give L. So -60° goes out as 0.5 with
            // sense C.
            const QString sense = std::sin(radians(degrees)) < -1e-9 ? QStringLiteral("C") : QStringLiteral("L");
            // The phase readback is compared with the number sent, which here is the cosine and
            // not degrees.
            parts.push_back({&p.powerFactor, Step::PowerFactor, same(std::max(0.0, c)), sense, &p.phaseReadback});
        } else {
            return missing(QStringLiteral("相角或功率因数"));
        }
    }

    const bool selecting = !p.selectPhase.isEmpty();
    // How many times a command goes out: once per phase if a phase is selected first or the
    // command names it, otherwise once for all phases with phase A's value.
    const auto phases = [&](const QString& command) { return selecting || command.contains(kPhase) ? count : 1; };
    // The 0 is a filler, since this template may not carry a number.
    const auto select = [&](int i) { out << setting(fill(p.selectPhase, 0, p.phases[i]), Step::SelectPhase); };
    const auto give = [&](const Part& part, int i) {
        out << setting(fill(*part.command, part.values[i], p.phases[i], part.sense), part.step);
    };
    const auto ask = [&](const Part& part, int i) {
        // Filled again just for the rounded number, so the readback expects what the setting
        // command sent rather than the exact value.
        const double sent = fill(*part.command, part.values[i], p.phases[i], part.sense).sent;
        out << Command{fill(*part.readback, 0, p.phases[i]).text, Step::Readback, Command::Kind::Readback, sent, false};
    };
    // One selection per phase, followed by everything for that phase. With no parts there is
    // nothing to select for.
    if (selecting && !parts.empty()) {
        for (int i = 0; i < count; ++i) {
            select(i);
            for (const Part& part : parts)
                give(part, i);
        }
    } else {
        // Without selection the order is by command: a range goes to all phases before the level
        // that depends on it.
        for (const Part& part : parts)
            for (int i = 0; i < phases(*part.command); ++i)
                give(part, i);
    }

    // Kept because the frequency readback at the end needs the number as sent.
    std::optional<Filled> frequency;
    if (point.frequencyHz) {
        if (p.frequency.isEmpty())
            return missing(QStringLiteral("频率"));
        frequency = fill(p.frequency, *point.frequencyHz);
        out << setting(*frequency, Step::Frequency);
    }
    if (point.switchInputs) {
        if (p.switchInputs.isEmpty())
            return missing(QStringLiteral("开关量"));
        // Two upper-case hex digits, so 5 becomes "05". fill() is not used because it would write
        // the number in decimal.
        const QString bits = QStringLiteral("%1").arg(*point.switchInputs, 2, 16, QLatin1Char('0')).toUpper();
        out << setting({QString(p.switchInputs).replace(kValue, bits), double(*point.switchInputs)},
                       Step::SwitchInputs);
    }

    // Queries come after all the settings, so they see the final state. The pointers stay valid
    // because parts no longer grows.
    std::vector<const Part*> readbacks;
    for (const Part& part : parts)
        if (part.readback && !part.readback->isEmpty())
            readbacks.push_back(&part);
    // The last setting left the last phase selected, so each phase is selected again before it is
    // asked.
    if (selecting && !readbacks.empty()) {
        for (int i = 0; i < count; ++i) {
            select(i);
            for (const Part* part : readbacks)
                ask(*part, i);
        }
    } else {
        for (const Part* part : readbacks)
            for (int i = 0; i < phases(*part->readback); ++i)
                ask(*part, i);
    }
    if (frequency && !p.frequencyReadback.isEmpty())
        out << Command{p.frequencyReadback, Step::Readback, Command::Kind::Readback, frequency->sent, false};
    *commands = out;
    return true;
}

bool outputCommands(const SourceProfile& p, bool on, QList<Command>* commands, QString* why)
{
    // Both directions need a command of their own; the missing one is reported when it is asked
    // for.
    const QString& c = on ? p.outputOn : p.outputOff;
    if (c.isEmpty()) {
        *why = QStringLiteral("标准源配置文件没有%1命令").arg(on ? QStringLiteral("开输出") : QStringLiteral("关输出"));
        return false;
    }
    QList<Command> out{setting({c, 0}, on ? Step::OutputOn : Step::OutputOff)};
    // Carries the wanted state, against which checkAnswer() holds the reply.
    if (!p.outputState.isEmpty())
        out << Command{p.outputState, Step::Readback, Command::Kind::OutputState, 0, on};
    *commands = out;
    return true;
}

Command identityCommand(const SourceProfile& p)
{
    return {p.identityQuery, Step::Identity, Command::Kind::Identity, 0, false};
}

QList<Command> beginCommands(const SourceProfile& p)
{
    QList<Command> out;
    for (const QString& c : p.init)
        out << setting({c, 0}, Step::Init);
    // Asked after the init commands, so the source is already set up when it has to answer.
    out << identityCommand(p);
    return out;
}

QList<Command> endCommands(const SourceProfile& p)
{
    QList<Command> out;
    for (const QString& c : p.teardown)
        out << setting({c, 0}, Step::Teardown);
    return out;
}

namespace {

// The last number in an answer ("U1=230.00" gives 230.00), as written.
QString lastNumber(const QString& answer)
{
    // In "U1=230.00" the 1 of the name matches too, which is why the last match is kept. With no
    // match the result is empty, and checkAnswer() then reports that the answer is not a number.
    static const QRegularExpression number(QStringLiteral("[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?"));
    QString last;
    for (auto it = number.globalMatch(answer); it.hasNext();)
        last = it.next().captured();
    return last;
}

// What one unit in a number's last digit is worth: 0.01 for "230.00", 1e-4 for "+2.300000E+02".
double lastDigit(const QString& number)
{
    const qsizetype e = number.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QString mantissa = e < 0 ? number : number.left(e);
    const int exponent = e < 0 ? 0 : number.mid(e + 1).toInt();
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(mantissa.size() - point - 1);
    // "+2.300000E+02" has exponent 2 and 6 decimals, giving 10^-4; "230" has neither and gives 1.
    return std::pow(10.0, exponent - decimals);
}

} // namespace

// Judges an answer by the kind of its command. Readback leaves the switch and is compared as a
// number below.
bool checkAnswer(const SourceProfile& p, const Command& c, const QString& answer, QString* why)
{
    switch (c.kind) {
    case Command::Kind::Setting: return true;
    case Command::Kind::Identity:
        // A profile without an identity accepts whatever the source reports.
        if (p.identity.isEmpty() || identityMatches(p.identity, answer))
            return true;
        *why = QStringLiteral("标准源的身份「%1」不是配置文件 identity 所说的「%2」").arg(answer, p.identity);
        return false;
    case Command::Kind::OutputState: {
        // The answer counts as on when it equals outputStateOn, ignoring case and outer spaces,
        // and as off otherwise.
        const bool on = answer.trimmed().compare(p.outputStateOn, Qt::CaseInsensitive) == 0;
        if (on == c.on)
            return true;
        *why = QStringLiteral("标准源的输出应为%1，「%2」的回答却是「%3」")
                   .arg(c.on ? QStringLiteral("开") : QStringLiteral("关"), c.text, answer);
        return false;
    }
    case Command::Kind::Readback: break;
    }
    const QString number = lastNumber(answer);
    bool ok = false;
    const double got = number.toDouble(&ok);
    if (!ok) {
        *why = QStringLiteral("标准源对「%1」的回答「%2」不是数值").arg(c.text, answer);
        return false;
    }
    // The larger of the relative tolerance and one unit of the answer's last digit. For 230 at
    // 1e-4 the tolerance is 0.023, but an answer of "230.1" shows tenths, so 0.1 is allowed. For
    // an expected 0 the last digit alone decides.
    const double allowed = std::max(p.readbackTolerance * std::abs(c.expected), lastDigit(number));
    // The factor keeps floating-point rounding from failing an answer that is off by exactly the
    // allowed amount.
    if (std::abs(got - c.expected) <= allowed * (1 + 1e-9))
        return true;
    *why = QStringLiteral("标准源回读「%1」得 %2，设定的是 %3").arg(c.text, number, scpiNumber(c.expected));
    return false;
}

std::optional<int> errorCode(const SourceProfile& p, const QString& answer)
{
    const QRegularExpressionMatch m = QRegularExpression(p.errorFormat).match(answer);
    bool ok = false;
    // Without a match ok stays false, so an unreadable answer gives nullopt and is not confused
    // with a code of 0.
    const int code = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok ? std::optional<int>(code) : std::nullopt;
}

bool identityMatches(const QString& pattern, const QString& identity)
{
    // Builds an expression in which "*" stands for any run of characters and "?" for one; the rest
    // is escaped, so a dot in a model name matches just a dot.
    QString form;
    for (const QChar c : pattern)
        form += c == QLatin1Char('*')   ? QStringLiteral(".*")
                : c == QLatin1Char('?') ? QStringLiteral(".")
                                        : QRegularExpression::escape(QString(c));
    // Anchored at both ends, so the pattern must cover the whole identity: "RX-1" does not match
    // "RX-100", while "rx-1*" does.
    const QRegularExpression re(QStringLiteral("\\A(?:%1)\\z").arg(form),
                                QRegularExpression::CaseInsensitiveOption
                                    | QRegularExpression::DotMatchesEverythingOption);
    return re.match(identity.trimmed()).hasMatch();
}

int timeoutOf(const SourceProfile& p, Step step)
{
    // The step's own limit wins over the general one.
    const auto it = p.timeouts.find(step);
    return it != p.timeouts.end() ? it->second : p.timeoutMs;
}

int settleOf(const SourceProfile& p, Step step)
{
    // A step's own settle time holds whatever the way of confirming, and for queries too.
    if (const auto it = p.settles.find(step); it != p.settles.end())
        return it->second;
    // A query is confirmed by its answer, so the general settle time is not added to it.
    const bool query = step == Step::Readback || step == Step::Identity;
    return p.confirm.by == Confirmation::By::Settle && !query ? p.confirm.settleMs : 0;
}

QString scpiNumber(double value)
{
    if (std::abs(value) < 5e-8)
        value = 0; // no "-0", no 1e-17 left over from a cosine
    // Seven significant digits without trailing zeros: 57.735026919 becomes "57.73503" and 230.0
    // becomes "230". Very small or large values come out with an exponent, such as "1.234e-05".
    return QString::number(value, 'g', 7);
}

} // namespace rx::source
