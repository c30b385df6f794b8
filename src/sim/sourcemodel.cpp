/*
 * Turns command lines into the settings of a simulated three-phase source and hands these to the
 * modules of a line. handle() passes a line of the ASCII dialect on whole and splits others into
 * commands, which scpi() looks up in the dialect's header table, checks, and then answers from the
 * state or carries out. Angles are kept in one sense whatever the dialect and converted on the way
 * in and out. Settings also mark which quantities have been driven, and applyTo() writes only
 * those, so a change reaches the modules when it is next called.
 */
#include "sim/sourcemodel.h"

#include <QRegularExpression>
#include <cmath>
#include <vector>

#include "sim/power.h"
#include "sim/switchinputs.h"
#include "sim/transducers.h"
#include "sim/virtualline.h"

namespace rx::sim {
namespace {

// Names are looked up in both directions here, and dialectNames() lists them in this order.
const std::pair<SourceDialect, const char*> kDialects[] = {
    {SourceDialect::Virtual, "virtual-source"},
    {SourceDialect::PowerCalibrator, "power-calibrator"},
    {SourceDialect::AcSource, "ac-source"},
    {SourceDialect::Ascii, "ascii-source"},
};

// One mnemonic of a header: its short form (the upper-case letters of its long form), its
// long form, whether it may be left out, and whether it takes a numeric suffix (a phase).
struct Node {
    QString shortForm;
    QString longForm;
    bool optional = false;
    bool suffix = false;
};

// "[SOURce] VOLTage# [LEVel]" as nodes; "#" marks a numeric suffix.
std::vector<Node> nodes(const char* pattern)
{
    std::vector<Node> out;
    for (QString word : QString::fromLatin1(pattern).split(QLatin1Char(' '))) {
        Node n;
        n.optional = word.startsWith(QLatin1Char('['));
        n.suffix = word.endsWith(QLatin1Char('#'));
        word.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('#'));
        // Anything not lower-case goes into the short form, so the asterisk of "*IDN" stays.
        // "[SOURce]" gives SOUR and SOURCE, optional; "VOLTage#" gives VOLT and VOLTAGE with a
        // suffix. The brackets and "#" must be gone by now or they would be kept too.
        for (QChar c : word)
            if (!c.isLower())
                n.shortForm += c;
        n.longForm = word.toUpper();
        out.push_back(n);
    }
    return out;
}

// Whether the words match the pattern from node i and word j on; a suffix found is kept.
bool matches(const std::vector<Node>& pattern, std::size_t i, const QStringList& words, qsizetype j, int* suffix)
{
    // The pattern is used up, which is a match only if the words are too: "VOLT:RANG" fails
    // against "[SOURce] VOLTage [LEVel]" because RANG is left over, and the search goes on to the
    // row with RANGe.
    if (i == pattern.size())
        return j == words.size();
    const Node& n = pattern[i];
    if (j < words.size()) {
        QString w = words[j].toUpper();
        int number = 0;
        // Trailing digits are cut off before the name is compared: "VOLT2" becomes VOLT and 2.
        // Without digits the number is 0, which scpi() reads as phase 1.
        if (n.suffix) {
            qsizetype k = w.size();
            while (k > 0 && w[k - 1].isDigit())
                --k;
            number = k < w.size() ? w.mid(k).toInt() : 0;
            w.truncate(k);
        }
        // Only the exact short or long form counts, so "VOLTA" is refused. The suffix is stored
        // once the rest has matched as well, so a failed attempt leaves the caller's value alone.
        if ((w == n.shortForm || w == n.longForm) && matches(pattern, i + 1, words, j + 1, suffix)) {
            if (n.suffix)
                *suffix = number;
            return true;
        }
    }
    // An optional node is skipped without using up a word. "FREQ" against "[SOURce] FREQuency"
    // fails on the first node, skips it and matches the second.
    return n.optional && matches(pattern, i + 1, words, j, suffix);
}

enum class Param { None, Number, Hex, Word };
// Which phases a setting goes to: every one, the header's suffix, the selected one.
enum class Addr { All, Suffix, Selected };

// An id stands for a quantity, not for a header. Phas is the current's angle and VoltAngle the
// voltage's in each table, so the AC source's "PHASe" maps to VoltAngle and its "PHASe CURRent" to
// Phas.
enum Id {
    Idn,
    Rst,
    Cls,
    Opc,
    Err,
    Rem,
    Loc,
    Volt,
    VoltRange,
    Curr,
    CurrRange,
    Phas,
    VoltAngle,
    Freq,
    Dig,
    Outp,
    Wir,
    Nsel,
    Coup
};

struct Entry {
    std::vector<Node> header;
    Param param; // what a setting takes; None: a plain command
    bool query;  // whether it may be asked
    bool set;    // whether it may be given as a command
    int id;
    Addr addr = Addr::All;
};

std::vector<Entry> common()
{
    return {
        {nodes("*IDN"), Param::None, true, false, Idn},
        {nodes("*RST"), Param::None, false, true, Rst},
        {nodes("*CLS"), Param::None, false, true, Cls},
        {nodes("*OPC"), Param::None, true, true, Opc},
        {nodes("SYSTem ERRor [NEXT]"), Param::None, true, false, Err},
        {nodes("SYSTem REMote"), Param::None, false, true, Rem},
        {nodes("SYSTem LOCal"), Param::None, false, true, Loc},
        {nodes("OUTPut [STATe]"), Param::Word, true, true, Outp},
        {nodes("[SOURce] FREQuency"), Param::Number, true, true, Freq},
    };
}

std::vector<Entry> with(std::vector<Entry> entries, std::vector<Entry> more)
{
    for (Entry& e : more)
        entries.push_back(std::move(e));
    return entries;
}

// The tables are built on the first call and live until the program ends, so scpi() may keep a
// pointer to a row. Within a table the first matching row wins. Ascii shares the default only to
// complete the switch, since handle() sends its lines elsewhere.
const std::vector<Entry>& table(SourceDialect dialect)
{
    static const std::vector<Entry> virtualSource =
        with(common(), {
                           {nodes("[SOURce] VOLTage [LEVel]"), Param::Number, true, true, Volt},
                           {nodes("[SOURce] VOLTage RANGe"), Param::Number, true, true, VoltRange},
                           {nodes("[SOURce] CURRent [LEVel]"), Param::Number, true, true, Curr},
                           {nodes("[SOURce] CURRent RANGe"), Param::Number, true, true, CurrRange},
                           {nodes("[SOURce] PHASe"), Param::Number, true, true, Phas},
                           {nodes("[SOURce] DIGital [DATA]"), Param::Hex, true, true, Dig},
                       });
    static const std::vector<Entry> calibrator =
        with(common(), {
                           {nodes("[SOURce] VOLTage# [LEVel]"), Param::Number, true, true, Volt, Addr::Suffix},
                           {nodes("[SOURce] VOLTage# RANGe"), Param::Number, true, true, VoltRange, Addr::Suffix},
                           {nodes("[SOURce] CURRent# [LEVel]"), Param::Number, true, true, Curr, Addr::Suffix},
                           {nodes("[SOURce] CURRent# RANGe"), Param::Number, true, true, CurrRange, Addr::Suffix},
                           {nodes("[SOURce] PHASe# [ANGLe]"), Param::Number, true, true, Phas, Addr::Suffix},
                           {nodes("[SOURce] PHASe# VOLTage"), Param::Number, true, true, VoltAngle, Addr::Suffix},
                           {nodes("[SOURce] WIRing"), Param::Word, true, true, Wir},
                       });
    static const std::vector<Entry> acSource =
        with(common(), {
                           {nodes("INSTrument NSELect"), Param::Number, true, true, Nsel},
                           {nodes("INSTrument COUPle"), Param::Word, true, true, Coup},
                           {nodes("[SOURce] VOLTage [LEVel] [IMMediate] [AMPLitude]"), Param::Number, true, true, Volt,
                            Addr::Selected},
                           {nodes("[SOURce] VOLTage RANGe"), Param::Number, true, true, VoltRange, Addr::Selected},
                           {nodes("[SOURce] CURRent [LEVel] [IMMediate] [AMPLitude]"), Param::Number, true, true, Curr,
                            Addr::Selected},
                           {nodes("[SOURce] CURRent RANGe"), Param::Number, true, true, CurrRange, Addr::Selected},
                           {nodes("[SOURce] PHASe [ADJust]"), Param::Number, true, true, VoltAngle, Addr::Selected},
                           {nodes("[SOURce] PHASe CURRent"), Param::Number, true, true, Phas, Addr::Selected},
                           {nodes("SYSTem CONFigure NOUTputs"), Param::Word, true, true, Wir},
                       });
    switch (dialect) {
    case SourceDialect::PowerCalibrator: return calibrator;
    case SourceDialect::AcSource: return acSource;
    case SourceDialect::Virtual:
    case SourceDialect::Ascii: break;
    }
    return virtualSource;
}

// How a dialect takes angles: sign +1 where a positive angle is a lag (of the current behind
// its voltage, of a voltage behind phase 1's), -1 where it is a lead; and within which bounds.
struct Angles {
    double sign;
    double low;
    double high;
};

// The bounds apply to the number as the dialect writes it, before the sign is applied. The
// calibrator counts leads as positive, so its current angle of 30 is kept as a lag of -30.
Angles anglesOf(SourceDialect dialect)
{
    switch (dialect) {
    case SourceDialect::PowerCalibrator: return {-1, -360, 360};
    case SourceDialect::AcSource: return {1, 0, 360};
    case SourceDialect::Ascii: return {1, -180, 180};
    case SourceDialect::Virtual: break;
    }
    return {1, -360, 360};
}

// The wiring words of the dialects that have them.
std::optional<SourceModel::Wiring> wiringNamed(SourceDialect dialect, const QString& word)
{
    using W = SourceModel::Wiring;
    const std::pair<const char*, W> calibrator[] = {
        {"1P2W", W::SinglePhase}, {"3P3W", W::ThreeWire}, {"3P4W", W::FourWire}};
    const std::pair<const char*, W> acSource[] = {{"1", W::SinglePhase}, {"3", W::FourWire}};
    const std::pair<const char*, W> ascii[] = {{"2", W::SinglePhase}, {"3", W::ThreeWire}, {"4", W::FourWire}};
    const auto find = [&word](const auto& words) -> std::optional<W> {
        for (const auto& [name, w] : words)
            if (word == QLatin1String(name))
                return w;
        return std::nullopt;
    };
    switch (dialect) {
    case SourceDialect::PowerCalibrator: return find(calibrator);
    case SourceDialect::AcSource: return find(acSource);
    case SourceDialect::Ascii: return find(ascii);
    case SourceDialect::Virtual: break;
    }
    return std::nullopt;
}

// Inverts wiringNamed() by trying each word, which works because a dialect has at most one word
// for a wiring. For the AC source and FourWire, "1" gives SinglePhase, "2" nothing and "3" the
// match. A dialect without wiring words gives an empty string.
QString wiringWord(SourceDialect dialect, SourceModel::Wiring wiring)
{
    for (const char* word : {"1P2W", "3P3W", "3P4W", "1", "2", "3", "4"})
        if (wiringNamed(dialect, QLatin1String(word)) == wiring)
            return QLatin1String(word);
    return QString();
}

// Seven significant digits without trailing zeros: 230 gives "230". Very small or large values
// turn to exponents, as 0.000001 to "1e-06".
QString number(double v) { return QString::number(v, 'g', 7); }

// An angle within -180 .. 180.
double signedAngle(double degrees)
{
    // remainder() takes the nearest whole turn, so 270 becomes -90 and 540 becomes -180. The next
    // line turns -180 into 180, leaving one form for the half turn, and a negative zero into a
    // plain one.
    degrees = std::remainder(degrees, 360.0);
    return degrees == -180 ? 180.0 : degrees == 0 ? 0.0 : degrees;
}

// An angle as a dialect gives it back: within 0 .. 360 where it takes no negative one.
double given(const Angles& angles, double degrees)
{
    // fmod() keeps the sign of its argument, hence the added turn: -90 becomes 270 for the AC
    // source. Other dialects get the angle unfolded.
    if (angles.low >= 0) {
        degrees = std::fmod(degrees, 360.0);
        if (degrees < 0)
            degrees += 360;
    }
    // Negating a zero angle gives -0.0, which would be printed as "-0"; the comparison holds for
    // it too and replaces it.
    return degrees == 0 ? 0.0 : degrees;
}

bool inRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

} // namespace

