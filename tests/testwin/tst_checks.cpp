/*
 * Checks, mostly with data tables, how a measurement is matched to a test point and judged against
 * its tolerance. A slot whose name ends in _data fills the rows, and Qt Test then runs the slot of
 * the same name without that ending once per row. Ratios are turned into text by ratioText before
 * a point is chosen, so the choice depends on characters and not on numeric closeness. Chosen
 * indexes are looked up in the combo lists and compared as entry text, which ties the selection
 * functions to the order and exact spelling of those lists.
 */
#include <QTest>

#include "testwin/checks.h"
#include "testwin/textforms.h"

using namespace rx;

// Lets LeadingOne travel through a QTest column and QFETCH. The macro belongs at global scope,
// hence the qualified name.
Q_DECLARE_METATYPE(rx::LeadingOne)

class TestChecks : public QObject {
    Q_OBJECT
private slots:
    // The trailing blanks are part of the entries, and the comparison is exact: "0" or "5" without
    // them would fail here and in the tables below. The three zero-index constants must move
    // whenever a list is reordered.
    void comboEntries()
    {
        QCOMPARE(comVoltEntries(), (QStringList{"100", "50", "20", "0 "}));
        QCOMPARE(comCurrenEntries(), (QStringList{"100", "70", "50", "20", "10", "5   ", "0 "}));
        QCOMPARE(comphaseEntries(), (QStringList{"0 ", "30", "45", "60", "135", "225", "315"}));
        QCOMPARE(comVoltEntries()[kVoltZeroIndex], QString("0 "));
        QCOMPARE(comCurrenEntries()[kCurrentZeroIndex], QString("0 "));
        QCOMPARE(comphaseEntries()[kPhaseZeroIndex], QString("0 "));
        // The entry is "5   ", so the conversion to a number has to tolerate trailing blanks.
        QCOMPARE(entryValue(comCurrenEntries(), 5), 5.0);
        QCOMPARE(entryValue(comphaseEntries(), 6), 315.0);
        QCOMPARE(entryValue(comVoltEntries(), 3), 0.0);
    }

