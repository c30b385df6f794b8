/*
 * Formats module addresses as row text and reads the leading number back out of such text.
 */
#include "link/modulestate.h"

#include <limits>

namespace rx {

QString rowText(int address)
{
    // Address 26 gives "026(1AH)".
    return QStringLiteral("%1(%2H)")
        .arg(address, 3, 10, QLatin1Char('0'))
        .arg(QString::number(address, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

int leadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long long v = 0;
    // Capping at each digit keeps v from overflowing however long the text is: "12345678" stops at
    // 1000000. Digits outside ASCII end the number.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        v = std::min<long long>(v * 10 + text[i].digitValue(), 1'000'000);
    v = negative ? -v : v;
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace rx
