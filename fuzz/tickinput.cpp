/*
 * Turns a fuzzer's bytes into a test window's tick input and back again. Input gives empty or 0
 * past its end, so even a short input fills the whole structure. Both directions follow one field
 * order and must change together.
 */
#include "tickinput.h"

#include "link/frames.h"
#include "modules/frequency.h"
#include "testwin/checks.h"
#include "testwin/fourwire.h"

namespace rxfuzz {
namespace {

// An index into the list, or -1 for none. With three entries the bytes 0 to 3 give -1 to 2 and
// byte 4 gives -1 again; an empty list gives -1, with no division by zero.
int selection(std::uint8_t b, const QStringList& entries) { return int(b % (entries.size() + 1)) - 1; }

std::uint8_t selectionByte(int index) { return std::uint8_t(index + 1); }

} // namespace

rx::TickInput tickInput(Input& in)
{
    rx::TickInput t;
    const std::uint8_t flags = in.byte();
    t.autoCheck = flags & AutoCheck;
    // The own inputs of the four-wire and the frequency windows; the others read neither.
    t.own.set(rx::kMw65Input, flags & Mw65 ? 1 : 0);
    t.own.set(rx::kUnitDivisorInput, flags & KiloHertz ? 1000 : 1);
    t.address = in.byte();
    t.points.volt = selection(in.byte(), rx::comVoltEntries());
    t.points.current = selection(in.byte(), rx::comCurrenEntries());
    t.points.phase = selection(in.byte(), rx::comphaseEntries());
    const int red = in.byte() | in.byte() << 8;
    for (int i = 0; i < rx::kMaxBoxes; ++i)
        t.red[std::size_t(i)] = red >> i & 1;
    t.text1 = in.countedText();
    t.text2 = in.countedText();
    t.lastReplyData = in.counted();
    t.reply = in.rest();
    // Five bytes are the least: three of header and two for the CRC. A reply of 9 bytes leaves a
    // body of 7 and a byte count of 4.
    if (flags & Genuine && t.reply.size() >= 5) {
        QByteArray body = t.reply.left(t.reply.size() - 2);
        body[0] = char(t.address);
        body[1] = 0x03;
        body[2] = char(body.size() - 3);
        t.reply = rx::withCrc(body);
    }
    return t;
}

QByteArray tickInputBytes(const rx::TickInput& t)
{
    QByteArray b;
    // Genuine is not written, so the reply is not rewritten when read back.
    b += char((t.autoCheck ? AutoCheck : 0) | (t.own.value(rx::kMw65Input) ? Mw65 : 0)
              | (t.own.value(rx::kUnitDivisorInput, 1) == 1000 ? KiloHertz : 0));
    b += char(t.address);
    b += char(selectionByte(t.points.volt));
    b += char(selectionByte(t.points.current));
    b += char(selectionByte(t.points.phase));
    int red = 0;
    for (int i = 0; i < rx::kMaxBoxes; ++i)
        red |= int(t.red[std::size_t(i)]) << i;
    b += char(red & 0xFF);
    b += char(red >> 8);
    for (const QByteArray& field : {t.text1.toUtf8(), t.text2.toUtf8(), t.lastReplyData}) {
        b += char(field.size());
        b += field.left(255);
    }
    return b + t.reply;
}

} // namespace rxfuzz
