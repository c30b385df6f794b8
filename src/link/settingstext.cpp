/*
 * Converts the port's settings text to and from PortSettings, and to and from the dialog's
 * selections. parseSettings splits at the commas and refuses what it cannot read, while
 * selectionFromSettings and speedText count characters back from the end and check no syntax.
 * Those two therefore need the compact form that settingsText writes, without spaces and with
 * one-digit data bits.
 */
#include "link/settingstext.h"

namespace rx {

std::optional<PortSettings> parseSettings(const QString& text)
{
    const QStringList f = text.split(QLatin1Char(','));
    // The split keeps empty fields, so "9600,,8,1" passes this count and is refused below for its
    // parity.
    if (f.size() != 4)
        return std::nullopt;
    bool okBaud = false, okBits = false;
    PortSettings s;
    s.baud = f[0].trimmed().toInt(&okBaud);
    const QString p = f[1].trimmed().toLower();
    s.dataBits = f[2].trimmed().toInt(&okBits);
    s.stopBits = f[3].trimmed();
    // The size test stands before p[0], which would otherwise index an empty string. The data bits
    // need only be an integer here.
    if (!okBaud || s.baud <= 0 || !okBits || p.size() != 1 || !QStringLiteral("eonms").contains(p[0]))
        return std::nullopt;
    s.parity = p[0];
    if (s.stopBits != QLatin1String("1") && s.stopBits != QLatin1String("1.5") && s.stopBits != QLatin1String("2"))
        return std::nullopt;
    return s;
}

QString settingsText(const PortSettings& s)
{
    return QStringLiteral("%1,%2,%3,%4").arg(s.baud).arg(s.parity.toLower()).arg(s.dataBits).arg(s.stopBits);
}

int bitsPerCharacter(const PortSettings& s)
{
    const int parity = s.parity == QLatin1Char('n') ? 0 : 1;
    // "1.5" counts as two whole stop bits: "19200,e,8,1.5" gives 1 + 8 + 1 + 2 = 12.
    const int stop = s.stopBits == QLatin1String("1") ? 1 : 2;
    return 1 + s.dataBits + parity + stop;
}

const QStringList& portEntries()
{
    static const QStringList l{"Com1", "Com2", "Com3", "Com4"};
    return l;
}
const QStringList& speedEntries()
{
    static const QStringList l{"1200", "2400", "4800", "9600", "19200", "57600"};
    return l;
}
const QStringList& dataBitsEntries()
{
    static const QStringList l{"4", "5", "6", "7", "8"};
    return l;
}
const QStringList& parityEntries()
{
    static const QStringList l{"Even", "Odd", "None", "Mark", "Space"};
    return l;
}
const QStringList& stopBitsEntries()
{
    static const QStringList l{"1", "1.5", "2"};
    return l;
}

SettingsSelection selectionFromSettings(const QString& s)
{
    SettingsSelection sel;
    const int d = s.contains(QLatin1Char('.')) ? 2 : 0;
    const int L = s.size();
    // Positions are counted from 1.
    auto at = [&](int pos) { return pos >= 1 && pos <= L ? QString(s[pos - 1]) : QString(); };
    // "19200,e,8,1.5" has L = 13 and d = 2: five characters of speed, the parity at 7, the data
    // bits at 9, and the last three are the stop bits.
    const int speedLen = L - d - 6;
    if (speedLen > 0)
        sel.speed = s.left(speedLen);
    const QString p = at(L - d - 4);
    // Only lower-case letters match, so "4800,E,8,2" selects no parity.
    switch (p.isEmpty() ? 0 : p[0].unicode()) {
    case 'e': sel.parity = QStringLiteral("Even"); break;
    case 'o': sel.parity = QStringLiteral("Odd"); break;
    case 'n': sel.parity = QStringLiteral("None"); break;
    case 'm': sel.parity = QStringLiteral("Mark"); break;
    case 's': sel.parity = QStringLiteral("Space"); break;
    default: break;
    }
    sel.dataBits = at(L - d - 2);
    sel.stopBits = s.right(d + 1);
    // Values the lists do not hold select nothing.
    if (!speedEntries().contains(sel.speed))
        sel.speed.clear();
    if (!dataBitsEntries().contains(sel.dataBits))
        sel.dataBits.clear();
    if (!stopBitsEntries().contains(sel.stopBits))
        sel.stopBits.clear();
    return sel;
}

QString settingsFromSelection(const QString& speed, const QString& parity, const QString& dataBits,
                              const QString& stopBits)
{
    // An empty selection leaves an empty field, as in "4800,,8,2", which parseSettings refuses.
    return speed.trimmed() + QLatin1Char(',') + parity.left(1) + QLatin1Char(',') + dataBits.trimmed()
           + QLatin1Char(',') + stopBits.trimmed();
}

QString speedText(const QString& settings)
{
    const int L = settings.size();
    const int n = settings.contains(QLatin1Char('.')) ? L - 8 : L - 6;
    return n > 0 ? settings.left(n) : QString();
}

} // namespace rx