QString dialectName(SourceDialect dialect)
{
    for (const auto& [d, name] : kDialects)
        if (d == dialect)
            return QLatin1String(name);
    return QString();
}

// The comparison is exact, case included; an unknown name gives an empty optional.
std::optional<SourceDialect> dialectNamed(const QString& name)
{
    for (const auto& [d, text] : kDialects)
        if (name == QLatin1String(text))
            return d;
    return std::nullopt;
}

QStringList dialectNames()
{
    QStringList out;
    for (const auto& [d, name] : kDialects)
        out << QLatin1String(name);
    return out;
}

SourceModel::SourceModel(SourceDialect dialect) : m_dialect(dialect)
{
    switch (dialect) {
    case SourceDialect::Virtual: identity = QStringLiteral("RX-M Bench,Virtual standard source,0,1.0"); break;
    case SourceDialect::PowerCalibrator: identity = QStringLiteral("RX-M Bench,Virtual power calibrator,0,1.0"); break;
    case SourceDialect::AcSource: identity = QStringLiteral("RX-M Bench,Virtual AC source,0,1.0"); break;
    case SourceDialect::Ascii: identity = QStringLiteral("ID=RX-M Bench VS-ASCII 1.0"); break;
    }
}

QString SourceModel::terminator() const
{
    return m_dialect == SourceDialect::Ascii ? QStringLiteral("\r") : QStringLiteral("\n");
}

