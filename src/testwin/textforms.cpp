#include "testwin/textforms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace rx {
namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A finite non-zero value rounded to 15 significant digits: its digits without trailing zeros
// and the decimal exponent of the first digit (value = 0.d1d2... x 10^(exponent + 1)).
struct Digits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Digits significantDigits(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    const std::string s(buf);           // d.dddddddddddddde[+-]XX
    const auto e = s.find('e');
    Digits d;
    d.negative = value < 0;
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.exponent = std::stoi(s.substr(e + 1));
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// The digits written out without exponent; 'leadingZero' puts "0" before the point below 1.
QString plainDecimal(const Digits& d, bool leadingZero)
{
    std::string out;
    const int n = int(d.digits.size());
    if (d.exponent >= 0) {
        const int whole = d.exponent + 1;
        out = d.digits.substr(0, std::min(n, whole));
        if (n < whole)
            out.append(std::size_t(whole - n), '0');
        if (n > whole)
            out += '.' + d.digits.substr(std::size_t(whole));
    } else {
        out = leadingZero ? "0." : ".";
        out.append(std::size_t(-d.exponent - 1), '0');
        out += d.digits;
    }
    return QString::fromLatin1(out.c_str());
}

} // namespace

double numericValue(const QString& text)
{
    const int n = int(text.size());
    int i = 0;
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::string number;
    int mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        number += char(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        number += '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            number += char(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        int j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent += char(text[j++].unicode());
        const auto start = exponent.size();
        while (j < n && isDigit(text[j]))
            exponent += char(text[j++].unicode());
        if (exponent.size() > start)
            number += exponent;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (ec != std::errc())
        return 0;
    return negative ? -value : value;
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    const Digits d = significantDigits(value);
    QString out = d.negative ? QStringLiteral("-") : QString();
    if (d.exponent < -4 || d.exponent >= 15) {
        out += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1)
            out += QLatin1Char('.') + QString::fromLatin1(d.digits.c_str() + 1);
        out += d.exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
        out += QString::number(std::abs(d.exponent)).rightJustified(2, QLatin1Char('0'));
        return out;
    }
    return out + plainDecimal(d, true);
}

QString fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    decimals = std::max(decimals, 0);
    // The value is rounded as the decimal it shows at 15 significant digits, so a quantity
    // such as 49.050 (49.04999... in binary) is a half and rounds away from zero: 49.1.
    std::string units; // the magnitude in units of the last decimal shown, rounded
    bool negative = false;
    if (value != 0) { // a negative zero shows no sign
        const Digits d = significantDigits(value);
        negative = d.negative;
        const int n = int(d.digits.size());
        const int kept = d.exponent + 1 + decimals; // digits at or above the last decimal
        if (kept > 0) {
            units = d.digits.substr(0, std::size_t(std::min(n, kept)));
            units.append(std::size_t(std::max(0, kept - n)), '0');
        }
        if (kept >= 0 && kept < n && d.digits[std::size_t(kept)] >= '5') {
            int i = int(units.size()) - 1;
            for (; i >= 0 && units[std::size_t(i)] == '9'; --i)
                units[std::size_t(i)] = '0';
            if (i >= 0)
                ++units[std::size_t(i)];
            else
                units.insert(units.begin(), '1');
        }
    }
    if (units.size() < std::size_t(decimals) + 1)
        units.insert(0, std::size_t(decimals) + 1 - units.size(), '0');
    if (decimals > 0)
        units.insert(units.size() - std::size_t(decimals), 1, '.');
    return (negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(units.c_str());
}

QString signedFixedText(const QString& sign, double magnitude, int decimals)
{
    return sign + fixedText(magnitude, decimals);
}

QString ratioText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral(" 0") : QLatin1Char(' ') + QString::number(value);
    const Digits d = significantDigits(value);
    return (d.negative ? QStringLiteral("-") : QStringLiteral(" ")) + plainDecimal(d, false);
}

double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double diff = value - below;
    if (diff < 0.5)
        return below;
    if (diff > 0.5)
        return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

int pollingIntervalMs(const QString& text)
{
    const double ms = roundHalfEven(numericValue(text));
    if (!(ms > 0))
        return 0;
    return ms > 65535 ? 65535 : int(ms);
}

} // namespace rx
