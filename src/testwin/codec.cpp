/*
 * Turns the data bytes of a reply into signed, unsigned and sign-and-magnitude numbers, and a
 * rated and a measured value into the hex coefficient of a calibration. Decoding has two routes
 * with the same results: through byte texts joined behind "&H" and parsed again, or straight from
 * the bytes in the functions ending in At, so a change to one route must be made in the other too.
 * Nothing is kept between calls. VItoverifyhex alone talks to the user, and it questions the
 * reading before it computes anything.
 */
#include "testwin/codec.h"

#include <cmath>

#include "testwin/textforms.h"

namespace rx {
namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    // Not a hex digit. Callers rely on the negative value: parsing stops at it, and the sign tests
    // take it as bit 7 clear.
    return -1;
}

} // namespace

QString byteText(std::uint8_t byte) { return QString::number(byte, 16).toUpper(); }

QString twoDigitByteText(const QString& byteText) { return byteText.rightJustified(2, QLatin1Char('0')); }

QString dataByteText(const QByteArray& data, int k)
{
    if (k < 1 || k > data.size())
        return QString();
    // The cast keeps bytes from 80 up positive where char is signed; sign extension would spoil
    // the text.
    return byteText(static_cast<std::uint8_t>(data[k - 1]));
}

QString valueText(std::initializer_list<QString> byteTexts)
{
    QString text = QStringLiteral("&H");
    for (const QString& t : byteTexts)
        text += twoDigitByteText(t);
    return text;
}

std::uint32_t leadingHexNumber(const QString& text, int* digits)
{
    std::uint32_t value = 0;
    int n = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            break;
        // With more than eight digits the earliest are shifted out, so the last eight remain.
        value = (value << 4) | std::uint32_t(d);
        ++n;
    }
    if (digits)
        *digits = n;
    return value;
}

std::int32_t valueTextNumber(const QString& valueText)
{
    const bool prefixed = valueText.startsWith(QLatin1String("&H"), Qt::CaseInsensitive);
    int digits = 0;
    const std::uint32_t value = leadingHexNumber(prefixed ? valueText.mid(2) : valueText, &digits);
    if (digits == 0)
        return 0;
    // The digit count, not the value, picks the width: "&HFFFF" is -1 but "&H0FFFF" is 65535.
    // Leading zeros therefore matter.
    if (digits <= 4)
        return std::int16_t(std::uint16_t(value));
    return std::int32_t(value);
}

QString fuhao(const QString& zf)
{
    // Padding comes first so that the digit tested is the high one: "8" becomes "08" and is
    // positive, and an empty text still has a character to index.
    return hexDigit(twoDigitByteText(zf)[0]) >= 8 ? QStringLiteral("-") : QStringLiteral("+");
}

QString hextobyte(const QString& hexdata)
{
    const QString t = twoDigitByteText(hexdata);
    const int d = hexDigit(t[0]);
    // Bit 7 is already clear, so the text goes back as it came, unpadded; valueText pads it later.
    if (d < 8)
        return hexdata;
    return QString::number(d - 8, 16).toUpper() + t.mid(1);
}

SignMagnitude signMagnitude32(const QString& t1, const QString& t2, const QString& t3, const QString& t4)
{
    // The sign is taken before bit 7 is cleared. Clearing it keeps the parsed number from turning
    // negative: "80", "00", "01", "2C" give "-" and 300.
    return {fuhao(t1), valueTextNumber(valueText({hextobyte(twoDigitByteText(t1)), t2, t3, t4}))};
}

SignMagnitude signMagnitude16(const QString& t1, const QString& t2)
{
    return {fuhao(t1), valueTextNumber(valueText({hextobyte(twoDigitByteText(t1)), t2}))};
}

std::int32_t word16(const QString& t1, const QString& t2) { return valueTextNumber(valueText({t1, t2})); }

// The mask undoes the sign extension: "FF", "FE" are -2 as a word and 65534 here.
std::int32_t unsignedWord16(const QString& t1, const QString& t2) { return word16(t1, t2) & 0xFFFF; }

namespace {

// Data byte k (1-based) as its text reads: a byte never filled reads as 0.
std::uint32_t dataByte(const QByteArray& data, int k)
{
    return k >= 1 && k <= data.size() ? std::uint8_t(data[k - 1]) : 0u;
}

// The sign of a signed-magnitude value whose first byte is b.
QString signOf(std::uint32_t b) { return b & 0x80 ? QStringLiteral("-") : QStringLiteral("+"); }

} // namespace