QStringList SourceModel::handle(const QString& line)
{
    QStringList answers;
    if (m_dialect == SourceDialect::Ascii) {
        if (const QString text = line.trimmed(); !text.isEmpty())
            ascii(text, &answers);
        return answers;
    }
    // Each part is matched from the root, with nothing carried over from the one before: after
    // "VOLT:LEV 1" a following "RANG 2" is an undefined header. A failing part stops neither the
    // later ones nor undoes the earlier ones, and empty parts are skipped without an error.
    for (const QString& part : line.split(QLatin1Char(';'))) {
        const QString text = part.trimmed();
        if (!text.isEmpty())
            scpi(text, &answers);
    }
    return answers;
}

void SourceModel::error(int code, const char* text)
{
    // The 20th error is stored as the overflow entry and further ones are dropped. Once a query
    // has taken the oldest, the next error fills the last place and is again stored as an
    // overflow.
    if (int(m_errors.size()) >= kQueueSize)
        return;
    if (int(m_errors.size()) == kQueueSize - 1)
        m_errors.push_back(QStringLiteral("-350,\"Queue overflow\""));
    else
        m_errors.push_back(QStringLiteral("%1,\"%2\"").arg(code).arg(QLatin1String(text)));
}

void SourceModel::reset()
{
    // The remote state and the error queue survive a reset.
    m_state = State();
    // Everything counts as driven afterwards, so that applyTo() carries the defaults to the
    // modules: levels of 0 because the output is off, no phase angle, 50 Hz and open inputs.
    m_driven = {true, true, true, true};
}

