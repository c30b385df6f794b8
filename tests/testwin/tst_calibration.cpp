/*
 * Checks the calibration rules without opening a window. A window and a button name lead to a
 * command row; from the row come the frame, the request with its reply threshold and time limit,
 * and the text and count shown for a reply. The rated-value and phase calibrations work out their
 * frames from box texts passed as strings, while ScriptedMessages supplies the operator's answers
 * and records what was asked. Most tests are table-driven, with an empty frame or a negative byte
 * standing for a special case that the test body handles.
 */
#include <QTest>

#include "testsupport.h"
#include "testwin/calibration.h"
#include "testwin/windows.h"

using namespace rx;
using Answer = MessageBoxes::Answer;
using Icon = MessageBoxes::Icon;

// Lets WindowId be stored in the QVariant cells of the test tables. The macro belongs at global
// scope, hence the full name.
Q_DECLARE_METATYPE(rx::WindowId)

namespace {

// The messages as the operator sees them, compared letter by letter. Of these, kLow alone lets the
// operator go on, by Ignore; after the others nothing is sent.
const QString kWrongEntry = QStringLiteral("请在校验值栏内输入准确的校验值！");
const QString kNot45 = QStringLiteral("请在相位角为45度时调试校准！");
const QString kOutOfRange = QStringLiteral("相位校正值超出范围，未发送！");
const QString kLow = QStringLiteral("请确认输入信号是否正确？信号值偏低！");
const QString kNoNeed = QStringLiteral("满量程无需校正,在0.2级精度范围内");
const QString kCannot = QStringLiteral("测量值为零或超出校正范围，无法计算校正系数！");

QByteArray hex(const char* s) { return QByteArray::fromHex(s); }

// The row of the command a button sends, by the button's object name.
const CommandRow* rowNamed(WindowId w, const QString& button)
{
    // Compares the name with the button name of every command and then asks for that command's
    // row. Null has two causes: no command uses the name, or the window lacks the command, in
    // which case commandRow itself gives null.
    for (Command c : {Command::CurrentZero, Command::VoltageZero, Command::StandardValues, Command::InitialPhase,
                      Command::RatedValue, Command::PhaseCalibration, Command::EnergyClear})
        if (button == QLatin1String(buttonName(c)))
            return commandRow(w, c);
    return nullptr;
}

const CommandRow& row(WindowId w, const char* button)
{
    const CommandRow* r = rowNamed(w, button);
    // Ends the whole run at once with the name, so that a misspelt button in a table is not
    // followed through a null pointer.
    if (!r)
        qFatal("no row %s", button);
    return *r;
}

} // namespace

