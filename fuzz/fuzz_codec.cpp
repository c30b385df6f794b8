// The value codec and the text forms of the boxes. The input is lines: the measured text, the
// rated text, then bytes that are at once the operator's answers to the questions (A, R, I for
// Abort, Retry, Ignore; any other byte by its value modulo 3) and register data bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "input.h"
#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The operator answers the questions from the input; when its answers run out, with the first
// button (Abort), as a box closed at once.
class Operator final : public rx::MessageBoxes {
public:
    explicit Operator(const QByteArray& answers) : m_answers(answers) {}
    Answer show(Icon, const QString&, const QString&, Buttons buttons) override
    {
        if (buttons != Buttons::AbortRetryIgnore)
            return Answer::Ok;
        if (m_next >= m_answers.size())
            return Answer::Abort;
        const char c = m_answers[m_next++];
        const int a = c == 'A' ? 0 : c == 'R' ? 1 : c == 'I' ? 2 : std::uint8_t(c) % 3;
        return a == 0 ? Answer::Abort : a == 1 ? Answer::Retry : Answer::Ignore;
    }

private:
    QByteArray m_answers;
    qsizetype m_next = 0;
};

bool isCoefficient(const QString& c)
{
    if (c == QLatin1String("0"))
        return true;
    if (c.size() != 6)
        return false;
    for (QChar ch : c)
        if (!((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'))))
            return false;
    return true;
}

// A text form read back is the value to 15 significant digits (and, for a fixed text, to
// half its last decimal).
bool readsBack(double value, const QString& text, double halfStep = 0)
{
    const double back = rx::numericValue(text);
    if (!std::isfinite(value) || std::fabs(value) < 1e-290 || std::fabs(value) > 1e290)
        return true;
    return std::fabs(back - value) <= std::fabs(value) * 1e-13 + halfStep;
}

void textForms(double v)
{
    check(readsBack(v, rx::numberText(v)));
    check(readsBack(v, rx::ratioText(v)));
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const double half = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
        check(readsBack(v, rx::fixedText(v, decimals), half));
        check(readsBack(std::fabs(v), rx::signedFixedText(QStringLiteral("+"), std::fabs(v), decimals), half));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> parts = rxfuzz::lines(data, size);
    const QString measured = QString::fromUtf8(parts.value(0));
    const QString rated = QString::fromUtf8(parts.value(1));
    const QByteArray rest = parts.mid(2).join('\n');

    // The numeric value of a box and the text forms of what it reads.
    const double v = rx::numericValue(measured);
    const double r = rx::numericValue(rated);
    textForms(v);
    textForms(r);

    // The exact decimals agree with the doubles on their order, and scaling keeps it.
    const rx::Decimal dv = rx::Decimal::numericValue(measured);
    const rx::Decimal dr = rx::Decimal::numericValue(rated);
    if (dv < dr)
        check(v <= r);
    if (dv == dr)
        check(v == r);
    check((dv.times(9993) <=> dr.times(9993)) == (dv <=> dr));
    check(dv.times(0) == rx::Decimal());

    // The calibration coefficient, the operator answering from the input.
    Operator answers(rest.left(16));
    check(isCoefficient(rx::VItoverifyhex(measured, rated, answers)));

    // Register forms from the data bytes (a byte past the end is one never filled); a reply
    // holds 34 data bytes at the most.
    const QByteArray registers = rest.left(40);
    for (int k = 0; k <= registers.size() + 1; ++k) {
        const rx::SignMagnitude m32 = rx::signMagnitude32At(registers, k);
        const rx::SignMagnitude m16 = rx::signMagnitude16At(registers, k);
        check(m32.magnitude >= 0 && m16.magnitude >= 0 && m16.magnitude <= 32767);
        const std::int32_t w = rx::word16At(registers, k);
        check(w >= -32768 && w <= 32767 && rx::unsignedWord16At(registers, k) == (w & 0xFFFF));
    }
    // Value texts and sign bytes from any text.
    rx::valueTextNumber(measured);
    rx::fuhao(measured);
    rx::hextobyte(measured);
    return 0;
}