// Phase A exists in each wiring, and -1, meaning every phase, is accepted even in single-phase
// wiring.
bool SourceModel::wired(int phase) const { return phase <= 0 || m_state.wiring != Wiring::SinglePhase; }

SourceModel::Outcome SourceModel::set(Quantity quantity, int phase, double value)
{
    if (!wired(phase))
        return Outcome::Conflict;
    // Changes go to a copy that replaces the state only after each phase has passed. With ranges
    // of 100, 100 and 10 V, setting 50 V on all phases fails at the third, whose limit is 12 V,
    // and leaves the first two as they were.
    State s = m_state;
    const int first = phase < 0 ? 0 : phase;
    const int last = phase < 0 ? 2 : phase;
    for (int p = first; p <= last; ++p) {
        switch (quantity) {
        case Quantity::Voltage:
        case Quantity::Current: {
            const bool volts = quantity == Quantity::Voltage;
            if (!inRange(value, 0, 1.2 * (volts ? s.voltageRange[p] : s.currentRange[p])))
                return Outcome::OutOfRange;
            (volts ? s.volts : s.amps)[p] = value;
            break;
        }
        case Quantity::VoltageRange:
        case Quantity::CurrentRange:
            // The lower bound above zero matters: applyTo() divides by the ranges.
            if (!inRange(value, 1e-6, 1e6))
                return Outcome::OutOfRange;
            (quantity == Quantity::VoltageRange ? s.voltageRange : s.currentRange)[p] = value;
            // A range below the level leaves the level at the range's most.
            s.volts[p] = std::min(s.volts[p], 1.2 * s.voltageRange[p]);
            // Both pairs are clamped whichever range was set; the pair with the unchanged range is
            // within its limit already. With 230 V on a 250 V range, a new range of 100 V leaves
            // 120 V.
            s.amps[p] = std::min(s.amps[p], 1.2 * s.currentRange[p]);
            break;
        // Angles are not checked here: scpi() holds them to the dialect's bounds before calling.
        // The current's angle is kept unfolded, so -350 stays -350.
        case Quantity::Phase: s.phaseDeg[p] = value; break;
        case Quantity::VoltageAngle: s.voltageAngleDeg[p] = signedAngle(value); break;
        }
    }
    // A new range counts as driving the levels as well, because modules are given level divided by
    // range.
    const bool angle = quantity == Quantity::Phase || quantity == Quantity::VoltageAngle;
    (angle ? m_driven.phase : m_driven.levels) = true;
    m_state = s;
    return Outcome::Done;
}