// Each test calls the calibration functions directly and keeps its state in local variables, so
// the order of the tests does not matter.
class TestCalibration : public QObject {
    Q_OBJECT
private slots:
    void fixedFrames_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("addr");
        QTest::addColumn<QByteArray>("frame");
        const auto w24 = WindowId::Diagnost24;
        // Six bytes: address, D3, 0A, the command code 30 and two checksum bytes.
        QTest::newRow("current zero") << w24 << "comi" << 1 << hex("01D30A30F695");
        QTest::newRow("voltage zero") << w24 << "Comv" << 1 << hex("01D30A313755");
        QTest::newRow("standard values") << w24 << "comzbzj" << 1 << hex("01D30A37B757");
        // In the nine-byte form the checksum stands in the middle and covers the four bytes before
        // it: FAB1 is the same here and in the next row although the value changes from 16 to 18.
        QTest::newRow("initial phase 24") << w24 << "Command7" << 1 << hex("01D31A40FAB1160000");
        QTest::newRow("initial phase 64") << WindowId::Diagnost64 << "Command7" << 1 << hex("01D31A40FAB1180000");
        QTest::newRow("initial phase 84") << WindowId::Diagnost84 << "Command7" << 1 << hex("01D31A40FAB1180000");
        // A Modbus write of one register: function 10, register 00A7, count 1, two data bytes of
        // zero, and the checksum at the end of the frame.
        QTest::newRow("energy clear") << w24 << "Command4" << 1 << hex("011000A70001020000BF47");
        // The empty frame selects the other branch of the test, which checks the first four bytes
        // and the length.
        QTest::newRow("address 12") << WindowId::DiagnostML24 << "Comv" << 12 << QByteArray();
    }
    void fixedFrames()
    {
        QFETCH(WindowId, window);
        QFETCH(QString, button);
        QFETCH(int, addr);
        QFETCH(QByteArray, frame);
        const QByteArray sent = commandFrame(row(window, button.toLatin1().constData()), std::uint8_t(addr));
        if (frame.isEmpty()) {
            // Address 12 is 0C in the first byte; the rest of the header is the same as for
            // address 1.
            QCOMPARE(sent.left(4), hex("0CD30A31"));
            QCOMPARE(sent.size(), 6);
        } else {
            QCOMPARE(sent, frame);
        }
    }

    void noSuchCommand()
    {
        // The button name is valid, as Diagnost24 has it, but this window has no such command.
        // Callers of rowNamed must therefore allow for null even with a correct name.
        QVERIFY(!rowNamed(WindowId::DiagnostMQ64, "comi"));
        QVERIFY(!rowNamed(WindowId::DiagnostML24, "ComPhaseAngle"));
        QVERIFY(rowNamed(WindowId::Diagnost94, "Command4"));
    }

    // The threshold is the reply length to wait for, the limit the longest wait. Both belong to
    // the row of window and command: the initial phase waits for 16 bytes in Diagnost24 but for 8
    // in Diagnost84.
    void requests_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("24 comi") << WindowId::Diagnost24 << "comi" << 10 << 500;
        QTest::newRow("24 initial phase") << WindowId::Diagnost24 << "Command7" << 16 << 500;
        QTest::newRow("24 rated value") << WindowId::Diagnost24 << "Comfzjz" << 8 << 500;
        QTest::newRow("24 energy clear") << WindowId::Diagnost24 << "Command4" << 8 << 500;
        QTest::newRow("64 comi") << WindowId::Diagnost64 << "comi" << 16 << 500;
        QTest::newRow("64 initial phase") << WindowId::Diagnost64 << "Command7" << 16 << 500;
        // The same threshold as the standard values of this window, but four times their limit.
        QTest::newRow("84 comi") << WindowId::Diagnost84 << "comi" << 22 << 4000;
        QTest::newRow("84 standard values") << WindowId::Diagnost84 << "comzbzj" << 22 << 1000;
        QTest::newRow("84 initial phase") << WindowId::Diagnost84 << "Command7" << 8 << 500;
        QTest::newRow("ML24 comi") << WindowId::DiagnostML24 << "comi" << 10 << 500;
        QTest::newRow("MQ64 rated value") << WindowId::DiagnostMQ64 << "Comfzjz" << 8 << 500;
    }
    void requests()
    {
        QFETCH(WindowId, window);
        QFETCH(QString, button);
        QFETCH(int, threshold);
        QFETCH(int, limitMs);
        const CommandRow& r = row(window, button.toLatin1().constData());
        // The request must carry the frame unchanged and take its other two values from the row.
        const Request req = commandRequest(r, commandFrame(r, 1));
        QCOMPARE(req.threshold, threshold);
        QCOMPARE(req.timeLimitMs, limitMs);
        QCOMPARE(req.frame, commandFrame(r, 1));
    }

    // The dump is cut to the length the row allows, while the count gives every byte received.
    // Rows differ in that length and in the style: plain, spaced, or two digits per byte.
    void replyShown_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text4");
        QTest::addColumn<QString>("count");
        const QByteArray twelve = hex("01D30A30F69511223344AABB");
        // Ten of the twelve bytes are dumped, without leading zeros: 01 becomes 1 and 0A becomes
        // A. The count still says 12.
        QTest::newRow("24 comi: ten bytes plain") << WindowId::Diagnost24 << "comi" << twelve << "1D3A30F69511223344"
                                                  << "12";
        QTest::newRow("24 rated value: eight") << WindowId::Diagnost24 << "Comfzjz" << twelve << "1D3A30F6951122"
                                               << "12";
        // Here leading zeros are kept, so the dump is the reply's own hex text.
        QTest::newRow("24 energy clear: two-digit")
            << WindowId::Diagnost24 << "Command4" << hex("011000A70001F1E9") << "011000A70001F1E9"
            << "8";
        QTest::newRow("24 short reply") << WindowId::Diagnost24 << "Comv" << hex("01D3") << "1D3"
                                        << "2";
        QTest::newRow("24 silence clears") << WindowId::Diagnost24 << "comi" << QByteArray() << ""
                                           << "0";
        // Twenty-four bytes arrive and sixteen are shown: the first twelve and four of the repeat,
        // 1 D3 A 30.
        QTest::newRow("64 comi: sixteen")
            << WindowId::Diagnost64 << "comi" << twelve + twelve << "1D3A30F69511223344AABB1D3A30"
            << "24";
        // No reply at all: the dump of the command before never stays on screen.
        QTest::newRow("64 comi silence clears") << WindowId::Diagnost64 << "comi" << QByteArray() << ""
                                                << "0";
        QTest::newRow("64 Comv silence clears") << WindowId::Diagnost64 << "Comv" << QByteArray() << ""
                                                << "0";
        QTest::newRow("64 rated value silence clears") << WindowId::Diagnost64 << "Comfzjz" << QByteArray() << ""
                                                       << "0";
        // A blank goes in front of every byte, the first included, again without leading zeros.
        QTest::newRow("84 comi: spaced") << WindowId::Diagnost84 << "comi" << hex("01D30A30") << " 1 D3 A 30"
                                         << "4";
        QTest::newRow("84 comi silence clears") << WindowId::Diagnost84 << "comi" << QByteArray() << ""
                                                << "0";
        QTest::newRow("84 Comv silence clears") << WindowId::Diagnost84 << "Comv" << QByteArray() << ""
                                                << "0";
        // The count before is 5 and silence adds nothing, so it stays, while the dump is cleared
        // like that of the other commands.
        QTest::newRow("84 standard values silence") << WindowId::Diagnost84 << "comzbzj" << QByteArray() << ""
                                                    << "5";
        QTest::newRow("ML24 comi: seven spaced") << WindowId::DiagnostML24 << "comi" << twelve << " 1 D3 A 30 F6 95 11"
                                                 << "12";
        // Two bytes added to the 5 before. The style belongs to the command, too: in this window
        // comi is spaced and this one is plain.
        QTest::newRow("ML24 standard values: plain, added")
            << WindowId::DiagnostML24 << "comzbzj" << hex("0102") << "12"
            << "7";
    }
    void replyShown()
    {
        QFETCH(WindowId, window);
        QFETCH(QString, button);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text4);
        QFETCH(QString, count);
        // The count on screen before is given as 5; only the standard-values rows build on it, the
        // others replace it.
        const ReplyShown s = shownReply(row(window, button.toLatin1().constData()), reply, "5");
        QCOMPARE(s.text4, text4);
        QCOMPARE(s.labfhzj, count);
    }

    // Feeds each result into the next call, as the window does with its label: 0 + 10 + 10 = 20. A
    // different command then starts from its own length, giving 10 and not 30.
    void standardValuesAccumulate()
    {
        const CommandRow& r = row(WindowId::Diagnost24, "comzbzj");
        const QByteArray ten(10, '\x01');
        ReplyShown s = shownReply(r, ten, "0");
        s = shownReply(r, ten, s.labfhzj);
        QCOMPARE(s.labfhzj, QString("20"));
        // Another command sets the count again.
        s = shownReply(row(WindowId::Diagnost24, "comi"), ten, s.labfhzj);
        QCOMPARE(s.labfhzj, QString("10"));
    }

    // The answers are used in order, so the first call is cancelled and the second confirmed. Both
    // must ask, which is why two messages are counted.
    void standardValuesConfirmation()
    {
        rxtest::ScriptedMessages boxes;
        boxes.answers = {Answer::Cancel, Answer::Ok};
        QVERIFY(!confirmStandardValues(boxes));
        QVERIFY(confirmStandardValues(boxes));
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[0].text, QString("你确定要置标准数吗？按ENTER确认"));
        QCOMPARE(boxes.shown[0].title, QString("产品复位"));
        QCOMPARE(boxes.shown[0].icon, Icon::Warning);
        QCOMPARE(boxes.shown[0].buttons, MessageBoxes::Buttons::OkCancel);
    }

    // A two-character code takes its reading and range from the boxes and sends 4194304 x range /
    // reading. Eight characters, a code followed by 400000, send the neutral coefficient without
    // using the reading. In both cases the code must be one of the window's own.
    void ratedValue_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<int>("addr");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("text3");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("frame"); // empty: nothing sent
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QStringList>("messages");
        const auto w24 = WindowId::Diagnost24;
        const QStringList none;
        // Readings: Text3(1) voltage, Text3(2) current, and so on by window.
        const QStringList r24{"", "99.9", "101", "", "", "", "", ""};
        // The voltage box says 99.9 of 100, yet 400000 goes out as entered. The box is cut back to
        // the code afterwards.
        QTest::newRow("24 neutral voltage") << w24 << 1 << "54400000" << r24 << "100"
                                            << "100"
                                            << "" << hex("01D31A54FABE400000") << "54" << none;
        QTest::newRow("24 neutral current") << w24 << 1 << "57400000" << r24 << "100"
                                            << "100"
                                            << "" << hex("01D31A57BABF400000") << "57" << none;
        // The checksum covers the address, so it differs from the row for address 1 while the
        // coefficient stays.
        QTest::newRow("24 neutral, address 12") << w24 << 12 << "54400000" << r24 << ""
                                                << ""
                                                << "" << hex("0CD31A54F812400000") << "54" << none;
        // 4194304 x 100 / 99.9 = 4198502.5, cut to 4198502 = 0x401066. The other range is set to
        // 1, so that taking it by mistake would give a different frame.
        QTest::newRow("24 voltage from Text3(1) and Text1") << w24 << 1 << "54" << r24 << "100"
                                                            << "1"
                                                            << "" << hex("01D31A54FABE401066") << "54" << none;
        // 101 of 100 gives a coefficient below neutral: 4194304 / 1.01 = 4152776.2, cut to
        // 0x3F5DC8.
        QTest::newRow("24 current from Text3(2) and Text2") << w24 << 1 << "57" << r24 << "1"
                                                            << "100"
                                                            << "" << hex("01D31A57BABF3F5DC8") << "57" << none;
        // A reading equal to its range is refused as good enough, while the 0.1 % deviation of the
        // rows above is still calibrated.
        QTest::newRow("24 reading needs no calibration") << w24 << 1 << "54" << QStringList{"", "100"} << "100"
                                                         << "1"
                                                         << "" << QByteArray() << "54" << QStringList{kNoNeed};
        QTest::newRow("24 low signal aborted") << w24 << 1 << "54" << QStringList{"", "80"} << "100"
                                               << "1"
                                               << "A" << QByteArray() << "54" << QStringList{kLow};
        // The same reading as before, but the operator goes on: 4194304 / 0.8 = 5242880 =
        // 0x500000.
        QTest::newRow("24 low signal ignored") << w24 << 1 << "54" << QStringList{"", "80"} << "100"
                                               << "1"
                                               << "I" << hex("01D31A54FABE500000") << "54" << QStringList{kLow};
        // Ignore gets past the warning of a low signal, but a zero reading allows no division, so
        // a second message follows and nothing is sent.
        QTest::newRow("24 zero reading ignored") << w24 << 1 << "54" << QStringList{"", "0"} << "100"
                                                 << "1"
                                                 << "I" << QByteArray() << "54" << QStringList{kLow, kCannot};
        // Only the window's listed codes are sent: no zero gain into a sub-command of no channel.
        const QStringList wrong{kWrongEntry};
        // AB is proper hexadecimal, which is not enough: the code has to be in the window's list.
        QTest::newRow("24 other hex code") << w24 << 1 << "AB" << r24 << "1"
                                           << "1"
                                           << "" << QByteArray() << "AB" << wrong;
        QTest::newRow("24 leading hex digit") << w24 << 1 << "1Z" << r24 << "1"
                                              << "1"
                                              << "" << QByteArray() << "1Z" << wrong;
        QTest::newRow("24 no hex digits") << w24 << 1 << "G7" << r24 << "1"
                                          << "1"
                                          << "" << QByteArray() << "G7" << wrong;
        QTest::newRow("24 blanks") << w24 << 1 << "  " << r24 << "1"
                                   << "1"
                                   << "" << QByteArray() << "  " << wrong;
        QTest::newRow("64 another window's code") << WindowId::Diagnost64 << 1 << "54" << r24 << "1"
                                                  << "1"
                                                  << "" << QByteArray() << "54" << wrong;
        // So an operator who opens this window and calibrates without choosing a code gets the
        // message.
        QTest::newRow("ML24 its default box text is no code of its own")
            << WindowId::DiagnostML24 << 1 << "75" << QStringList{"", "1"} << "1"
            << ""
            << "" << QByteArray() << "75" << wrong;
        QTest::newRow("24 one character") << w24 << 1 << "5" << r24 << "1"
                                          << "1"
                                          << "" << QByteArray() << "5" << QStringList{kWrongEntry};
        QTest::newRow("24 three characters") << w24 << 1 << "544" << r24 << "1"
                                             << "1"
                                             << "" << QByteArray() << "544" << QStringList{kWrongEntry};
        // The right length alone does not help either; the first two characters must still name a
        // channel of this window.
        QTest::newRow("24 unknown eight characters") << w24 << 1 << "12345678" << r24 << "1"
                                                     << "1"
                                                     << "" << QByteArray() << "12345678" << QStringList{kWrongEntry};
        QTest::newRow("24 another window's code") << w24 << 1 << "60400000" << r24 << "1"
                                                  << "1"
                                                  << "" << QByteArray() << "60400000" << QStringList{kWrongEntry};
        const QStringList r64{"", "", "", "99.9", "", "", "", "", "", ""};
        // Code 63 reads Text3(3), the only box filled here, against the voltage range in Text1.
        QTest::newRow("64 C-phase voltage from Text3(3)") << WindowId::Diagnost64 << 1 << "63" << r64 << "100"
                                                          << "1"
                                                          << "" << hex("01D31A63BB68401066") << "63" << none;
        const QStringList r84{"", "", "", "", "", "", "5.05", "", "", "", "", ""};
        // 5.05 of 5 is again 1.01, so the coefficient equals that of the 101 of 100 above. The
        // code is accepted in lower case and stays so in the box.
        QTest::newRow("84 lower-case code") << WindowId::Diagnost84 << 1 << "7b" << r84 << "1"
                                            << "5"
                                            << "" << hex("01D31A7BBB623F5DC8") << "7b" << none;
        QTest::newRow("84 eight characters back in lower case") << WindowId::Diagnost84 << 1 << "6C400000" << r84 << "1"
                                                                << "1"
                                                                << "" << hex("01D31A6CFB6C400000") << "6c" << none;
        QTest::newRow("MQ64 eight characters")
            << WindowId::DiagnostMQ64 << 1 << "7B400000" << QStringList{"", "1", "1", "1"} << "1"
            << ""
            << "" << hex("01D31A7BBB62400000") << "7b" << none;
        // Code 57 reads Text3(1) against Text1 here, where Diagnost24 takes Text3(2) and Text2 for
        // it. The plus sign in the box does not disturb the reading.
        QTest::newRow("ML24 current code reads the one channel")
            << WindowId::DiagnostML24 << 1 << "57" << QStringList{"", "+0.9990"} << "1"
            << ""
            << "" << hex("01D31A57BABF401066") << "57" << none;
    }
    void ratedValue()
    {
        QFETCH(WindowId, window);
        QFETCH(int, addr);
        QFETCH(QString, box);
        QFETCH(QStringList, text3);
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(QString, script);
        QFETCH(QByteArray, frame);
        QFETCH(QString, boxAfter);
        QFETCH(QStringList, messages);
        rxtest::ScriptedMessages boxes;
        for (QChar c : script)
            boxes.answers << (c == QLatin1Char('I') ? Answer::Ignore : Answer::Abort);
        const auto sent =
            ratedValueCalibration(windowDescription(window), std::uint8_t(addr), box, text3, text1, text2, boxes);
        QCOMPARE(boxes.texts(), messages);
        // The result holds a value just when a frame is to be sent, so an empty frame in the table
        // means no result at all.
        QCOMPARE(sent.has_value(), !frame.isEmpty());
        if (sent) {
            QCOMPARE(sent->frame, frame);
            QCOMPARE(sent->box, boxAfter);
        }
    }

    void wrongEntryIconByWindow()
    {
        rxtest::ScriptedMessages boxes;
        // The entry is refused for its length before a reading is needed, so an empty list of
        // readings will do here and in the next call.
        QVERIFY(!ratedValueCalibration(windowDescription(WindowId::Diagnost24), 1, "", {}, "1", "1", boxes));
        QVERIFY(!ratedValueCalibration(windowDescription(WindowId::Diagnost84), 1, "6", {}, "1", "1", boxes));
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[0].title, QString("错误提示"));
        QCOMPARE(boxes.shown[0].icon, Icon::Critical);
        QCOMPARE(boxes.shown[1].icon, Icon::Information);
    }

    // Near 45 degrees the power factor is turned into a byte for command 40. Diagnost24 also
    // writes the calculated number into the command box, even when it is refused for its size; the
    // other two windows here leave the box alone.
    void phase_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<QString>("powerFactor");
        QTest::addColumn<int>("byte");    // -1: nothing sent
        QTest::addColumn<QString>("box"); // written into the command box; "-" for none
        QTest::addColumn<QString>("message");
        const auto w24 = WindowId::Diagnost24;
        QTest::newRow("24 +0.7071") << w24 << "+0.7071" << 0x16 << "22"
                                    << "";
        QTest::newRow("24 +0.7080") << w24 << "+0.7080" << 0x12 << "18"
                                    << "";
        QTest::newRow("24 +0.7075") << w24 << "+0.7075" << 0x14 << "20"
                                    << "";
        // The row names mark results that come out odd and are brought to an even value: 0.7073 is
        // sent as 20, like 0.7075, and 0.7069 as 22, like 0.7071.
        QTest::newRow("24 +0.7073, odd") << w24 << "+0.7073" << 0x14 << "20"
                                         << "";
        QTest::newRow("24 +0.7069, odd below") << w24 << "+0.7069" << 0x16 << "22"
                                               << "";
        // A negative power factor has its own branch, centred on 24 and not 22, and its value
        // rises with the magnitude: 28 at -0.7080, where +0.7080 gives 18.
        QTest::newRow("24 -0.7071") << w24 << "-0.7071" << 0x18 << "24"
                                    << "";
        QTest::newRow("24 -0.7080") << w24 << "-0.7080" << 0x1C << "28"
                                    << "";
        // The box shows the calculated -214, the frame carries it as a byte: 256 - 214 = 42.
        QTest::newRow("24 negative value") << w24 << "+0.76" << 42 << "-214"
                                           << "";
        // The check appends its mark to readings that are off; the number in front of it must
        // still be read.
        QTest::newRow("24 marked box") << w24 << "+0.7071超标" << 0x16 << "22"
                                       << "";
        QTest::newRow("24 +0.9") << w24 << "+0.9000" << -1 << "-" << kNot45;
        // Refused as not 45 degrees, while 0.79 below is still calculated. The bound of the
        // accepted readings thus lies above 0.79 and no higher than 0.8.
        QTest::newRow("24 +0.8") << w24 << "+0.8" << -1 << "-" << kNot45;
        QTest::newRow("24 -0.8") << w24 << "-0.8" << -1 << "-" << kNot45;
        QTest::newRow("24 empty") << w24 << "" << -1 << "-" << kNot45;
        // 498 does not fit a byte, so nothing is sent, but the box shows it.
        QTest::newRow("24 far below") << w24 << "+0.6" << -1 << "498" << kOutOfRange;
        // Negative results are not refused as such: -214 above still goes out wrapped, -346 is too
        // far.
        QTest::newRow("24 far above") << w24 << "+0.79" << -1 << "-346" << kOutOfRange;
        QTest::newRow("24 far, negative") << w24 << "-0.6" << -1 << "-452" << kOutOfRange;
        const auto w64 = WindowId::Diagnost64;
        QTest::newRow("64 +0.7071") << w64 << "+0.7071" << 0x18 << "-"
                                    << "";
        // Both signs give 24 in this window, the value its initial-phase command sends.
        QTest::newRow("64 -0.7071") << w64 << "-0.7071" << 0x18 << "-"
                                    << "";
        QTest::newRow("64 far") << w64 << "+0.6" << -1 << "-" << kOutOfRange;
        const auto w84 = WindowId::Diagnost84;
        QTest::newRow("84 0.707") << w84 << "0.707" << 24 << "-"
                                  << "";
        QTest::newRow("84 0.708") << w84 << "0.708" << 20 << "-"
                                  << "";
        QTest::newRow("84 0.712") << w84 << "0.712" << 2 << "-"
                                  << "";
        QTest::newRow("84 0.700") << w84 << "0.700" << 56 << "-"
                                  << "";
        // The calculated -34 goes out as 256 - 34 = 222.
        QTest::newRow("84 0.720 wraps") << w84 << "0.720" << 222 << "-"
                                        << "";
        QTest::newRow("84 0.900") << w84 << "0.900" << -1 << "-" << kNot45;
        // This window's power factor box carries no sign, so a negative text counts as not being
        // at 45 degrees.
        QTest::newRow("84 no negative branch") << w84 << "-0.707" << -1 << "-" << kNot45;
        QTest::newRow("84 far above") << w84 << "0.77" << -1 << "-" << kOutOfRange;
        QTest::newRow("84 far below") << w84 << "0.62" << -1 << "-" << kOutOfRange;
    }
    void phase()
    {
        QFETCH(WindowId, window);
        QFETCH(QString, powerFactor);
        QFETCH(int, byte);
        QFETCH(QString, box);
        QFETCH(QString, message);
        rxtest::ScriptedMessages boxes;
        const PhaseCalibration c = phaseCalibration(windowDescription(window).commands, 1, powerFactor, boxes);
        // The first six bytes are constant, as address 1 and code 40 fix the checksum. The value
        // follows and two zero bytes fill up the frame.
        QCOMPARE(c.frame, byte < 0 ? QByteArray() : hex("01D31A40FAB1") + char(byte) + QByteArray(2, '\0'));
        // A dash stands for no text, so that leaving the box alone can be told from writing an
        // empty string into it.
        QCOMPARE(c.box.value_or("-"), box);
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        for (const auto& m : boxes.shown) {
            QCOMPARE(m.title, QString("调试错误提示"));
            QCOMPARE(m.icon, Icon::Information);
        }
    }
};

// No application object is created: the tests call plain functions, and the messages are answered
// from a script, with no window or event loop involved.
QTEST_APPLESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
