// The ASCII source's commands: "KEY=VALUE" settings answered OK or ERR n, "KEY?" queries
// answered "KEY=VALUE", and the one error kept for ERR?.
#include <QRegularExpression>
#include <cmath>

#include "sim/sourcemodel.h"

namespace rx::sim {
namespace {

// These numbers go out on the line, both in "ERR n" and in the kept "Enn" text, so changing one
// changes the protocol.
enum Code { Unknown = 10, NotANumber = 11, OutOfRange = 12, Local = 13, NotWired = 14 };

const char* codeText(int code)
{
    switch (code) {
    case Unknown: return "unknown command";
    case NotANumber: return "not a number";
    case OutOfRange: return "out of range";
    case Local: return "local mode";
    case NotWired: return "phase not wired";
    }
    return "no error";
}

} // namespace

// Normalises the line, splits it into key and value, then handles queries, bare commands and
// settings in that order. Each path appends exactly one answer. A setting is checked for a known
// key, then remote mode, then a number, then its range, so the first failing check decides the
// error code.
void SourceModel::ascii(const QString& line, QStringList* answers)
{
    static const QRegularExpression perPhase(QStringLiteral("^(U|I|PH|UW)([1-3])$"));
    // Case and spaces do not matter: "u1 = 230" is read as "U1=230".
    const QString text = line.toUpper().remove(QLatin1Char(' '));
    const bool query = text.endsWith(QLatin1Char('?'));
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // A final '?' takes precedence over '=', so "U1=5?" is a query for the key "U1=5" and is
    // unknown.
    const QString key = query ? text.chopped(1) : eq < 0 ? text : text.left(eq);
    const QString value = query || eq < 0 ? QString() : text.mid(eq + 1);
    const QRegularExpressionMatch m = perPhase.match(key);
    const QString quantity = m.hasMatch() ? m.captured(1) : key;
    // Phases are 1 to 3 on the line and 0 to 2 inside: "UW2" gives quantity "UW" and phase 1. A
    // key without a phase, or one like "U4", keeps its whole text as quantity and has phase -1.
    const int phase = m.hasMatch() ? m.captured(2).toInt() - 1 : -1;
    const auto reply = [&](int code) {
        if (code != 0) {
            // Replaces the whole list, so only the latest error is kept; a later OK does not clear
            // it. Code 12 is kept as "E12 out of range" and answered "ERR 12".
            m_errors = {QStringLiteral("E%1 %2").arg(code, 2, 10, QLatin1Char('0')).arg(QLatin1String(codeText(code)))};
            *answers << QStringLiteral("ERR %1").arg(code);
        } else {
            *answers << QStringLiteral("OK");
        }
    };
    const State& s = m_state;

    // Queries are answered in local mode too, as m_remote is not looked at here.
    if (query) {
        const auto give = [&](const QString& v) { *answers << key + QLatin1Char('=') + v; };
        const int p = std::max(phase, 0);
        if (key == QLatin1String("ID")) {
            *answers << identity;
        } else if (key == QLatin1String("ERR")) {
            *answers << (m_errors.empty() ? QStringLiteral("E00 no error") : m_errors.front());
            // Reading the error consumes it: a second ERR? in a row answers "E00 no error".
            m_errors.clear();
        } else if (quantity == QLatin1String("U") && phase >= 0) {
            give(QString::number(s.volts[p], 'f', 2));
        } else if (quantity == QLatin1String("I") && phase >= 0) {
            give(QString::number(s.amps[p], 'f', 3));
        } else if (quantity == QLatin1String("PH") && phase >= 0) {
            give(QString::number(s.phaseDeg[p], 'f', 1));
        } else if (quantity == QLatin1String("UW") && phase >= 0) {
            // The line's sign is the opposite of the stored one: a stored 120 is answered
            // "-120.0". Zero is handled apart so that it does not print as "-0.0".
            give(QString::number(s.voltageAngleDeg[p] == 0 ? 0.0 : -s.voltageAngleDeg[p], 'f', 1));
        } else if (key == QLatin1String("F")) {
            give(QString::number(s.frequencyHz, 'f', 2));
        } else if (key == QLatin1String("OUT")) {
            give(s.output ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (key == QLatin1String("WIRE")) {
            give(s.wiring == Wiring::SinglePhase ? QStringLiteral("2")
                 : s.wiring == Wiring::ThreeWire ? QStringLiteral("3")
                                                 : QStringLiteral("4"));
        } else {
            reply(Unknown);
        }
        return;
    }

    // Bare commands come before the remote check; otherwise REM could not end local mode.
    if (eq < 0) {
        if (key == QLatin1String("REM"))
            m_remote = true;
        else if (key == QLatin1String("LOC"))
            m_remote = false;
        else if (key == QLatin1String("RST"))
            reset();
        else
            return reply(Unknown);
        return reply(0);
    }
    static const QStringList phased{"U", "I", "PH", "UW"};
    static const QStringList global{"UR", "IR", "F", "WIRE", "OUT"};
    // The phase must fit the quantity: "U=5" lacks one and "F1=50" has one too many, and both are
    // unknown.
    if (!(phase >= 0 ? phased.contains(quantity) : global.contains(quantity)))
        return reply(Unknown);
    if (!m_remote)
        return reply(Local);
    bool ok = false;
    const double v = value.toDouble(&ok);
    // A missing value, as in "U1=", ends here too.
    if (!ok)
        return reply(NotANumber);
    // Any outcome other than OutOfRange and Conflict is answered OK.
    const auto outcome = [&](Outcome o) {
        reply(o == Outcome::OutOfRange ? OutOfRange : o == Outcome::Conflict ? NotWired : 0);
    };
    const bool angle = quantity == QLatin1String("PH") || quantity == QLatin1String("UW");
    // Written as a negated range so that NaN, which fails every comparison, is refused as well;
    // the F check below does the same.
    if (angle && !(v >= -180 && v <= 180))
        return reply(OutOfRange);
    if (quantity == QLatin1String("U"))
        return outcome(set(Quantity::Voltage, phase, v));
    if (quantity == QLatin1String("I"))
        return outcome(set(Quantity::Current, phase, v));
    if (quantity == QLatin1String("PH"))
        return outcome(set(Quantity::Phase, phase, v));
    // Reverses the sign as the UW query does, so "UW2=-120" stores 120 and reads back -120.0.
    if (quantity == QLatin1String("UW"))
        return outcome(set(Quantity::VoltageAngle, phase, v == 0 ? 0.0 : -v));
    // Ranges belong to no single phase, hence the -1.
    if (quantity == QLatin1String("UR"))
        return outcome(set(Quantity::VoltageRange, -1, v));
    if (quantity == QLatin1String("IR"))
        return outcome(set(Quantity::CurrentRange, -1, v));
    if (quantity == QLatin1String("F")) {
        if (!(v >= 40 && v <= 70))
            return reply(OutOfRange);
        m_state.frequencyHz = v;
        m_driven.frequency = true;
        return reply(0);
    }
    if (quantity == QLatin1String("WIRE")) {
        // Compared exactly, so 3.5 is refused and not rounded.
        if (v != 2 && v != 3 && v != 4)
            return reply(OutOfRange);
        m_state.wiring = v == 2 ? Wiring::SinglePhase : v == 3 ? Wiring::ThreeWire : Wiring::FourWire;
        return reply(0);
    }
    // OUT
    if (v != 0 && v != 1)
        return reply(OutOfRange);
    m_state.output = v == 1;
    // Set for OUT=0 as well as OUT=1, since either one is a command about the output levels.
    m_driven.levels = true;
    reply(0);
}

} // namespace rx::sim
