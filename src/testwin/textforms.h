#pragma once
#include <QString>
#include <compare>
#include <cstdint>
#include <string>

namespace rx {

// How the test windows write numbers into their boxes and read them back.

// The leading number of a text: blanks (spaces, tabs) are skipped, then an optional sign,
// digits with an optional decimal point, and an optional exponent ("E" or "e", optional sign,
// digits) are taken; reading stops at the first other character. A text without such a part
// reads as 0, and so does a number beyond the range of a double. "+220.0000" reads 220,
// "98.7超标" 98.7, "5   " 5, "abc" 0. The full-width digits, signs, point and blank of a Chinese
// input method read as their ASCII forms: "２２０" reads 220, "－５．５" -5.5.
double numericValue(const QString& text);

// An exact decimal number: what a box's text says, without the rounding of a double, for
// decisions that must hold at their exact edges (57.7 x 0.9 is exactly 51.93).
class Decimal {
public:
    Decimal() = default; // 0

    // The numeric value of a text (as numericValue reads it), exactly as written: "+51.930"
    // is 51.93, "98.7超标" 98.7, "1E-2" 0.01; none, or a number beyond a double, is 0.
    static Decimal numericValue(const QString& text);

    Decimal times(unsigned factor) const;

    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

private:
    void normalise();

    bool negative_ = false;
    std::string digits_;        // no leading or trailing zeros; empty for 0
    std::int64_t exponent_ = 0; // the value is digits_ x 10^exponent_
};

// General number text: up to 15 significant digits, no trailing zeros, "0" before the point
// below 1, "-" for negative values, exponent form below 0.0001 (and from 1E+15) in magnitude:
// 219.5, 1, 0.5, -0.0001, 1E-05, 1.5E-07.
QString numberText(double value);

// Fixed-point text with the given number of decimals and at least one digit before the
// point ("0.000" is 3 decimals). The value is rounded as its decimal text at 15 significant
// digits, halves away from zero: 49.05 gives "49.1" with one decimal, 0.00015 "0.0002" with
// four, although neither is a half in binary.
QString fixedText(double value, int decimals);

// The register's sign character followed by the fixed text of the magnitude: "+0.000".
QString signedFixedText(const QString& sign, double magnitude, int decimals);

// Ratio text: a blank (or "-" when negative), then the value in plain decimal notation with
// at most 15 significant digits, without the zero before the point and without trailing
// zeros: " .5", "-.5", " 1", " 1.5", " 0", " .00001".
QString ratioText(double value);

// Whether a text was written from a value that no number holds (a reading overflowed): the
// forms above write such a value as "inf", "-inf" or "nan", a register sign or a mark around it.
bool nonFiniteText(const QString& text);

// The nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4, -0.5 gives 0).
double roundHalfEven(double value);

} // namespace rx
