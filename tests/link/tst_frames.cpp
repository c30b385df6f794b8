/*
 * Checks the functions that build serial frames and describe exchanges, with no port and no event
 * loop. Expected frames are written out as hex, so the builders are compared with fixed bytes and
 * not with each other. The table-driven CRC is held against a bit-wise computation first, since
 * most of the frames end in or contain one. Byte order needs care throughout: a CrcPair holds the
 * high byte first, while the frames carry the low byte first. Later tests take the defaults of
 * each exchange kind, the requests built on them, and the texts made from replies.
 */
#include <QTest>

#include "link/crc.h"
#include "link/frames.h"

using namespace rx;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the literals below just set
// the CRC or data apart.
QByteArray hex(const char* s) { return QByteArray::fromHex(s); }

// The CRC as the bit-wise algorithm computes it, to check the tables against.
quint16 bitwiseCrc(const QByteArray& data)
{
    // Start value 0xFFFF and the reflected polynomial 0xA001 make this the Modbus CRC-16, which
    // shifts the low bit out first.
    quint16 crc = 0xFFFF;
    for (char c : data) {
        // Where char is signed, a byte from 0x80 up would sign-extend without this cast and
        // disturb the high half of the CRC too.
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

} // namespace

// Qt Test runs the private slots as tests; a slot named with _data fills a table, and its partner
// then runs once per row.
class TestFrames : public QObject {
    Q_OBJECT
private slots:
    void crcTablesMatchBitwiseAlgorithm()
    {
        // Every single byte, and a few longer strings, reach the same CRC both ways.
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const CrcPair c = CRC16(one);
            QCOMPARE(quint16(c[0] << 8 | c[1]), bitwiseCrc(one));
        }
        QByteArray walk;
        for (int i = 0; i < 300; ++i) {
            // 37 is odd, so the first 256 values (11, 48, 85 and so on) are all different. The CRC
            // is compared after every append, for lengths 1 to 300.
            walk.append(char((i * 37 + 11) & 0xFF));
            const CrcPair c = CRC16(walk);
            QCOMPARE(quint16(c[0] << 8 | c[1]), bitwiseCrc(walk));
        }
    }

    void crcHighByteFirst()
    {
        // The CRC of these six bytes is 0x0A84. The same frame in frames_data ends in 84 0A, the
        // reverse of the pair's order.
        const CrcPair c = CRC16(hex("010300000001"));
        QCOMPARE(int(c[0]), 0x0A);
        QCOMPARE(int(c[1]), 0x84);
        // Every element counts, zeros included.
        QVERIFY(CRC16(hex("0103000000")) != CRC16(hex("010300000000")));
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("read 1 register") << readRegistersFrame(1, 0, 1) << hex("01030000000184 0A");
        QTest::newRow("scan address 1") << scanFrame(1) << hex("010300200003 0401");
        QTest::newRow("scan address 10") << scanFrame(10) << hex("0A0300200003 057A");
        // The second argument is the register count: 10 goes out as 000A after the start register
        // 0010.
        QTest::newRow("poll Diagnost24") << pollFrame(1, 10) << hex("01030010000A C408");
        QTest::newRow("energy clear") << energyClearFrame(1) << hex("011000A7000102 0000 BF47");
        // The frame is addressed to the module's present address 5; the data bytes are the new
        // address 09 and the speed code 06.
        QTest::newRow("config 5 to 9 at 9600") << configFrame(5, 9, 6) << hex("05100020000102 0906 15A2");
        QTest::newRow("current zero") << shortPrivateFrame(1, 0x30) << hex("01D30A30 F695");
        QTest::newRow("voltage zero") << shortPrivateFrame(1, 0x31) << hex("01D30A31 3755");
        QTest::newRow("standard values") << shortPrivateFrame(1, 0x37) << hex("01D30A37 B757");
        // In a long private frame the CRC covers the first four bytes and stands right after them.
        // The three data bytes follow it, so the frame does not end in its CRC.
        QTest::newRow("initial phase") << longPrivateFrame(1, 0x40, 0x16, 0, 0) << hex("01D31A40 FAB1 160000");
        QTest::newRow("neutral voltage calibration")
            << longPrivateFrame(1, 0x54, 0x40, 0, 0) << hex("01D31A54 FABE 400000");
        QTest::newRow("text line address 5") << textFrame(5) << hex("2630350D");
        // The text line spells its address as two upper-case hex digits, so 10 becomes the
        // characters 0A and not a single byte.
        QTest::newRow("text line address 10") << textFrame(10) << QByteArray("&0A\r");
    }
    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void configFrameKeepsAddressAndTakesSpeedCode()
    {
        // Keeping address 1 and choosing 19200 (code 7).
        const QByteArray f = configFrame(1, 1, 7);
        QCOMPARE(f.left(9), hex("011000200001020107"));
        QCOMPARE(f.size(), 11);
    }

    void kindsTable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("limitMs");
        // A scan reads three registers, so a full reply has 3 header bytes, 6 data bytes and 2 CRC
        // bytes: the threshold of 11.
        QTest::newRow("X1 scan") << int(ExchangeKind::ScanProbe) << 11 << 500;
        QTest::newRow("X2 config") << int(ExchangeKind::AddressConfiguration) << 8 << 500;
        // A poll's reply length depends on how many registers it asks for, so the table holds 0
        // and the caller passes the number.
        QTest::newRow("X3 poll") << int(ExchangeKind::Poll) << 0 << 300;
        QTest::newRow("X4 text line") << int(ExchangeKind::TextLine) << 4 << 200;
        QTest::newRow("X5 energy clear") << int(ExchangeKind::EnergyClear) << 8 << 500;
        QTest::newRow("X7 long private") << int(ExchangeKind::LongCommand) << 8 << 500;
    }
    void kindsTable()
    {
        QFETCH(int, kind);
        QFETCH(int, threshold);
        QFETCH(int, limitMs);
        const ExchangeKindInfo& info = exchangeKind(ExchangeKind(kind));
        QCOMPARE(int(info.kind), kind);
        QCOMPARE(info.threshold, threshold);
        QCOMPARE(info.timeLimitMs, limitMs);
        // Every kind empties the buffer: a late reply must not count into the next exchange.
        QVERIFY(info.emptiesFirst);
    }

    void requestOverrides()
    {
        // Ten registers give 3 + 20 + 2 = 25 reply bytes. The time limit is left out and stays at
        // the kind's 300 ms.
        const Request poll = makeRequest(ExchangeKind::Poll, pollFrame(1, 10), 25);
        QCOMPARE(poll.threshold, 25);
        QCOMPARE(poll.timeLimitMs, 300);
        const Request zero = makeRequest(ExchangeKind::ShortCommand, shortPrivateFrame(1, 0x30), 22, 4000);
        QCOMPARE(zero.threshold, 22);
        QCOMPARE(zero.timeLimitMs, 4000);
    }

    void requestCarriesItsFramesCrc_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("crc"); // high byte first; empty for none
        // The frame ends in C4 08, low byte first; the request's pair must come out swapped, as 08
        // C4.
        QTest::newRow("poll: at the end") << int(ExchangeKind::Poll) << pollFrame(1, 10) << hex("08C4");
        QTest::newRow("short private: at the end")
            << int(ExchangeKind::ShortCommand) << shortPrivateFrame(1, 0x31) << hex("5537");
        QTest::newRow("long private: before the data")
            << int(ExchangeKind::LongCommand) << longPrivateFrame(1, 0x40, 0x16, 0, 0) << hex("B1FA");
        // A long frame's data bytes may look like anything; the kind says where its CRC is.
        QTest::newRow("long private to address 0x26")
            << int(ExchangeKind::LongCommand) << longPrivateFrame(0x26, 0x54, 0x0D, 0x0A, 0x26) << hex("0AF0");
        QTest::newRow("text line: none") << int(ExchangeKind::TextLine) << textFrame(0x26) << QByteArray();
    }
    void requestCarriesItsFramesCrc()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, crc);
        const Request r = makeRequest(ExchangeKind(kind), frame);
        // An empty expected value stands for a frame without a CRC, where the optional must be
        // unset and not hold zeros.
        QCOMPARE(r.crc.has_value(), !crc.isEmpty());
        if (r.crc) {
            QByteArray carried;
            carried.append(char((*r.crc)[0])).append(char((*r.crc)[1]));
            QCOMPARE(carried.toHex(), crc.toHex());
        }
        QCOMPARE(r.frame, frame);
    }

    void dumps_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << hex("01D30A") << 8 << int(DumpStyle::Plain) << "1D3A";
        // Spaced puts a blank before each byte, the first included, and like Plain drops a leading
        // zero: 01 gives " 1", 0A gives " A".
        QTest::newRow("spaced") << hex("01D30A") << 8 << int(DumpStyle::Spaced) << " 1 D3 A";
        QTest::newRow("two-digit") << hex("01D30A") << 8 << int(DumpStyle::TwoDigit) << "01D30A";
        QTest::newRow("plain command reply") << hex("01D30A30F695") << 10 << int(DumpStyle::Plain) << "1D3A30F695";
        // The limit counts bytes, not characters: 8 of the 10 reply bytes remain, which makes 16
        // digits.
        QTest::newRow("cut at M") << hex("011000A70001B1EF0000") << 8 << int(DumpStyle::TwoDigit) << "011000A70001B1EF";
        QTest::newRow("empty reply") << QByteArray() << 8 << int(DumpStyle::Plain) << "";
    }
    void dumps()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, maxBytes);
        QFETCH(int, style);
        QFETCH(QString, expected);
        QCOMPARE(hexDump(reply, maxBytes, DumpStyle(style)), expected);
    }

    void returnedBytes()
    {
        // Set ignores the old text and shows 8; Add reads the number in the old text and adds to
        // it, 10 + 10 = 20.
        QCOMPARE(returnedBytesText("10", 8, CountMode::Set), QString("8"));
        QCOMPARE(returnedBytesText("10", 10, CountMode::Add), QString("20"));
        QCOMPARE(returnedBytesText("0", 0, CountMode::Add), QString("0"));
    }
};

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
