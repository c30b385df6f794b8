#include "testwin/textforms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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
    // d.dddddddddddddde[+-]XX, rounded as printf's %.14e rounds, without its cost.
    char buf[40];
    const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(buf), end, 'e');
    Digits d;
    d.negative = value < 0;
    d.digits.reserve(15);
    d.digits += buf[0];
    d.digits.append(buf + 2, std::size_t(e - (buf + 2)));
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, d.exponent);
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

namespace {

// The leading number of a text as written, and its value as a double (0 for none, and for a
// number beyond the range of a double).
struct LeadingNumber {
    bool negative = false;
    std::string digits;        // the mantissa's digits, the point left out
    int fractionDigits = 0;    // how many of them follow the point
    std::int64_t exponent = 0; // the written exponent (held at +-10^15, beyond any double)
    double value = 0;
};

// The text with the full-width digits, signs, point and blank of a Chinese input method
// ("２２０", "－５．５") in their ASCII forms, as the leading-number rule reads them.
QString asciiForms(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'\uFF10' && u <= u'\uFF19')
            c = QChar(u'0' + (u - u'\uFF10'));
        else if (u == u'\uFF0B')
            c = QLatin1Char('+');
        else if (u == u'\uFF0D')
            c = QLatin1Char('-');
        else if (u == u'\uFF0E')
            c = QLatin1Char('.');
        else if (u == u'\u3000')
            c = QLatin1Char(' ');
    }
    return out;
}

LeadingNumber leadingNumber(const QString& typed)
{
    const QString text = asciiForms(typed);
    LeadingNumber out;
    const int n = int(text.size());
    int i = 0;
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        out.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::string number;
    while (i < n && isDigit(text[i]))
        number += char(text[i++].unicode());
    if (i < n && text[i] == QLatin1Char('.')) {
        number += '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            number += char(text[i++].unicode());
            ++out.fractionDigits;
        }
    }
    out.digits = number;
    std::erase(out.digits, '.');
    if (out.digits.empty())
        return out;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        int j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent += char(text[j++].unicode());
        const auto start = exponent.size();
        while (j < n && isDigit(text[j])) {
            out.exponent = std::min<std::int64_t>(out.exponent * 10 + (text[j].unicode() - '0'), 1'000'000'000'000'000);
            exponent += char(text[j++].unicode());
        }
        if (exponent.size() > start) {
            number += exponent;
            if (exponent[1] == '-')
                out.exponent = -out.exponent;
        }
    }
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), out.value);
    (void)end;
    if (ec != std::errc())
        out.value = 0;
    else if (out.negative)
        out.value = -out.value;
    return out;
}

} // namespace

double numericValue(const QString& text) { return leadingNumber(text).value; }

Decimal Decimal::numericValue(const QString& text)
{
    const LeadingNumber number = leadingNumber(text);
    Decimal d;
    if (number.value == 0)
        return d; // none, or beyond a double: 0, as the box's numeric value
    d.negative_ = number.negative;
    d.digits_ = number.digits;
    d.exponent_ = number.exponent - number.fractionDigits;
    d.normalise();
    return d;
}

void Decimal::normalise()
{
    const auto first = digits_.find_first_not_of('0');
    if (first == std::string::npos) {
        *this = Decimal();
        return;
    }
    digits_.erase(0, first);
    const auto last = digits_.find_last_not_of('0');
    exponent_ += std::int64_t(digits_.size() - 1 - last);
    digits_.erase(last + 1);
}

Decimal Decimal::times(unsigned factor) const
{
    Decimal out = *this;
    std::uint64_t carry = 0;
    for (auto it = out.digits_.rbegin(); it != out.digits_.rend(); ++it) {
        const std::uint64_t p = std::uint64_t(*it - '0') * factor + carry;
        *it = char('0' + p % 10);
        carry = p / 10;
    }
    for (; carry > 0; carry /= 10)
        out.digits_.insert(out.digits_.begin(), char('0' + carry % 10));
    out.normalise();
    return out;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    const auto sign = [](const Decimal& d) { return d.digits_.empty() ? 0 : d.negative_ ? -1 : 1; };
    if (sign(a) != sign(b) || sign(a) == 0)
        return sign(a) <=> sign(b);
    // Same sign, both non-zero: the place of the first digit, then the digits.
    const std::int64_t placeA = std::int64_t(a.digits_.size()) + a.exponent_;
    const std::int64_t placeB = std::int64_t(b.digits_.size()) + b.exponent_;
    std::strong_ordering magnitude = placeA <=> placeB;
    if (magnitude == 0)
        magnitude = a.digits_.compare(b.digits_) <=> 0;
    return a.negative_ ? 0 <=> magnitude : magnitude;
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

bool nonFiniteText(const QString& text)
{
    return text.contains(QLatin1String("inf")) || text.contains(QLatin1String("nan"));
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

} // namespace rx
