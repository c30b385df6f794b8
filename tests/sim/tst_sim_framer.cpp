// How the virtual line cuts the received byte stream into request frames.
#include <QTest>

#include "link/frames.h"
#include "sim/framer.h"

using rx::sim::Framer;

namespace {

// Defined here because this test does not include benchside.h, which has an inline function of the
// same name.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// An empty chunk stands for a gap in the stream.
const QByteArray kGap;

// "+hex" for a frame taken, "-hex" for bytes dropped.
QString outcome(const Framer::Frame& f)
{
    // Must build the same text as ok() and bad() below, since the test compares these strings;
    // change all three together.
    return QLatin1Char(f.valid ? '+' : '-') + QString::fromLatin1(f.bytes.toHex());
}

QString ok(const QByteArray& b) { return QLatin1Char('+') + QString::fromLatin1(b.toHex()); }
QString bad(const QByteArray& b) { return QLatin1Char('-') + QString::fromLatin1(b.toHex()); }

// Splitting a burst into chunks of one byte makes the framer wait at each partial length and still
// find the same frame ends.
QList<QByteArray> bytewise(const QByteArray& b)
{
    QList<QByteArray> out;
    for (char c : b)
        out.append(QByteArray(1, c));
    return out;
}

} // namespace

// Each row is a list of chunks fed in order to one framer, and a list of the frames and drops that
// must come out in that order.
class TestFramer : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
};

void TestFramer::frames_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected");

    const QByteArray scan1 = rx::scanFrame(1);
    const QByteArray poll2 = rx::pollFrame(2, 10);
    const QByteArray config = rx::configFrame(5, 9, 6);
    // The byte count 04 is the seventh byte, so the frame is 7 + 4 + 2 = 13 bytes long. A framer
    // that assumed one register would cut it short.
    const QByteArray twoRegs = rx::withCrc(hex("0110003000020400010002"));
    const QByteArray shortCmd = rx::shortPrivateFrame(1, 0x30);
    const QByteArray longCmd = rx::longPrivateFrame(1, 0x54, 0x40, 0x00, 0x00);
    const QByteArray unknownFn = rx::withCrc(hex("012B0E0100"));
    // Flipping a bit of the last CRC byte keeps the length of 8, so the end is still found and
    // only the check fails.
    QByteArray badScan = scan1;
    badScan[7] = char(badScan[7] ^ 0x01);

    QTest::newRow("read, whole") << QList<QByteArray>{scan1} << QStringList{ok(scan1)};
    QTest::newRow("read, byte by byte") << bytewise(scan1) << QStringList{ok(scan1)};
    QTest::newRow("two frames in one burst") << QList<QByteArray>{scan1 + poll2} << QStringList{ok(scan1), ok(poll2)};
    // The first five bytes stop short of the byte count at index 6, so the length is unknown until
    // the second chunk.
    QTest::newRow("write, length from its byte count")
        << QList<QByteArray>{config.left(5), config.mid(5)} << QStringList{ok(config)};
    QTest::newRow("write of two registers")
        << QList<QByteArray>{twoRegs + scan1} << QStringList{ok(twoRegs), ok(scan1)};
    QTest::newRow("short private") << bytewise(shortCmd + scan1) << QStringList{ok(shortCmd), ok(scan1)};
    QTest::newRow("long private, CRC before the data")
        << QList<QByteArray>{longCmd + scan1} << QStringList{ok(longCmd), ok(scan1)};
    // Nine bytes, as long as a proper long command, but here the CRC is not in bytes 4 and 5. It
    // is dropped without waiting for a gap.
    const QByteArray longWithEndCrc = rx::withCrc(hex("01D31A54400000")).left(9);
    QTest::newRow("long private with the CRC at the end")
        << QList<QByteArray>{longWithEndCrc} << QStringList{bad(longWithEndCrc)};
    QTest::newRow("text line") << QList<QByteArray>{rx::textFrame(0x1A) + scan1}
                               << QStringList{ok(hex("2631410D")), ok(scan1)};
    // The fourth byte is 0A instead of 0D, which is enough to drop the line without a gap.
    QTest::newRow("text line without carriage return")
        << QList<QByteArray>{hex("2630310A")} << QStringList{bad(hex("2630310A"))};
    QTest::newRow("unknown function waits for the gap") << QList<QByteArray>{unknownFn} << QStringList{};
    QTest::newRow("unknown function ended by the gap")
        << QList<QByteArray>{unknownFn, kGap} << QStringList{ok(unknownFn)};
    QTest::newRow("unknown function with a bad CRC")
        << QList<QByteArray>{unknownFn.left(6), kGap} << QStringList{bad(unknownFn.left(6))};
    QTest::newRow("gap drops a partial frame")
        << QList<QByteArray>{scan1.left(5), kGap, scan1} << QStringList{bad(scan1.left(5)), ok(scan1)};
    QTest::newRow("gap drops a partial header")
        << QList<QByteArray>{hex("01"), kGap, scan1} << QStringList{bad(hex("01")), ok(scan1)};
    // The scan in the second chunk is swallowed too, yet only the first burst is reported. Nothing
    // is taken until the gap.
    QTest::newRow("bad CRC drops the rest of the burst")
        << QList<QByteArray>{badScan + scan1, scan1, kGap, poll2} << QStringList{bad(badScan + scan1), ok(poll2)};
    QTest::newRow("gap with nothing pending")
        << QList<QByteArray>{scan1, kGap, kGap, scan1} << QStringList{ok(scan1), ok(scan1)};
    // The result is one drop of all 300 bytes; the row does not tell whether it came while feeding
    // or at the gap.
    const QByteArray noise(300, char(0x77));
    QTest::newRow("endless frame of unknown length")
        << QList<QByteArray>{noise, kGap, scan1} << QStringList{bad(noise), ok(scan1)};
}

void TestFramer::frames()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);

    Framer framer;
    QStringList got;
    // The framer keeps its state from chunk to chunk, so a frame may begin in one and end in
    // another.
    for (const QByteArray& chunk : chunks)
        for (const Framer::Frame& f : chunk.isEmpty() ? framer.gap() : framer.feed(chunk))
            got.append(outcome(f));
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_sim_framer.moc"
