#pragma once
#include <QByteArray>
#include <QTest>
#include <cstdint>
#include <initializer_list>

#include "link/frames.h"

// Replies to a poll as a module sends them, and the ways a reply can fail to be one.
namespace rxtest {

// A read reply: address, 0x03, byte count, the registers high byte first, CRC.
inline QByteArray readReply(std::initializer_list<std::uint16_t> words, std::uint8_t address = 1)
{
    QByteArray r;
    r.append(char(address));
    r.append('\x03');
    r.append(char(2 * words.size()));
    for (std::uint16_t w : words) {
        r.append(char(w >> 8));
        r.append(char(w));
    }
    return rx::withCrc(r);
}

// Rows of replies that a poll of 'registers' registers from address 1 must not count: none,
// one byte short or long, another module's, a wrong function or count, a bad CRC, the answer
// to a poll of another size. 'good' is a genuine reply to that poll.
inline void replyNotCountedRows(const QByteArray& good, int registers)
{
    QTest::addColumn<QByteArray>("reply");
    auto resealed = [&](int at, char byte) {
        QByteArray body = good.left(good.size() - 2);
        body[at] = byte;
        return rx::withCrc(body);
    };
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x01);
    QByteArray otherSize{"\x01\x03"};
    otherSize.append(char(2 * (registers + 1)));
    otherSize.append(QByteArray(2 * (registers + 1), '\0'));
    QTest::newRow("none") << QByteArray();
    QTest::newRow("one byte short") << good.left(good.size() - 1);
    QTest::newRow("one byte of noise after it") << good + '\x55';
    QTest::newRow("another module's reply") << resealed(0, 2);
    QTest::newRow("wrong function") << resealed(1, 4);
    QTest::newRow("wrong byte count") << resealed(2, char(2 * registers + 2));
    QTest::newRow("bad CRC") << badCrc;
    QTest::newRow("a longer read's reply") << rx::withCrc(otherSize);
}

} // namespace rxtest