    // The accepted ratios have gaps between them: 0.4 to 0.5 gives 50 and 0.1 to 0.19 gives 20,
    // but 0.3 and 0.05 match nothing and fall back to the "0 " entry. A reading far from a point
    // is therefore not moved to the nearest one.
    void voltagePoint_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<LeadingOne>("one");
        QTest::addColumn<QString>("point");
        const auto first = LeadingOne::FirstNonBlank;
        QTest::newRow("full range") << 1.0 << first << "100";
        QTest::newRow("0.99") << 0.99 << first << "100";
        QTest::newRow("0.9") << 0.9 << first << "100";
        QTest::newRow("0.89") << 0.89 << first << "0 ";
        QTest::newRow("0.75") << 0.75 << first << "0 ";
        QTest::newRow("0.5") << 0.5 << first << "50";
        QTest::newRow("0.48") << 0.48 << first << "50";
        QTest::newRow("0.4") << 0.4 << first << "50";
        QTest::newRow("0.3") << 0.3 << first << "0 ";
        QTest::newRow("0.19") << 0.19 << first << "20";
        QTest::newRow("0.1") << 0.1 << first << "20";
        QTest::newRow("0.05") << 0.05 << first << "0 ";
        QTest::newRow("zero") << 0.0 << first << "0 ";
        QTest::newRow("1.003") << 1.003 << first << "100";
        QTest::newRow("over range 1.5 by its point") << 1.5 << first << "100";
        QTest::newRow("1.9") << 1.9 << first << "100";
        QTest::newRow("2.5") << 2.5 << first << "0 ";
        QTest::newRow("-0.5 by its third character") << -0.5 << first << "50";
        QTest::newRow("-1.5 first non-blank") << -1.5 << first << "0 ";
        // Same ratio as the row above, but the mode changes the result. The minus sign is the
        // first non-blank character and hides the 1, while looking at the second character finds
        // it and selects 100.
        QTest::newRow("-1.5 second character") << -1.5 << LeadingOne::SecondCharacter << "100";
        // In exponent form this would be 1e-05, whose leading 1 would read as full range. Plain
        // decimal text starts with 0 and gives the zero point.
        QTest::newRow("tiny is plain decimal") << 0.00001 << first << "0 ";
    }
    void voltagePoint()
    {
        QFETCH(double, ratio);
        QFETCH(LeadingOne, one);
        QFETCH(QString, point);
        // The index is used without a check, so even a ratio that matches no point must yield a
        // valid position in the list, unlike phasePoint, which may return a negative one.
        QCOMPARE(comVoltEntries()[voltagePointIndex(ratioText(ratio), one)], point);
    }

    // Current windows are narrower than the voltage ones and reach to both sides of a point: 0.68
    // to 0.725 gives 70, while 0.67 and 0.73 give "0 ".
    void currentPoint_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<LeadingOne>("one");
        QTest::addColumn<QString>("point");
        const auto first = LeadingOne::FirstNonBlank;
        QTest::newRow("0.725") << 0.725 << first << "70";
        QTest::newRow("0.73") << 0.73 << first << "0 ";
        QTest::newRow("0.68") << 0.68 << first << "70";
        QTest::newRow("0.7 by one character") << 0.7 << first << "70";
        QTest::newRow("0.67") << 0.67 << first << "0 ";
        QTest::newRow("0.5") << 0.5 << first << "50";
        QTest::newRow("0.48") << 0.48 << first << "50";
        QTest::newRow("0.529") << 0.529 << first << "50";
        QTest::newRow("0.53") << 0.53 << first << "0 ";
        QTest::newRow("0.2") << 0.2 << first << "20";
        QTest::newRow("0.18") << 0.18 << first << "20";
        QTest::newRow("0.23") << 0.23 << first << "0 ";
        QTest::newRow("0.1") << 0.1 << first << "10";
        QTest::newRow("0.08") << 0.08 << first << "10";
        // Further digits are cut, not rounded. Rounded to hundredths this would be 0.13, which the
        // next row sends to the zero point; cut, it is 0.12 and stays with 10.
        QTest::newRow("0.1299") << 0.1299 << first << "10";
        QTest::newRow("0.13") << 0.13 << first << "0 ";
        QTest::newRow("0.045") << 0.045 << first << "5   ";
        QTest::newRow("0.04") << 0.04 << first << "5   ";
        QTest::newRow("0.0499") << 0.0499 << first << "5   ";
        QTest::newRow("0.05") << 0.05 << first << "5   ";
        QTest::newRow("0.06") << 0.06 << first << "0 ";
        QTest::newRow("0.975") << 0.975 << first << "0 ";
        QTest::newRow("0.98") << 0.98 << first << "100";
        // The voltage table accepts 0.9 as 100, but for current the 100 point starts higher: 0.975
        // is still refused and 0.98 is taken.
        QTest::newRow("0.9 exactly") << 0.9 << first << "0 ";
        QTest::newRow("full range") << 1.0 << first << "100";
        QTest::newRow("1.0002") << 1.0002 << first << "100";
        QTest::newRow("1.5") << 1.5 << first << "100";
        QTest::newRow("2.5") << 2.5 << first << "0 ";
        QTest::newRow("zero") << 0.0 << first << "0 ";
        QTest::newRow("-0.5") << -0.5 << first << "50";
        QTest::newRow("-1 first non-blank") << -1.0 << first << "0 ";
        QTest::newRow("-1 second character") << -1.0 << LeadingOne::SecondCharacter << "100";
    }
    void currentPoint()
    {
        QFETCH(double, ratio);
        QFETCH(LeadingOne, one);
        QFETCH(QString, point);
        QCOMPARE(comCurrenEntries()[currentPointIndex(ratioText(ratio), one)], point);
    }

    // The point is a percentage of the range, and out is true when the reading fails. For range
    // 220 the band is 0.352 around 110, so 109.9 (off by 0.1) passes and 109.6 (off by 0.4) fails.
    void bands_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("reading");
        QTest::addColumn<double>("point");
        QTest::addColumn<bool>("out");
        // 0.16 % of 1 in single precision lies just below 0.0016, of 10 just above 0.016.
        QTest::newRow("range 1, +0.0016") << 1.0 << 0.5016 << 50.0 << true;
        QTest::newRow("range 1, -0.0016") << 1.0 << 0.4984 << 50.0 << true;
        QTest::newRow("range 1, +0.0015") << 1.0 << 0.5015 << 50.0 << false;
        QTest::newRow("range 10, +0.016") << 10.0 << 5.016 << 50.0 << false;
        QTest::newRow("range 10, -0.016") << 10.0 << 4.984 << 50.0 << false;
        QTest::newRow("220 V, 109.9") << 220.0 << 109.9 << 50.0 << false;
        QTest::newRow("220 V, 109.6") << 220.0 << 109.6 << 50.0 << true;
        QTest::newRow("full scale") << 220.0 << 220.0 << 100.0 << false;
        QTest::newRow("zero point") << 5.0 << 0.0 << 0.0 << false;
        // This is what follows when a ratio matches no point: 0.3 falls back to zero in the
        // voltage table, and the reading is then judged against 0 and fails.
        QTest::newRow("30 % at the zero point") << 1.0 << 0.3 << 0.0 << true;
        // The reading equals its nominal value of -0.5, yet it fails: the band takes the sign of
        // the range, and a distance of 0 is still greater than a negative band.
        QTest::newRow("negative range fails all") << -1.0 << -0.5 << 50.0 << true;
    }
    void bands()
    {
        QFETCH(double, range);
        QFETCH(double, reading);
        QFETCH(double, point);
        QFETCH(bool, out);
        QCOMPARE(outOfBand(reading, range * point / 100, rangeBand(range)), out);
    }

    // Returning the bands as double would flip the edge rows of the bands table. QCOMPARE is fuzzy
    // for floats, so the strict comparisons are needed to show on which side of the decimal value
    // each band lies.
    void bandsAreSinglePrecision()
    {
        QCOMPARE(rangeBand(1), 0.0016f);
        QVERIFY(double(rangeBand(1)) < 0.0016);
        QVERIFY(double(rangeBand(10)) > 0.016);
        QCOMPARE(powerBand(500), 1.75f);
        // The bounds themselves are inside the band.
        const double band = rangeBand(1);
        // A band that started as a float has few enough bits for 0.5 + band to be exact in double,
        // so the distance equals the band and really tests the inclusive edge.
        QVERIFY(!outOfBand(0.5 + band, 0.5, band));
        QVERIFY(!outOfBand(0.5 - band, 0.5, band));
        // With a zero band an exact match still passes, and the smallest departure tested next
        // does not.
        QVERIFY(!outOfBand(0, 0, 0));
        QVERIFY(outOfBand(-0.0001, 0, 0));
        // 0.35 % of 1100 is 3.85, worked out in double and narrowed to float at the end.
        QCOMPARE(powerBand(220 * 5), float(220 * 5 * 0.35 / 100));
    }

    // The sign of the reactive power matters only where the list offers both angles: 0.7071
    // becomes 45 or 315, and -0.7071 becomes 135 or 225. At 0.8660 and 0.5000 a "-" still gives 30
    // and 60, because the list has no 330 or 300.
    void phasePoints_data()
    {
        QTest::addColumn<QString>("pf");
        QTest::addColumn<QString>("reactive");
        QTest::addColumn<QString>("entry"); // empty: the combo keeps its selection
        QTest::addColumn<float>("cos");
        QTest::addColumn<float>("sin");
        QTest::addColumn<bool>("cosPositive");
        QTest::addColumn<bool>("sinPositive");
        const float c = 0.7071f;
        QTest::newRow("+1.0") << "+1.0000"
                              << "-"
                              << "0 " << 1.0f << 0.0f << true << true;
        QTest::newRow("+0.9") << "+0.9990"
                              << "+"
                              << "0 " << 1.0f << 0.0f << true << true;
        // The cosine is the three-digit 0.866. A more exact 0.8660254 would differ by more than
        // the float comparison allows, about one part in 100000.
        QTest::newRow("+0.8") << "+0.8660"
                              << "-"
                              << "30" << 0.866f << 0.5f << true << true;
        QTest::newRow("+0.7, Q+") << "+0.7071"
                                  << "+"
                                  << "45" << c << c << true << true;
        QTest::newRow("+0.7, Q-") << "+0.7071"
                                  << "-"
                                  << "315" << c << -c << true << false;
        QTest::newRow("+0.5") << "+0.5000"
                              << "-"
                              << "60" << 0.5f << 0.866f << true << true;
        QTest::newRow("-0.7, Q+") << "-0.7071"
                                  << "+"
                                  << "135" << -c << c << false << true;
        QTest::newRow("-0.7, Q-") << "-0.7071"
                                  << "-"
                                  << "225" << -c << -c << false << false;
        // Without a match the result is a negative index, both factors zero and both flags false.
        // The same holds for -0.8660 and -1.0000, since 150 and 180 are not in the list.
        QTest::newRow("+0.6") << "+0.6000"
                              << "+"
                              << "" << 0.0f << 0.0f << false << false;
        QTest::newRow("-0.8") << "-0.8660"
                              << "+"
                              << "" << 0.0f << 0.0f << false << false;
        QTest::newRow("-1.0") << "-1.0000"
                              << "+"
                              << "" << 0.0f << 0.0f << false << false;
        QTest::newRow("zero") << "+0.0000"
                              << "+"
                              << "" << 0.0f << 0.0f << false << false;
    }
    void phasePoints()
    {
        QFETCH(QString, pf);
        QFETCH(QString, reactive);
        QFETCH(QString, entry);
        QFETCH(float, cos);
        QFETCH(float, sin);
        QFETCH(bool, cosPositive);
        QFETCH(bool, sinPositive);
        const PhasePoint p = phasePoint(pf, reactive);
        // The index is tested before the lookup because it may be negative. A null QString
        // compares equal to the empty text in the row.
        QCOMPARE(p.comphaseIndex < 0 ? QString() : comphaseEntries()[p.comphaseIndex], entry);
        QCOMPARE(p.cos, cos);
        QCOMPARE(p.sin, sin);
        QCOMPARE(p.cosPositive, cosPositive);
        QCOMPARE(p.sinPositive, sinPositive);
    }

    // The tolerance is 0.35 % of the expected value, not a fixed 0.0035. At -0.7071 it is about
    // 0.0025, so -0.71, which is 0.0029 away, fails. The flag agrees with the sign of x in the
    // rows that have a point.
    void powerFactor_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<bool>("positive");
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("passes");
        QTest::newRow("unity") << 1.0f << true << 1.0 << true;
        QTest::newRow("unity low edge") << 1.0f << true << 0.9965 << true;
        QTest::newRow("unity below") << 1.0f << true << 0.9964 << false;
        QTest::newRow("unity above") << 1.0f << true << 1.0036 << false;
        QTest::newRow("45 degrees") << 0.7071f << true << 0.7071 << true;
        QTest::newRow("45 degrees off") << 0.7071f << true << 0.7 << false;
        QTest::newRow("135 degrees") << -0.7071f << false << -0.7071 << true;
        QTest::newRow("135 degrees off") << -0.7071f << false << -0.71 << false;
        // Zero with a false flag is what phasePoint yields when nothing matches. The tolerance
        // shrinks to nothing with it, so 0.0 passes and 0.6 fails.
        QTest::newRow("no point, zero") << 0.0f << false << 0.0 << true;
        QTest::newRow("no point, 0.6") << 0.0f << false << 0.6 << false;
    }
    void powerFactor()
    {
        QFETCH(float, x);
        QFETCH(bool, positive);
        QFETCH(double, v);
        QFETCH(bool, passes);
        QCOMPARE(powerFactorPasses(x, positive, v), passes);
    }

    // Both limits, 49 and 61, count as normal. The second argument is the displayed voltage text,
    // which may carry a suffix.
    void frequency()
    {
        QVERIFY(frequencyAbnormal(48.9, "220"));
        QVERIFY(!frequencyAbnormal(49.0, "220"));
        QVERIFY(!frequencyAbnormal(61.0, "220"));
        QVERIFY(frequencyAbnormal(61.001, "220"));
        QVERIFY(!frequencyAbnormal(50, "220超标"));
        // No voltage applied: a zero frequency is not marked, but only for exactly "0".
        QVERIFY(!frequencyAbnormal(0, "0"));
        QVERIFY(frequencyAbnormal(0, "0.0001"));
        QVERIFY(frequencyAbnormal(0, "0超标"));
    }

    // Text that is empty, zero or not a number is replaced by "1", so a range of zero does not get
    // through.
    void ranges()
    {
        QCOMPARE(checkedRange(""), QString("1"));
        QCOMPARE(checkedRange("0"), QString("1"));
        QCOMPARE(checkedRange("0.000"), QString("1"));
        QCOMPARE(checkedRange("abc"), QString("1"));
        QCOMPARE(checkedRange("220"), QString("220"));
        QCOMPARE(checkedRange(" 5A"), QString(" 5A"));
        // A negative range is kept, although the bands table shows that readings then fail even at
        // their nominal value.
        QCOMPARE(checkedRange("-5"), QString("-5"));
    }
};

// No application object is created, so a slot that needs one or an event loop requires a different
// main macro. The moc file is included after the class because Q_OBJECT is used in a .cpp file.
QTEST_APPLESS_MAIN(TestChecks)
#include "tst_checks.moc"
