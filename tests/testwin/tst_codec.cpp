/*
 * Checks how raw register bytes, their hex texts and signed numbers turn into one another, and
 * then how a correction coefficient is worked out from a measured and a rated value. Many values
 * can be reached in two ways, through the byte texts or straight from a byte array, and the tests
 * hold both ways to the same result. The verify tests follow a whole correction: the question
 * about a reading out of range, the coefficient, and the notices that end without one. Their
 * message boxes are scripted, so no user is needed and the texts shown can be compared in order.
 */
#include <QTest>

#include "testsupport.h"
#include "testwin/codec.h"

using namespace rx;
using Answer = MessageBoxes::Answer;

namespace {

// The four texts are compared character for character, punctuation included: kNoNeed has an ASCII
// comma where kCannot has a full-width one. kLow and kHigh are questions with three buttons,
// kNoNeed and kCannot are notices with OK alone.
const QString kLow = QStringLiteral("请确认输入信号是否正确？信号值偏低！");
const QString kHigh = QStringLiteral("请确认输入信号是否正确？信号值偏高！");
const QString kNoNeed = QStringLiteral("满量程无需校正,在0.2级精度范围内");
const QString kCannot = QStringLiteral("测量值为零或超出校正范围，无法计算校正系数！");

QList<Answer> answers(const QString& script)
{
    QList<Answer> out;
    for (QChar c : script)
        out << (c == QLatin1Char('R') ? Answer::Retry : c == QLatin1Char('I') ? Answer::Ignore : Answer::Abort);
    return out;
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs each slot with the one of the
// same name ending in _data. The slot then runs once for each row, so a new case needs only a new
// row, and renaming one of a pair means renaming both.
class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void byteTexts()
    {
        // Byte texts carry no leading zero: 0x05 is "5", not "05". Whatever joins them must
        // therefore pad them first, which is what twoDigitByteText is checked for below.
        QCOMPARE(byteText(0x00), QString("0"));
        QCOMPARE(byteText(0x05), QString("5"));
        QCOMPARE(byteText(0x0A), QString("A"));
        QCOMPARE(byteText(0x1F), QString("1F"));
        QCOMPARE(byteText(0xFF), QString("FF"));
        QCOMPARE(twoDigitByteText("5"), QString("05"));
        QCOMPARE(twoDigitByteText("A"), QString("0A"));
        QCOMPARE(twoDigitByteText("1F"), QString("1F"));
        // An empty text is padded to "00", so a byte that never arrived counts as zero once texts
        // are joined.
        QCOMPARE(twoDigitByteText(""), QString("00"));
        // Data bytes are counted from 1; a byte never filled has an empty text.
        const QByteArray data = QByteArray::fromHex("0AFF");
        QCOMPARE(dataByteText(data, 1), QString("A"));
        QCOMPARE(dataByteText(data, 2), QString("FF"));
        // Positions 3 and 0 lie just past either end of the two bytes and must give an empty text
        // rather than a read out of bounds. QString compares null and empty as equal, so this does
        // not tell the two apart.
        QCOMPARE(dataByteText(data, 3), QString());
        QCOMPARE(dataByteText(data, 0), QString());
    }

    // The number of digits decides the width, not the value: up to four digits are a signed 16-bit
    // number, five or more a signed 32-bit one. Thus "&HFFFF" is -1, while "&H00FFFF" is 65535.
    void valueTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("16-bit top") << "&H7FFF" << 32767;
        QTest::newRow("16-bit negative") << "&H8000" << -32768;
        QTest::newRow("16-bit minus one") << "&HFFFF" << -1;
        QTest::newRow("one digit") << "&HF" << 15;
        // A prefix with no digits after it reads as zero and is not an error.
        QTest::newRow("no digits") << "&H" << 0;
        QTest::newRow("32-bit") << "&H0001E240" << 123456;
        QTest::newRow("five digits are 32-bit") << "&HFFFF0" << 0xFFFF0;
        QTest::newRow("six digits") << "&H00FFFF" << 65535;
        QTest::newRow("32-bit minus one") << "&HFFFFFFFF" << -1;
        // The cast is needed because 0x80000000 does not fit an int; it gives -2147483648, in the
        // type the column declares.
        QTest::newRow("32-bit lowest") << "&H80000000" << int(0x80000000u);
    }
    void valueTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(valueTextNumber(text), number);
    }

    void valueTextJoinsTwoDigitTexts()
    {
        // Each part is padded before joining, so "0", "1", "E2", "40" become 00 01 E2 40. Joined
        // unpadded they would read 01E240, which has lost its two-byte top half.
        QCOMPARE(valueText({"0", "1", "E2", "40"}), QString("&H0001E240"));
        QCOMPARE(valueText({"", "8"}), QString("&H0008"));
        // "13" and "8" join to &H1308, which is 4872. Without the padding it would be &H138, or
        // 312.
        QCOMPARE(valueTextNumber(valueText({"13", "8"})), 4872);
    }

    // The top bit of the byte is the sign and the other seven bits belong to the value. So "9C"
    // gives "-" and leaves 1C, since 0x9C - 0x80 = 0x1C.
    void signAndTopByte_data()
    {
        QTest::addColumn<QString>("byte");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("cleared");
        QTest::newRow("7F") << "7F"
                            << "+"
                            << "7F";
        QTest::newRow("80") << "80"
                            << "-"
                            << "00";
        QTest::newRow("85") << "85"
                            << "-"
                            << "05";
        QTest::newRow("9C") << "9C"
                            << "-"
                            << "1C";
        QTest::newRow("F0") << "F0"
                            << "-"
                            << "70";
        QTest::newRow("FF") << "FF"
                            << "-"
                            << "7F";
        QTest::newRow("0A") << "0A"
                            << "+"
                            << "0A";
        // A lone "8" must not be taken for a high digit of 8: it stands for 08, whose top bit is
        // clear. It comes back as it was, without padding, whereas "80" is cleared to the two
        // digits "00".
        QTest::newRow("one digit 8 is 08") << "8"
                                           << "+"
                                           << "8";
    }
    void signAndTopByte()
    {
        QFETCH(QString, byte);
        QFETCH(QString, sign);
        QFETCH(QString, cleared);
        QCOMPARE(fuhao(byte), sign);
        QCOMPARE(hextobyte(byte), cleared);
    }

    // Registers hold a sign bit and a magnitude, not two's complement: 80000001 is minus 1, and
    // FFFFFFFF is minus 2147483647.
    void registerForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("magnitude");
        QTest::newRow("32 top byte A") << QByteArray::fromHex("0A000000") << "+" << 167772160;
        QTest::newRow("32 minus one") << QByteArray::fromHex("80000001") << "-" << 1;
        QTest::newRow("32 all set") << QByteArray::fromHex("FFFFFFFF") << "-" << 2147483647;
        QTest::newRow("32 four digits") << QByteArray::fromHex("0000ABCD") << "+" << 43981;
        // Zero with the sign bit set keeps its "-", so the sign has to be taken from the bit and
        // cannot be worked out from the magnitude.
        QTest::newRow("32 negative zero") << QByteArray::fromHex("80000000") << "-" << 0;
        QTest::newRow("32 energy") << QByteArray::fromHex("80000E10") << "-" << 3600;
        QTest::newRow("16 minus five") << QByteArray::fromHex("8005") << "-" << 5;
        QTest::newRow("16 top") << QByteArray::fromHex("FFFF") << "-" << 32767;
        QTest::newRow("16 small top byte") << QByteArray::fromHex("0BB8") << "+" << 3000;
        // With no bytes at all the value is plus zero. This row takes the 16-bit path, as does
        // every row that is not four bytes long.
        QTest::newRow("16 never filled") << QByteArray() << "+" << 0;
    }
    void registerForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sign);
        QFETCH(int, magnitude);
        const SignMagnitude v = bytes.size() == 4 ? signMagnitude32At(bytes, 1) : signMagnitude16At(bytes, 1);
        QCOMPARE(v.sign, sign);
        QCOMPARE(v.magnitude, magnitude);
        // Four-byte rows are also built from their texts, so the expected values hold for both
        // ways. The 16-bit forms get the same comparison in bytesReadAsTheirTexts.
        if (bytes.size() == 4) {
            const auto t = [&](int k) { return dataByteText(bytes, k); };
            const SignMagnitude fromTexts = signMagnitude32(t(1), t(2), t(3), t(4));
            QCOMPARE(fromTexts.sign, sign);
            QCOMPARE(fromTexts.magnitude, magnitude);
        }
    }

    // Unlike the sign and magnitude forms, word16 reads two's complement: FF FF is -1 here, but
    // minus 32767 as a register. unsignedWord16 takes the same bytes as 0 to 65535.
    void words()
    {
        QCOMPARE(word16("13", "8"), 4872);
        QCOMPARE(word16("FF", "FF"), -1);
        // The low byte "0" must be padded to 00 to give 8000. Joined as "800" it would be 2048 and
        // lose its sign.
        QCOMPARE(word16("80", "0"), -32768);
        QCOMPARE(word16("27", "10"), 10000);
        QCOMPARE(unsignedWord16("C3", "50"), 50000);
        QCOMPARE(unsignedWord16("FF", "FF"), 65535);
        const QByteArray data = QByteArray::fromHex("C305");
        // C305 is 49925, which is above 32767, so the signed reading is 49925 - 65536 = -15611.
        QCOMPARE(word16At(data, 1), 0xC305 - 0x10000);
        QCOMPARE(unsignedWord16At(data, 1), 0xC305);
        QCOMPARE(unsignedWord16At(data, 2), 0x0500); // the second byte never filled counts as 00
    }

    // The forms read from the bytes agree with the forms built from the byte texts for every
    // pair of bytes, for four-byte values over the bytes where signs and carries turn, and
    // where the data end before the value does.
    void bytesReadAsTheirTexts()
    {
        // Supplies the byte texts for the side built from texts. Being empty outside the data,
        // they let the loops below go past the ends without special cases.
        const auto t = [](const QByteArray& d, int k) { return dataByteText(d, k); };
        for (int hi = 0; hi < 256; ++hi)
            for (int lo = 0; lo < 256; ++lo) {
                // The array has no terminating zero and may hold zero bytes, so the length is
                // passed to QByteArray explicitly. Left to find the end itself, it would stop at
                // the first 00 or run past the array.
                const char pair[] = {char(hi), char(lo)};
                const QByteArray d(pair, 2);
                const SignMagnitude a = signMagnitude16At(d, 1);
                const SignMagnitude b = signMagnitude16(t(d, 1), t(d, 2));
                // A plain comparison with QFAIL puts the offending bytes in the message, which
                // comparing the numbers alone would not show. QFAIL returns from the slot, so the
                // first mismatch ends the test.
                if (a.sign != b.sign || a.magnitude != b.magnitude || word16At(d, 1) != word16(t(d, 1), t(d, 2))
                    || unsignedWord16At(d, 1) != unsignedWord16(t(d, 1), t(d, 2)))
                    QFAIL(qPrintable(QStringLiteral("bytes %1").arg(QLatin1String(d.toHex()))));
            }
        // Values on both sides of each turn: 0F to 10 gains a hex digit, 7F to 80 sets the sign
        // bit. The casts are needed because values above 7F do not fit a signed char inside
        // braces.
        const char turns[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, char(0x80), char(0x81), char(0xFF)};
        for (char a : turns)
            for (char b : turns)
                for (char c : turns)
                    for (char e : turns)
                        for (int size = 0; size <= 4; ++size) {
                            const char four[] = {a, b, c, e};
                            const QByteArray d(four, size);
                            const SignMagnitude x = signMagnitude32At(d, 1);
                            const SignMagnitude y = signMagnitude32(t(d, 1), t(d, 2), t(d, 3), t(d, 4));
                            if (x.sign != y.sign || x.magnitude != y.magnitude)
                                QFAIL(qPrintable(QStringLiteral("bytes %1").arg(QLatin1String(d.toHex()))));
                        }
        // Past either end of the data, and from a later byte.
        const QByteArray d = QByteArray::fromHex("8123FE");
        // Positions -1 to 5 over three bytes take in values wholly outside, half inside and wholly
        // inside. At 0 the high byte is absent, giving 0081 or 129; at 3 the low byte is, giving
        // FE00 or minus 32256.
        for (int k = -1; k <= 5; ++k) {
            QCOMPARE(signMagnitude16At(d, k).magnitude, signMagnitude16(t(d, k), t(d, k + 1)).magnitude);
            QCOMPARE(signMagnitude16At(d, k).sign, signMagnitude16(t(d, k), t(d, k + 1)).sign);
            QCOMPARE(word16At(d, k), word16(t(d, k), t(d, k + 1)));
        }
    }

    // The text is rated / measured x 0x400000, cut to a whole number and written in hex, so equal
    // values give 400000. For 80 measured of 100 it is 1.25 x 4194304 = 5242880, or 500000 in hex.
    void coefficient_data()
    {
        QTest::addColumn<double>("rated");
        QTest::addColumn<double>("measured");
        QTest::addColumn<QString>("text");
        QTest::newRow("neutral") << 100.0 << 100.0 << "400000";
        QTest::newRow("99.9") << 100.0 << 99.9 << "401066";
        QTest::newRow("101") << 100.0 << 101.0 << "3F5DC8";
        QTest::newRow("80") << 100.0 << 80.0 << "500000";
        QTest::newRow("a quarter") << 100.0 << 400.0 << "100000";
        // coefficientText neither pads nor limits its result: ratios below a quarter give five
        // digits and a ratio of four gives seven. Refusing those lengths is left to VItoverifyhex,
        // as the last rows of verify_data show.
        QTest::newRow("five hex digits") << 100.0 << 401.0 << "FF5C9";
        QTest::newRow("seven hex digits") << 1.0 << 0.25 << "1000000";
    }
    void coefficient()
    {
        QFETCH(double, rated);
        QFETCH(double, measured);
        QFETCH(QString, text);
        QCOMPARE(coefficientText(rated, measured), text);
    }

    // A reading below 0.9 or above 1.1 of the rating is questioned first: Abort ends with "0",
    // Retry asks again, Ignore goes on. A reading strictly between 0.9993 and 1.0007 of the rating
    // needs no correction and gives "0" with a notice. Otherwise the coefficient is returned, or
    // "0" with a notice where there is no usable one.
    void verify_data()
    {
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("rated");
        QTest::addColumn<QString>("script"); // A(bort), R(etry), I(gnore) in turn
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("within 0.2 class") << "100"
                                          << "100"
                                          << ""
                                          << "0" << QStringList{kNoNeed};
        QTest::newRow("box text within class") << "+220.0000"
                                               << "220"
                                               << ""
                                               << "0" << QStringList{kNoNeed};
        QTest::newRow("99.9 outside the class") << "99.9"
                                                << "100"
                                                << ""
                                                << "401066" << QStringList{};
        QTest::newRow("101") << "101"
                             << "100"
                             << ""
                             << "3F5DC8" << QStringList{};
        // Only the leading number counts, and the mark after it is ignored: 100 / 98.7 x 4194304 =
        // 4249548.1, which is 40D7CC.
        QTest::newRow("marked reading") << "98.7超标"
                                        << "100"
                                        << ""
                                        << "40D7CC" << QStringList{};
        // Also shows that the fraction is dropped, not rounded: 4194304 / 0.9 = 4660337.78, and
        // 471C71 is 4660337.
        QTest::newRow("90 exactly passes") << "90"
                                           << "100"
                                           << ""
                                           << "471C71" << QStringList{};
        QTest::newRow("110 exactly passes") << "110"
                                            << "100"
                                            << ""
                                            << "3A2E8B" << QStringList{};
        QTest::newRow("low, ignore") << "80"
                                     << "100"
                                     << "I"
                                     << "500000" << QStringList{kLow};
        QTest::newRow("low, abort") << "80"
                                    << "100"
                                    << "A"
                                    << "0" << QStringList{kLow};
        QTest::newRow("low, retry twice") << "80"
                                          << "100"
                                          << "RRI"
                                          << "500000" << QStringList{kLow, kLow, kLow};
        QTest::newRow("low, retry then abort") << "80"
                                               << "100"
                                               << "RA"
                                               << "0" << QStringList{kLow, kLow};
        QTest::newRow("high, ignore") << "120"
                                      << "100"
                                      << "I"
                                      << "355555" << QStringList{kHigh};
        QTest::newRow("high, abort") << "120"
                                     << "100"
                                     << "A"
                                     << "0" << QStringList{kHigh};
        // The smallest coefficient accepted: exactly a quarter gives 100000, still six digits. The
        // reading of 401 further down gives FF5C9 and is refused.
        QTest::newRow("a quarter of the rating") << "400"
                                                 << "100"
                                                 << "I"
                                                 << "100000" << QStringList{kHigh};
        // Ignoring the question does not force a result: a zero reading has no ratio, so a second
        // box follows and the answer is still "0".
        QTest::newRow("zero, ignore") << "0"
                                      << "100"
                                      << "I"
                                      << "0" << QStringList{kLow, kCannot};
        QTest::newRow("zero, abort") << "0"
                                     << "100"
                                     << "A"
                                     << "0" << QStringList{kLow};
        QTest::newRow("negative, ignore") << "-5"
                                          << "100"
                                          << "I"
                                          << "0" << QStringList{kLow, kCannot};
        // No question comes up, as 0 is neither below 0.9 x 0 nor above 1.1 x 0. The band that
        // needs no correction is empty too, so only the notice that nothing can be calculated is
        // left.
        QTest::newRow("both zero") << "0"
                                   << "0"
                                   << ""
                                   << "0" << QStringList{kCannot};
        QTest::newRow("both empty") << ""
                                    << ""
                                    << ""
                                    << "0" << QStringList{kCannot};
        // 100 / 25 = 4 gives 1000000, one digit too many, so the result is refused even after
        // Ignore.
        QTest::newRow("ratio of four") << "25"
                                       << "100"
                                       << "I"
                                       << "0" << QStringList{kLow, kCannot};
        QTest::newRow("ratio below a quarter") << "401"
                                               << "100"
                                               << "I"
                                               << "0" << QStringList{kHigh, kCannot};
    }

    void verifyEdges_data()
    {
        // Every edge is decided on the decimals as written: products such as 0.9 x 57.7 are
        // not exact in binary, and every comparison is strict.
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("rated");
        QTest::addColumn<QString>("result");  // after Ignore, where a question is asked
        QTest::addColumn<QString>("message"); // the one message shown, if any
        // 0.9 x 57.7 is exactly 51.93, so the reading sits on the edge and must pass without a
        // question.
        QTest::newRow("0.9 of 57.7") << "51.93"
                                     << "57.7"
                                     << "471C71"
                                     << "";
        QTest::newRow("0.9 of 57.7, box text") << "+51.9300"
                                               << "57.7"
                                               << "471C71"
                                               << "";
        QTest::newRow("below 0.9 of 57.7") << "51.929"
                                           << "57.7"
                                           << "471CCB" << kLow;
        // As a double this reading would round to 90 and pass. The question must still come,
        // although the coefficient is the same as for 90.
        QTest::newRow("below 0.9 beyond a double") << "89.99999999999999999"
                                                   << "100"
                                                   << "471C71" << kLow;
        QTest::newRow("1.1 of 57.7") << "63.47"
                                     << "57.7"
                                     << "3A2E8B"
                                     << "";
        QTest::newRow("above 1.1 of 57.7") << "63.471"
                                           << "57.7"
                                           << "3A2E4F" << kHigh;
        QTest::newRow("0.9993 of 100") << "99.93"
                                       << "100"
                                       << "400B7A"
                                       << "";
        QTest::newRow("0.9993 of 400") << "399.72"
                                       << "400"
                                       << "400B7A"
                                       << "";
        QTest::newRow("0.9993 of 600") << "599.58"
                                       << "600"
                                       << "400B7A"
                                       << "";
        // One step inside the edge of 599.58 turns a coefficient into the notice that none is
        // needed, so the "0" here means no correction and not a failure.
        QTest::newRow("just above 0.9993 of 600") << "599.5800001"
                                                  << "600"
                                                  << "0" << kNoNeed;
        QTest::newRow("1.0007 of 100") << "100.07"
                                       << "100"
                                       << "3FF48A"
                                       << "";
        QTest::newRow("1.0007 of 400") << "400.28"
                                       << "400"
                                       << "3FF48A"
                                       << "";
        QTest::newRow("1.0007 of 600") << "600.42"
                                       << "600"
                                       << "3FF48A"
                                       << "";
        QTest::newRow("just below 1.0007 of 600") << "600.4199999"
                                                  << "600"
                                                  << "0" << kNoNeed;
        QTest::newRow("rating with exponent") << "99.93"
                                              << "1E2"
                                              << "400B7A"
                                              << "";
    }
    void verifyEdges()
    {
        QFETCH(QString, measured);
        QFETCH(QString, rated);
        QFETCH(QString, result);
        QFETCH(QString, message);
        rxtest::ScriptedMessages boxes;
        // Only the two questions need an answer, and Ignore lets the coefficient be calculated
        // after them. For a notice or no box at all the script stays empty.
        boxes.answers = answers(message == kLow || message == kHigh ? "I" : "");
        QCOMPARE(VItoverifyhex(measured, rated, boxes), result);
        // Comparing the whole list also catches a box too many, such as a question asked twice or
        // a notice after it.
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }
    void verify()
    {
        QFETCH(QString, measured);
        QFETCH(QString, rated);
        QFETCH(QString, script);
        QFETCH(QString, result);
        QFETCH(QStringList, messages);
        rxtest::ScriptedMessages boxes;
        boxes.answers = answers(script);
        QCOMPARE(VItoverifyhex(measured, rated, boxes), result);
        QCOMPARE(boxes.texts(), messages);
        for (const auto& m : boxes.shown) {
            QCOMPARE(m.title, QString("提示"));
            QCOMPARE(m.icon, MessageBoxes::Icon::Information);
            // Notices have OK alone and use up no letter of the script, which is why "zero,
            // ignore" shows two boxes but has only one answer.
            const bool question = m.text == kLow || m.text == kHigh;
            QCOMPARE(m.buttons, question ? MessageBoxes::Buttons::AbortRetryIgnore : MessageBoxes::Buttons::Ok);
        }
        // An answer left over means that fewer questions were asked than the row expects.
        QVERIFY(boxes.answers.isEmpty());
    }
};

// No application object is created, which is enough here because the boxes are scripted and no
// widget is shown. The moc include after it is needed because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
