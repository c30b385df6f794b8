/*
 * Fixes, case by case, how numbers become texts and are read back: 15-digit, fixed-decimal and
 * ratio texts, the number at the start of a text, the recognition of non-finite texts, the exact
 * ordering of scaled decimals, and half-even rounding. Most slots come in pairs: a _data slot
 * fills a table, and Qt Test runs its partner once per row, which fetches the columns by name. Two
 * fixed-text tests work out the expected text in integers, so that no binary rounding enters the
 * expectation. The tests share no state and do not depend on their order.
 */
#include <QTest>
#include <limits>

#include "testwin/textforms.h"

using namespace rx;

class TestTextForms : public QObject {
    Q_OBJECT
private slots:
    // The rows place the switch between plain and exponent form: 0.0001 is still plain and 0.00001
    // is not, 123456789012345 is plain and 1e15 is not. The exponent carries at least two digits,
    // and a plus sign when positive.
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 220.0 << "220";
        QTest::newRow("one") << 1.0 << "1";
        QTest::newRow("fraction") << 219.5 << "219.5";
        QTest::newRow("below one") << 0.5 << "0.5";
        QTest::newRow("negative") << -0.7071 << "-0.7071";
        QTest::newRow("zero") << 0.0 << "0";
        // The literal is a true negative zero, so the row proves that its sign does not reach the
        // text.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("smallest plain") << 0.0001 << "0.0001";
        QTest::newRow("negative smallest plain") << -0.0001 << "-0.0001";
        QTest::newRow("exponent") << 0.00001 << "1E-05";
        QTest::newRow("exponent with digits") << 0.000015 << "1.5E-05";
        QTest::newRow("negative exponent") << -0.00005 << "-5E-05";
        // The sum is 0.30000000000000004 in binary; cutting to 15 significant digits removes the
        // tail.
        QTest::newRow("15 significant digits") << 0.1 + 0.2 << "0.3";
        QTest::newRow("scaled reading") << 27 * 220.0 / 10000 << "0.594";
        QTest::newRow("frequency") << 49998 / 1000.0 << "49.998";
        QTest::newRow("large whole") << 123456789012345.0 << "123456789012345";
        QTest::newRow("large exponent") << 1e15 << "1E+15";
        // Sixteen nines do not fit in 15 digits, so the carry runs through the whole number up to
        // the units.
        QTest::newRow("rounds up to 1") << 0.9999999999999999 << "1";
        // Exact halves at the sixteenth digit go to the even fifteenth.
        QTest::newRow("half to even, up") << 1234567890123455.0 << "1.23456789012346E+15";
        // The fifteenth digit here is an even 4 and stays, while 5 in the row above goes up to 6.
        // Both values are integers below 2^53, so a double holds them exactly and they are real
        // halves.
        QTest::newRow("half to even, down") << 1234567890123445.0 << "1.23456789012344E+15";
        QTest::newRow("largest") << 1.7976931348623157e308 << "1.79769313486232E+308";
        QTest::newRow("smallest") << 4.9406564584124654e-324 << "4.94065645841247E-324";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The rx:: is needed: inside this slot the plain name would find the slot itself, which
        // hides the free function.
        QCOMPARE(rx::numberText(value), text);
    }

    void fixedText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("energy") << 0.001 << 3 << "0.001";
        QTest::newRow("zero") << 0.0 << 3 << "0.000";
        QTest::newRow("negative zero") << -0.0 << 4 << "0.0000";
        QTest::newRow("power") << 0.8660 << 4 << "0.8660";
        QTest::newRow("frequency") << 50.0 << 1 << "50.0";
        QTest::newRow("frequency 49.925") << 49.925 << 1 << "49.9";
        QTest::newRow("48.999") << 48.999 << 1 << "49.0";
        // 0.0625 is exact in binary, so this is a true half: away from zero gives 0.063, where
        // half to even would give 0.062.
        QTest::newRow("exact half rounds away") << 0.0625 << 3 << "0.063";
        QTest::newRow("exact half negative") << -0.03125 << 4 << "-0.0313";
        QTest::newRow("no decimals half") << 2.5 << 0 << "3";
        QTest::newRow("big") << 1234567.891 << 3 << "1234567.891";
        // Halves of the decimal shown, most of them just below the half in binary: the
        // decimal text decides, not the binary value.
        QTest::newRow("49.050 Hz") << 49050 / 1000.0 << 1 << "49.1";
        QTest::newRow("49.150 Hz") << 49150 / 1000.0 << 1 << "49.2";
        QTest::newRow("49.250 Hz") << 49250 / 1000.0 << 1 << "49.3";
        QTest::newRow("49.750 Hz") << 49750 / 1000.0 << 1 << "49.8";
        QTest::newRow("negative x.x5") << -49.05 << 1 << "-49.1";
        // A near half must not be rounded twice: going to 49.05 first and then to one decimal
        // would wrongly give 49.1.
        QTest::newRow("just under x.x5") << 49.0499999 << 1 << "49.0";
        QTest::newRow("x.xx5 three decimals") << 0.1235 << 3 << "0.124";
        QTest::newRow("x.xxx5 three decimals") << 1.0005 << 3 << "1.001";
        // The carry passes the point and lengthens the whole part, from one digit to two.
        QTest::newRow("three decimals carry") << 9.9995 << 3 << "10.000";
        QTest::newRow("three decimals into the units") << 0.0045 << 3 << "0.005";
        QTest::newRow("x.xxxx5 four decimals") << 0.00015 << 4 << "0.0002";
        QTest::newRow("x.xxxx5 four decimals, whole part") << 12.34565 << 4 << "12.3457";
        // All 15 digits count: 0.123449999999999 is still below 0.12345, so the fourth decimal
        // stays 4.
        QTest::newRow("below half at 15 digits") << 0.123449999999999 << 4 << "0.1234";
        QTest::newRow("half of the first shown digit") << 0.00005 << 4 << "0.0001";
        QTest::newRow("below the first shown digit") << 0.000049 << 4 << "0.0000";
    }
    void fixedText()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(rx::fixedText(value, decimals), text);
    }

    void fixedTextRoundsFrequencyRegistersAsDecimals()
    {
        // Every frequency register (0.001 Hz) shown with one decimal, against integer rounding
        // of the register: all 655 halves x.x50 Hz (49.050 among them) round up.
        for (int reg = 0; reg <= 0xFFFF; ++reg) {
            // Adding 50 before the integer division rounds halves up: 49050 gives 49100 / 100 =
            // 491, shown as 49.1, while 49049 gives 490, shown as 49.0.
            const int tenths = (reg + 50) / 100;
            const QString expected = QString::number(tenths / 10) + '.' + QString::number(tenths % 10);
            QCOMPARE(rx::fixedText(reg / 1000.0, 1), expected);
        }
    }

    void fixedTextRoundsDecimalHalves_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::newRow("0.000") << 3;
        QTest::newRow("0.0000") << 4;
    }
    void fixedTextRoundsDecimalHalves()
    {
        // n / 10^(decimals + 2) for every n below 100000 and its negative, against integer
        // rounding of n.
        QFETCH(int, decimals);
        const int scale = decimals == 3 ? 1000 : 10000;
        for (int n = 0; n < 100000; ++n) {
            // n has two digits more than are shown. With 3 decimals, n = 12350 stands for 0.1235,
            // and (12350 + 50) / 100 = 124 units gives 0.124.
            const int units = (n + 50) / 100;
            // The padding keeps the zeros after the point: 5 units at scale 1000 have remainder 5,
            // which must read 0.005 and not 0.5.
            const QString expected =
                QString::number(units / scale) + '.' + QString::number(units % scale).rightJustified(decimals, '0');
            // The double 100.0 matters: with an integer divisor the quotient would lose its
            // decimals before the call.
            QCOMPARE(rx::fixedText(n / (scale * 100.0), decimals), expected);
            // Below n = 50 the units are 0, and the expectation would become a zero with a minus
            // sign; those negatives are not compared.
            if (units > 0)
                QCOMPARE(rx::fixedText(-n / (scale * 100.0), decimals), "-" + expected);
        }
    }

    // The sign comes from the first argument, not from the value: zero keeps its plus, and a
    // positive 0.001 is shown negative when "-" is passed.
    void signedFixedTextKeepsTheRegisterSign()
    {
        QCOMPARE(signedFixedText("+", 0, 3), QString("+0.000"));
        QCOMPARE(signedFixedText("-", 0.001, 3), QString("-0.001"));
        QCOMPARE(signedFixedText("+", 0.866, 4), QString("+0.8660"));
    }

    // A ratio text starts with a blank or a minus, drops the zero before the point, and does not
    // go to an exponent for 0.00001, unlike the number text.
    void ratioText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << " .5";
        QTest::newRow("0.725") << 0.725 << " .725";
        QTest::newRow("one") << 1.0 << " 1";
        QTest::newRow("one and a half") << 1.5 << " 1.5";
        QTest::newRow("zero") << 0.0 << " 0";
        QTest::newRow("negative zero") << -0.0 << " 0";
        QTest::newRow("negative half") << -0.5 << "-.5";
        QTest::newRow("0.0499") << 0.0499 << " .0499";
        QTest::newRow("1.0001") << 1.0001 << " 1.0001";
        QTest::newRow("tiny stays plain") << 0.00001 << " .00001";
        QTest::newRow("15 digits") << 109.9 / 220 << " .499545454545455";
        QTest::newRow("twenty") << 20.0 << " 20";
    }
    void ratioText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(rx::ratioText(value), text);
    }

    // The number at the start of the text counts and whatever follows it is ignored; a text that
    // does not start with a number gives 0. This lets a box be read with its mark still attached.
    void numericValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("sign only") << "-" << 0.0;
        QTest::newRow("point only") << "." << 0.0;
        QTest::newRow("plus sign") << "+220.0000" << 220.0;
        QTest::newRow("minus sign") << "-0.7071" << -0.7071;
        QTest::newRow("marked") << "98.7超标" << 98.7;
        QTest::newRow("marked frequency") << "48.9不正常" << 48.9;
        QTest::newRow("leading blanks") << "   12" << 12.0;
        QTest::newRow("leading tab") << "\t7" << 7.0;
        QTest::newRow("entry with blanks") << "5   " << 5.0;
        QTest::newRow("zero entry") << "0 " << 0.0;
        QTest::newRow("no leading zero") << ".5" << 0.5;
        QTest::newRow("ratio text") << "-.5" << -0.5;
        QTest::newRow("exponent") << "5E-05" << 5e-05;
        QTest::newRow("exponent lower case") << "1.5e3" << 1500.0;
        QTest::newRow("exponent plus") << "2E+02" << 200.0;
        // An exponent without digits is not part of the number, so the 3 before it stands.
        QTest::newRow("exponent without digits") << "3E" << 3.0;
        QTest::newRow("exponent sign without digits") << "3E-x" << 3.0;
        QTest::newRow("stops at blank") << "1 2" << 1.0;
        QTest::newRow("second point") << "1.2.3" << 1.2;
        QTest::newRow("sign after blank") << " -3" << -3.0;
        // Blanks may come before the sign but not after it, so no number is found.
        QTest::newRow("blank after sign") << "- 3" << 0.0;
        QTest::newRow("double sign") << "+-0.5000" << 0.0;
        // Out of range gives 0, not infinity, so the result stays finite.
        QTest::newRow("beyond a double") << "1E999" << 0.0;
        // What a Chinese input method types in full width reads as its ASCII form.
        QTest::newRow("full-width digit") << "５" << 5.0;
        QTest::newRow("full-width range") << "２２０" << 220.0;
        QTest::newRow("full-width point") << "５．５" << 5.5;
        QTest::newRow("full-width minus") << "－０．５" << -0.5;
        QTest::newRow("full-width plus, mixed widths") << "＋2２0.0" << 220.0;
        QTest::newRow("full-width sign alone") << "－" << 0.0;
        QTest::newRow("ideographic blank") << "\u3000１２" << 12.0;
        QTest::newRow("full-width after a number") << "1２超标" << 12.0;
        // The ideographic full stop ends the number, so the second digit is not read.
        QTest::newRow("ideographic full stop is no point") << "５。５" << 5.0;
    }
    void numericValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a relative difference of about 1e-12; where 0 is expected,
        // nothing but zero passes.
        QCOMPARE(rx::numericValue(text), value);
    }

    void numericValueReadsBackTheTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("tiny") << 0.00005;
        QTest::newRow("negative tiny") << -0.0000123;
        QTest::newRow("reading") << 219.978;
        QTest::newRow("large") << 3.5e17;
        QTest::newRow("ratio") << 0.725;
    }
    void numericValueReadsBackTheTexts()
    {
        // The check reads the boxes it has just written: every text form reads back.
        QFETCH(double, value);
        QCOMPARE(rx::numericValue(rx::numberText(value)), value);
        QCOMPARE(rx::numericValue(rx::ratioText(value)), value);
        // Four decimals may lose digits: 0.00005 becomes 0.0001. The two fixed texts are therefore
        // compared with each other and not with the value.
        QCOMPARE(rx::numericValue(rx::signedFixedText("+", value, 4)), rx::numericValue(rx::fixedText(value, 4)));
    }

    // Values beyond a double are recognised in every form a box is written in, and nothing else is.
    void nonFiniteText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nonFinite");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("number text") << rx::numberText(inf) << true;
        QTest::newRow("negative") << rx::numberText(-inf) << true;
        QTest::newRow("not a number") << rx::numberText(nan) << true;
        QTest::newRow("signed fixed, marked") << rx::signedFixedText("+", inf, 4) + "超标" << true;
        QTest::newRow("ratio") << rx::ratioText(inf) << true;
        // Still below the largest double, about 1.797e308, so its text holds an ordinary number.
        QTest::newRow("large") << rx::numberText(1.7e308) << false;
        QTest::newRow("frequency marked") << "48.9不正常" << false;
        QTest::newRow("empty") << "" << false;
    }
    void nonFiniteText()
    {
        QFETCH(QString, text);
        QFETCH(bool, nonFinite);
        QCOMPARE(rx::nonFiniteText(text), nonFinite);
    }

    void decimalOrder_data()
    {
        // a x factorA against b x factorB, decided on the texts' decimals.
        QTest::addColumn<QString>("a");
        // Columns are matched by exact type, which is why the rows write the factors as 10u and
        // not 10.
        QTest::addColumn<uint>("factorA");
        QTest::addColumn<QString>("b");
        QTest::addColumn<uint>("factorB");
        QTest::addColumn<int>("order"); // -1 a below b, 0 equal, 1 above
        // Ninety percent is tested without a binary 0.9: 51.93 x 10 and 57.7 x 9 are both 519.3.
        QTest::newRow("0.9 of 57.7") << "51.93" << 10u << "57.7" << 9u << 0;
        // In doubles 0.1 x 3 comes out slightly above 0.3; on decimals the two sides are equal.
        QTest::newRow("three tenths") << "0.1" << 3u << ".3" << 1u << 0;
        QTest::newRow("leading and trailing zeros") << "0012.500" << 1u << "12.5" << 1u << 0;
        QTest::newRow("exponent") << "1E2" << 1u << "100" << 1u << 0;
        QTest::newRow("negative exponent") << "125e-3" << 8u << "1" << 1u << 0;
        QTest::newRow("marked box") << "+98.7超标" << 10u << "987" << 1u << 0;
        QTest::newRow("no number") << "abc" << 5u << "0" << 1u << 0;
        QTest::newRow("negative zero") << "-0.000" << 1u << "0" << 1u << 0;
        QTest::newRow("beyond a double is 0") << "1E999" << 1u << "0" << 1u << 0;
        QTest::newRow("below a double is 0") << "1E-999" << 1u << "0" << 1u << 0;
        QTest::newRow("zero factor") << "5" << 0u << "0" << 1u << 0;
        QTest::newRow("more digits than a double")
            << "123456789012345678901234567890" << 1u << "123456789012345678901234567891" << 1u << -1;
        // 5995800.001 against 5995800: the difference appears only in the tenth digit and must
        // still decide.
        QTest::newRow("tiny difference") << "599.5800001" << 10000u << "600" << 9993u << 1;
        QTest::newRow("place before digits") << "1000" << 1u << "999.999" << 1u << 1;
        QTest::newRow("prefix is smaller") << "1.2" << 1u << "1.25" << 1u << -1;
        QTest::newRow("carry into a new place") << "9.99" << 7u << "69.93" << 1u << 0;
        QTest::newRow("negative below positive") << "-1" << 1u << "0.001" << 1u << -1;
        QTest::newRow("negative below zero") << "-0.001" << 1u << "" << 1u << -1;
        QTest::newRow("larger negative is lower") << "-2" << 1u << "-1.5" << 1u << -1;
        QTest::newRow("negatives scaled") << "-51.93" << 10u << "-57.7" << 9u << 0;
        // The exponent's value counts, not its length: 0.0001 x 10^4 is 1.
        QTest::newRow("long exponent") << "0.0001E00000000000000000000004" << 1u << "1" << 1u << 0;
        QTest::newRow("full width, exactly") << "５１．９３" << 10u << "57.7" << 9u << 0;
    }
    void decimalOrder()
    {
        QFETCH(QString, a);
        QFETCH(uint, factorA);
        QFETCH(QString, b);
        QFETCH(uint, factorB);
        QFETCH(int, order);
        const Decimal x = Decimal::numericValue(a).times(factorA);
        const Decimal y = Decimal::numericValue(b).times(factorB);
        const auto expected = order < 0   ? std::strong_ordering::less
                              : order > 0 ? std::strong_ordering::greater
                                          : std::strong_ordering::equal;
        QVERIFY((x <=> y) == expected);
        // The <=> binds tighter than ==, so the right side is 0 <=> expected, which is the
        // expected order reversed: swapping the operands must swap less and greater.
        QVERIFY((y <=> x) == 0 <=> expected);
        // Equality must agree with the ordering, also where the same value is written with
        // different digits, such as 0012.500 and 12.5.
        QCOMPARE(x == y, order == 0);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("3.5") << 3.5 << 4.0;
        // Zero is the even neighbour. The comparison treats 0.0 and -0.0 as equal, so the sign of
        // the result is left open.
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("-1.5") << -1.5 << -2.0;
        QTest::newRow("-2.5") << -2.5 << -2.0;
        QTest::newRow("1.78") << 1.78 << 2.0;
        QTest::newRow("0.89") << 0.89 << 1.0;
        QTest::newRow("2.49") << 2.49 << 2.0;
        QTest::newRow("-31.55") << -31.55 << -32.0;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(rx::roundHalfEven(value), rounded);
    }
};

// No application object is created: the slots call only text and number functions and need no
// event loop.
QTEST_APPLESS_MAIN(TestTextForms)
#include "tst_textforms.moc"