// The forms of the byte texts above, read straight from the bytes: a window decodes several
// at every reply.
SignMagnitude signMagnitude32At(const QByteArray& data, int k)
{
    const std::uint32_t b1 = dataByte(data, k);
    return {signOf(b1), std::int32_t((b1 & 0x7F) << 24 | dataByte(data, k + 1) << 16 | dataByte(data, k + 2) << 8
                                     | dataByte(data, k + 3))};
}

SignMagnitude signMagnitude16At(const QByteArray& data, int k)
{
    const std::uint32_t b1 = dataByte(data, k);
    return {signOf(b1), std::int32_t((b1 & 0x7F) << 8 | dataByte(data, k + 1))};
}

std::int32_t word16At(const QByteArray& data, int k)
{
    // Narrowing to 16 bits before widening is what makes bit 15 the sign.
    return std::int16_t(std::uint16_t(dataByte(data, k) << 8 | dataByte(data, k + 1)));
}

std::int32_t unsignedWord16At(const QByteArray& data, int k) { return word16At(data, k) & 0xFFFF; }

QString coefficientText(double rated, double measured)
{
    // For rated 100 and measured 80 the ratio 1.25 gives 5242880, which is "500000".
    const double c = std::floor(rated / measured * 4194304.0);
    // Division by zero ends here as infinity or NaN. The upper limit is 2^53, and the test must
    // precede the cast, which is undefined for values out of range.
    if (!std::isfinite(c) || c < 0 || c >= 9007199254740992.0)
        return QString();
    return QString::number(static_cast<qulonglong>(c), 16).toUpper();
}

QString VItoverifyhex(const QString& VIvalue, const QString& VRating, MessageBoxes& messages)
{
    using Icon = MessageBoxes::Icon;
    using Buttons = MessageBoxes::Buttons;
    using Answer = MessageBoxes::Answer;
    const QString title = QStringLiteral("提示");

    // The edges are decided on the exact decimals typed or shown (v = 51.93 is exactly 0.9 of
    // r = 57.7, which doubles do not see): v against k/10000 of r as 10000 v against k r.
    const Decimal v = Decimal::numericValue(VIvalue).times(10000);
    // Scaling v by 10000 keeps the limits whole numbers. For a rating of 100, a reading of 85
    // compares 850000 with 900000 and is low, while exactly 90 raises no question.
    const Decimal r = Decimal::numericValue(VRating);
    QString question;
    if (r.times(9000) > v)
        question = QStringLiteral("请确认输入信号是否正确？信号值偏低！");
    else if (v > r.times(11000))
        question = QStringLiteral("请确认输入信号是否正确？信号值偏高！");
    else if (r.times(9993) < v && v < r.times(10007)) {
        messages.show(Icon::Information, title, QStringLiteral("满量程无需校正,在0.2级精度范围内"), Buttons::Ok);
        return QStringLiteral("0");
    }
    if (!question.isEmpty()) {
        // The values cannot change while the question is shown: Retry asks it again.
        Answer answer;
        do
            answer = messages.show(Icon::Information, title, question, Buttons::AbortRetryIgnore);
        while (answer == Answer::Retry);
        // Any answer but Ignore cancels, so only a deliberate Ignore lets an out-of-band reading
        // reach the calculation.
        if (answer != Answer::Ignore)
            return QStringLiteral("0");
    }
    // Doubles are good enough from here on, since the band decisions are already made. A zero
    // reading against a zero rating passes every band test unasked and is stopped by the check for
    // a positive reading.
    const double measured = numericValue(VIvalue);
    const QString coefficient = measured > 0 ? coefficientText(numericValue(VRating), measured) : QString();
    // Six digits span 100000 to FFFFFF, a ratio from 0.25 to just under 4; a ratio of exactly 4
    // gives "1000000" and is refused.
    if (coefficient.size() != 6) {
        messages.show(Icon::Information, title, QStringLiteral("测量值为零或超出校正范围，无法计算校正系数！"),
                      Buttons::Ok);
        return QStringLiteral("0");
    }
    return coefficient;
}

} // namespace rx
