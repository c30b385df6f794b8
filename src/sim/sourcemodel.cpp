/*
 * Reads SCPI lines, keeps the source's settings and puts them on the modules of a line. handle()
 * cuts a line at its semicolons, and command() looks up each part's header in a table, then
 * answers a query or checks a value and changes the state. Failures go into an error queue and
 * leave the settings alone. applyTo() is a separate step: it turns the levels into shares of the
 * ranges and writes only the quantities that a command has driven.
 */
#include "sim/sourcemodel.h"

#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <vector>

#include "sim/power.h"
#include "sim/switchinputs.h"
#include "sim/transducers.h"
#include "sim/virtualline.h"

namespace rx::sim {
namespace {

// One mnemonic of a header: its short form (the upper-case letters of its long form), its
// long form, and whether it may be left out.
struct Node {
    QString shortForm;
    QString longForm;
    bool optional = false;
};

// "[SOURce] VOLTage [LEVel]" as nodes.
std::vector<Node> nodes(const char* pattern)
{
    std::vector<Node> out;
    for (QString word : QString::fromLatin1(pattern).split(QLatin1Char(' '))) {
        Node n;
        n.optional = word.startsWith(QLatin1Char('['));
        word.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        // Everything but lower-case letters makes the short form: VOLTage gives VOLT and VOLTAGE,
        // while *IDN keeps its star and has the same text in both forms.
        for (QChar c : word)
            if (!c.isLower())
                n.shortForm += c;
        n.longForm = word.toUpper();
        out.push_back(n);
    }
    return out;
}

// Whether the words from j on fit the nodes from i on. An optional node is first tried against the
// word, then skipped. VOLT:LEV fits "[SOURce] VOLTage [LEVel]": SOURce is skipped, and the other
// two nodes take the two words.
bool matches(const std::vector<Node>& pattern, std::size_t i, const QStringList& words, qsizetype j)
{
    // Words left over are a mismatch, which keeps VOLT:RANG from passing as the level command.
    if (i == pattern.size())
        return j == words.size();
    const Node& n = pattern[i];
    if (j < words.size()) {
        const QString w = words[j].toUpper();
        if ((w == n.shortForm || w == n.longForm) && matches(pattern, i + 1, words, j + 1))
            return true;
    }
    return n.optional && matches(pattern, i + 1, words, j);
}

enum class Param { None, Number, Hex, Switch };

struct Entry {
    std::vector<Node> header;
    Param param; // what a setting takes; None: a plain command
    bool query;  // whether it may be asked
    bool set;    // whether it may be given as a command
    int id;
};

enum Id { Idn, Rst, Cls, Opc, Err, Volt, VoltRange, Curr, CurrRange, Phase, Freq, Dig, Outp };

const std::vector<Entry>& table()
{
    // Built at the first call and kept, so the pointer command() takes into it stays valid.
    static const std::vector<Entry> entries{
        {nodes("*IDN"), Param::None, true, false, Idn},
        {nodes("*RST"), Param::None, false, true, Rst},
        {nodes("*CLS"), Param::None, false, true, Cls},
        {nodes("*OPC"), Param::None, true, true, Opc},
        {nodes("SYSTem ERRor [NEXT]"), Param::None, true, false, Err},
        {nodes("[SOURce] VOLTage [LEVel]"), Param::Number, true, true, Volt},
        {nodes("[SOURce] VOLTage RANGe"), Param::Number, true, true, VoltRange},
        {nodes("[SOURce] CURRent [LEVel]"), Param::Number, true, true, Curr},
        {nodes("[SOURce] CURRent RANGe"), Param::Number, true, true, CurrRange},
        {nodes("[SOURce] PHASe"), Param::Number, true, true, Phase},
        {nodes("[SOURce] FREQuency"), Param::Number, true, true, Freq},
        {nodes("[SOURce] DIGital [DATA]"), Param::Hex, true, true, Dig},
        {nodes("OUTPut [STATe]"), Param::Switch, true, true, Outp},
    };
    return entries;
}

QString number(double v) { return QString::number(v, 'g', 7); }

bool inRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

} // namespace

// Each part is read from the root of the command tree, with no header carried over from the one
// before. A part that fails adds no answer and does not stop the parts after it.
QStringList SourceModel::handle(const QString& line)
{
    QStringList answers;
    for (const QString& part : line.split(QLatin1Char(';'))) {
        const QString text = part.trimmed();
        if (!text.isEmpty())
            command(text, &answers);
    }
    return answers;
}

void SourceModel::error(int code, const char* text)
{
    // The first 19 errors are kept as they are, the 20th becomes the overflow entry, and later
    // ones are dropped until an entry is read or the queue is cleared.
    if (int(m_errors.size()) >= kQueueSize)
        return;
    if (int(m_errors.size()) == kQueueSize - 1)
        m_errors.push_back(QStringLiteral("-350,\"Queue overflow\""));
    else
        m_errors.push_back(QStringLiteral("%1,\"%2\"").arg(code).arg(QLatin1String(text)));
}

// Checks in a fixed order: the header, then whether a parameter belongs there, then its value. The
// first failure is queued and ends the command.
void SourceModel::command(const QString& text, QStringList* answers)
{
    const qsizetype space = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    QString header = space < 0 ? text : text.left(space);
    const QString param = space < 0 ? QString() : text.mid(space + 1).trimmed();
    const bool query = header.endsWith(QLatin1Char('?'));
    if (query)
        header.chop(1);
    if (header.startsWith(QLatin1Char(':')))
        header.remove(0, 1);
    const QStringList words = header.split(QLatin1Char(':'));
    const Entry* entry = nullptr;
    for (const Entry& e : table())
        if (matches(e.header, 0, words, 0)) {
            entry = &e;
            break;
        }
    // A known header used the wrong way, such as *RST? or SYST:ERR without its question mark, is
    // undefined too.
    if (!entry || (query && !entry->query) || (!query && !entry->set)) {
        error(-113, "Undefined header");
        return;
    }
    if (query || entry->param == Param::None) {
        if (!param.isEmpty()) {
            error(-108, "Parameter not allowed");
            return;
        }
    } else if (param.isEmpty()) {
        error(-109, "Missing parameter");
        return;
    }

    if (query) {
        switch (entry->id) {
        case Idn: *answers << identity; break;
        case Opc: *answers << QStringLiteral("1"); break;
        // The one query that changes something: reading an error takes it off the queue.
        case Err:
            if (m_errors.empty()) {
                *answers << QStringLiteral("0,\"No error\"");
            } else {
                *answers << m_errors.front();
                m_errors.pop_front();
            }
            break;
        case Volt: *answers << number(m_state.volts); break;
        case VoltRange: *answers << number(m_state.voltageRange); break;
        case Curr: *answers << number(m_state.amps); break;
        case CurrRange: *answers << number(m_state.currentRange); break;
        case Phase: *answers << number(m_state.phaseDeg); break;
        case Freq: *answers << number(m_state.frequencyHz); break;
        // Two digits with a leading zero: inputs 1 and 3 closed make 5, sent as 05.
        case Dig: *answers << QStringLiteral("%1").arg(m_state.inputs, 2, 16, QLatin1Char('0')).toUpper(); break;
        case Outp: *answers << (m_state.output ? QStringLiteral("1") : QStringLiteral("0")); break;
        }
        return;
    }

    double v = 0;
    if (entry->param == Param::Number) {
        bool ok = false;
        // The whole parameter has to be a number; a unit after it, as in "5 V", is a data type
        // error.
        v = param.toDouble(&ok);
        if (!ok) {
            error(-104, "Data type error");
            return;
        }
    }
    // Settings are changed in a copy that is stored at the end, so a refused value leaves the
    // state as it was.
    State s = m_state;
    switch (entry->id) {
    case Rst:
        m_state = State();
        // Everything counts as driven after a reset, so the next applyTo() brings the modules to
        // the reset values too. The error queue stays.
        m_driven = {true, true, true, true};
        return;
    case Cls: m_errors.clear(); return;
    // Commands are carried out one after another, so nothing is ever pending here.
    case Opc: return;
    case Volt:
    case Curr: {
        const double range = entry->id == Volt ? s.voltageRange : s.currentRange;
        if (!inRange(v, 0, 1.2 * range)) {
            error(-222, "Data out of range");
            return;
        }
        (entry->id == Volt ? s.volts : s.amps) = v;
        m_driven.levels = true;
        break;
    }
    case VoltRange:
    case CurrRange:
        // The lower limit keeps the range above zero, as applyTo() divides by it.
        if (!inRange(v, 1e-6, 1e6)) {
            error(-222, "Data out of range");
            return;
        }
        (entry->id == VoltRange ? s.voltageRange : s.currentRange) = v;
        // A range below the level leaves the level at the range's most.
        s.volts = std::min(s.volts, 1.2 * s.voltageRange);
        // With 8 A set, going from a range of 10 A to 5 A leaves 1.2 × 5 = 6 A.
        s.amps = std::min(s.amps, 1.2 * s.currentRange);
        m_driven.levels = true;
        break;
    case Phase:
        if (!inRange(v, -360, 360)) {
            error(-222, "Data out of range");
            return;
        }
        s.phaseDeg = v;
        m_driven.phase = true;
        break;
    case Freq:
        if (!inRange(v, 10, 1000)) {
            error(-222, "Data out of range");
            return;
        }
        s.frequencyHz = v;
        m_driven.frequency = true;
        break;
    case Dig: {
        bool ok = false;
        const uint bits = param.toUInt(&ok, 16);
        // At most two characters, so the value fits the eight inputs: FF is 255.
        if (!ok || param.size() > 2) {
            error(-104, "Data type error");
            return;
        }
        s.inputs = std::uint8_t(bits);
        m_driven.inputs = true;
        break;
    }
    case Outp: {
        const QString p = param.toUpper();
        if (p == QLatin1String("ON") || p == QLatin1String("1"))
            s.output = true;
        else if (p == QLatin1String("OFF") || p == QLatin1String("0"))
            s.output = false;
        else {
            error(-224, "Illegal parameter value");
            return;
        }
        // Switching the output changes what the modules see, while the set volts and amps are kept
        // for when it is on again.
        m_driven.levels = true;
        break;
    }
    }
    m_state = s;
}

// Levels become shares of the range: 50 V on a 100 V range is 0.5, and an output that is off gives
// 0. A module is handled by the first behaviour that fits it, and a quantity not yet driven keeps
// the module's own value.
void SourceModel::applyTo(VirtualLine& line) const
{
    const State& s = m_state;
    const double voltage = s.output ? s.volts / s.voltageRange : 0.0;
    const double current = s.output ? s.amps / s.currentRange : 0.0;
    for (const auto& m : line.modules()) {
        if (auto* power = m->behaviourAs<PowerTransducer>()) {
            if (m_driven.levels) {
                // The source has one voltage and one current, so all phases get the same.
                power->signal.voltage.fill(voltage);
                power->signal.current.fill(current);
            }
            if (m_driven.phase)
                power->signal.phaseDeg = s.phaseDeg;
            if (m_driven.frequency)
                power->signal.frequencyHz = s.frequencyHz;
        } else if (auto* single = m->behaviourAs<SingleChannel>()) {
            if (m_driven.levels)
                single->signal = SingleChannel::measuresCurrent(m->model()) ? current : voltage;
        } else if (auto* currents = m->behaviourAs<ThreePhaseCurrent>()) {
            if (m_driven.levels)
                currents->signal.fill(current);
        } else if (auto* frequency = m->behaviourAs<Frequency>()) {
            if (m_driven.frequency)
                frequency->hertz = s.frequencyHz;
        } else if (auto* inputs = m->behaviourAs<SwitchInputs>()) {
            if (m_driven.inputs)
                inputs->setInputs(s.inputs);
        }
    }
}

} // namespace rx::sim