void SourceModel::scpi(const QString& text, QStringList* answers)
{
    // The first white space, blank or tab, parts header from parameter, so a query's "?" has to
    // stand directly at the end of the header.
    const qsizetype space = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    QString header = space < 0 ? text : text.left(space);
    const QString param = space < 0 ? QString() : text.mid(space + 1).trimmed();
    const bool query = header.endsWith(QLatin1Char('?'));
    if (query)
        header.chop(1);
    // One leading colon may be given and means nothing, as matching starts from the root anyway.
    if (header.startsWith(QLatin1Char(':')))
        header.remove(0, 1);
    const QStringList words = header.split(QLatin1Char(':'));
    const Entry* entry = nullptr;
    int suffix = 0;
    for (const Entry& e : table(m_dialect))
        if (matches(e.header, 0, words, 0, &suffix)) {
            entry = &e;
            break;
        }
    // A known header in a form its row does not allow is reported as undefined too, such as "*IDN"
    // without "?" or "*RST?".
    if (!entry || (query && !entry->query) || (!query && !entry->set)) {
        error(-113, "Undefined header");
        return;
    }
    if (suffix > 3) {
        error(-114, "Header suffix out of range");
        return;
    }
    // Queries and plain commands take no parameter, other settings need one: "*RST 1" gives -108
    // and a bare "VOLT" -109.
    if (query || entry->param == Param::None) {
        if (!param.isEmpty()) {
            error(-108, "Parameter not allowed");
            return;
        }
    } else if (param.isEmpty()) {
        error(-109, "Missing parameter");
        return;
    }
    const Angles angles = anglesOf(m_dialect);
    int phase = -1;
    // The phase becomes an index from 0, or -1 for every phase. "VOLT3" gives 2; a bare "VOLT" in
    // the calibrator's dialect has suffix 0, is raised to 1 and gives 0.
    switch (entry->addr) {
    case Addr::All: break;
    case Addr::Suffix: phase = std::max(suffix, 1) - 1; break;
    case Addr::Selected: phase = m_state.coupled ? -1 : m_state.selected; break;
    }
    const int read = std::max(phase, 0); // the phase a query gives

    // Queries are answered before the remote check below, so they work in local as well.
    if (query) {
        const State& s = m_state;
        switch (entry->id) {
        case Idn: *answers << identity; break;
        case Opc: *answers << QStringLiteral("1"); break;
        case Err:
            if (m_errors.empty()) {
                *answers << QStringLiteral("0,\"No error\"");
            } else {
                *answers << m_errors.front();
                // Reading an error takes it out of the queue, so repeated queries walk from the
                // oldest to "No error".
                m_errors.pop_front();
            }
            break;
        case Volt: *answers << number(s.volts[read]); break;
        case VoltRange: *answers << number(s.voltageRange[read]); break;
        case Curr: *answers << number(s.amps[read]); break;
        case CurrRange: *answers << number(s.currentRange[read]); break;
        case Phas: *answers << number(given(angles, angles.sign * s.phaseDeg[read])); break;
        // Voltage angles are kept positive ahead, current angles positive lagging, hence the
        // opposite sign to the line above. For the AC source phase B's -120 reads 120, and phase
        // C's 120 turns to -120 and reads 240.
        case VoltAngle: *answers << number(given(angles, -angles.sign * s.voltageAngleDeg[read])); break;
        case Freq: *answers << number(s.frequencyHz); break;
        case Dig: *answers << QStringLiteral("%1").arg(s.inputs, 2, 16, QLatin1Char('0')).toUpper(); break;
        case Outp: *answers << (s.output ? QStringLiteral("1") : QStringLiteral("0")); break;
        case Wir: *answers << wiringWord(m_dialect, s.wiring); break;
        case Nsel: *answers << QString::number(s.selected + 1); break;
        case Coup: *answers << (s.coupled ? QStringLiteral("ALL") : QStringLiteral("NONE")); break;
        }
        return;
    }

    // These commands work in local too. SYSTem:REMote has to, or the calibrator could never leave
    // local. The check comes before the parameter is read, so a malformed number in local gives
    // -221, not -104.
    const bool control =
        entry->id == Rst || entry->id == Cls || entry->id == Opc || entry->id == Rem || entry->id == Loc;
    if (m_dialect == SourceDialect::PowerCalibrator && !m_remote && !control) {
        error(-221, "Settings conflict");
        return;
    }
    double v = 0;
    if (entry->param == Param::Number) {
        bool ok = false;
        // The whole text must be a number with a decimal point: "230 V" is a data type error, as
        // units are not taken.
        v = param.toDouble(&ok);
        if (!ok) {
            error(-104, "Data type error");
            return;
        }
    }
    const auto outcome = [this](Outcome o) {
        if (o == Outcome::OutOfRange)
            error(-222, "Data out of range");
        else if (o == Outcome::Conflict)
            error(-221, "Settings conflict");
    };
    const QString word = param.toUpper();
    switch (entry->id) {
    case Rst: reset(); return;
    case Cls: m_errors.clear(); return;
    // Nothing is ever pending, since a command is finished before the next is looked at; for the
    // same reason the query answers 1 at once.
    case Opc: return;
    case Rem: m_remote = true; return;
    case Loc: m_remote = false; return;
    case Volt: outcome(set(Quantity::Voltage, phase, v)); return;
    case Curr: outcome(set(Quantity::Current, phase, v)); return;
    case VoltRange: outcome(set(Quantity::VoltageRange, phase, v)); return;
    case CurrRange: outcome(set(Quantity::CurrentRange, phase, v)); return;
    case Phas:
    case VoltAngle:
        // The check is on the angle as written, since set() does not check angles and the sign is
        // applied only afterwards.
        if (!inRange(v, angles.low, angles.high)) {
            error(-222, "Data out of range");
            return;
        }
        // Undoes the sign rules of the queries: "PHAS 120" on the AC source stores a voltage angle
        // of -120, and "PHAS2:VOLT -120" on the calibrator stores the same.
        outcome(entry->id == Phas ? set(Quantity::Phase, phase, angles.sign * v)
                                  : set(Quantity::VoltageAngle, phase, -angles.sign * v));
        return;
    case Freq:
        if (!inRange(v, 10, 1000)) {
            error(-222, "Data out of range");
            return;
        }
        m_state.frequencyHz = v;
        m_driven.frequency = true;
        return;
    case Dig: {
        bool ok = false;
        const uint bits = param.toUInt(&ok, 16);
        // Two digits at most keep the value within the eight bits of the inputs. "A5" closes
        // inputs 1, 3, 6 and 8; "0x5" is too long.
        if (!ok || param.size() > 2) {
            error(-104, "Data type error");
            return;
        }
        m_state.inputs = std::uint8_t(bits);
        m_driven.inputs = true;
        return;
    }
    case Outp:
        if (word == QLatin1String("ON") || word == QLatin1String("1"))
            m_state.output = true;
        else if (word == QLatin1String("OFF") || word == QLatin1String("0"))
            m_state.output = false;
        else {
            error(-224, "Illegal parameter value");
            return;
        }
        // Switching changes what the modules see even if no level was ever set, because applyTo()
        // gives zeros while the output is off.
        m_driven.levels = true;
        return;
    case Wir:
        if (const std::optional<Wiring> w = wiringNamed(m_dialect, word)) {
            m_state.wiring = *w;
            // Phases 2 and 3 are refused in this wiring, so a selection left on one of them would
            // make each later uncoupled setting a conflict. Their stored levels are kept.
            if (*w == Wiring::SinglePhase)
                m_state.selected = 0;
        } else {
            error(-224, "Illegal parameter value");
        }
        return;
    case Nsel:
        // Comparing the number before converting it refuses fractions such as 1.5, which a cast
        // would cut to 1.
        if (v != 1 && v != 2 && v != 3)
            error(-222, "Data out of range");
        else if (!wired(int(v) - 1))
            error(-221, "Settings conflict");
        else
            m_state.selected = int(v) - 1;
        return;
    case Coup:
        if (word == QLatin1String("ALL") || word == QLatin1String("NONE"))
            m_state.coupled = word == QLatin1String("ALL");
        else
            error(-224, "Illegal parameter value");
        return;
    // Their rows allow queries only, so the header check has turned them away before; they stand
    // here to complete the switch.
    case Idn:
    case Err: return;
    }
}

void SourceModel::applyTo(VirtualLine& line) const
{
    const State& s = m_state;
    std::array<double, 3> voltage{};
    std::array<double, 3> current{};
    for (int p = 0; p < 3; ++p) {
        // Modules get fractions of the range, 1.0 being 100 %: 115 V on a 230 V range gives 0.5.
        // The stored volts and amps stay as they are while the output is off, so switching it on
        // brings them back.
        voltage[p] = s.output ? s.volts[p] / s.voltageRange[p] : 0.0;
        current[p] = s.output ? s.amps[p] / s.currentRange[p] : 0.0;
    }
    for (const auto& m : line.modules()) {
        // Each module is served by the first behaviour that fits, and a module with none of these
        // is left alone. A quantity not yet driven keeps the value the module has.
        if (auto* power = m->behaviourAs<PowerTransducer>()) {
            // The module's own phase order: A; A and C; A, B and C.
            static const std::array<std::array<int, 3>, 3> order{{{0, 0, 0}, {0, 2, 0}, {0, 1, 2}}};
            // The clamp keeps the index within the three rows. With fractions of 0.5, 0.6 and 0.7,
            // a two-phase module gets 0.5, 0.7 and 0.5, the last only filling the unused place.
            const auto& phases = order[std::clamp(power->layout().phases, 1, 3) - 1];
            if (m_driven.levels) {
                for (int k = 0; k < 3; ++k) {
                    power->signal.voltage[k] = voltage[phases[k]];
                    power->signal.current[k] = current[phases[k]];
                }
            }
            if (m_driven.phase)
                power->signal.phaseDeg = s.phaseDeg[0];
            if (m_driven.frequency)
                power->signal.frequencyHz = s.frequencyHz;
        } else if (auto* single = m->behaviourAs<SingleChannel>()) {
            if (m_driven.levels)
                single->signal = SingleChannel::measuresCurrent(m->model()) ? current[0] : voltage[0];
        } else if (auto* currents = m->behaviourAs<ThreePhaseCurrent>()) {
            if (m_driven.levels)
                currents->signal = current;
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
