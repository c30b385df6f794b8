#pragma once
// Helpers of the table tests of the windows' tick decodes: replies built from registers, the
// ways a reply can fail to be one, a tick's input, and its view in forms a table row can state.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "link/frames.h"
#include "testwin/view.h"

namespace rxtest {

// A reply's data bytes: the 16-bit registers, then the 32-bit pairs, high bytes first.
inline QByteArray registerData(std::initializer_list<quint16> words, std::initializer_list<quint32> pairs = {})
{
    QByteArray d;
    for (quint16 w : words) {
        d.append(char(w >> 8));
        d.append(char(w));
    }
    for (quint32 e : pairs)
        for (int shift : {24, 16, 8, 0})
            d.append(char(e >> shift));
    return d;
}

// A full reply of a module to a poll: address, function 03, byte count, the data, CRC.
inline QByteArray pollReply(const QByteArray& data, std::uint8_t address = 1)
{
    return rx::withCrc(QByteArray(1, char(address)) + '\x03' + char(data.size()) + data);
}

// Text3(0) to Text3(boxes - 1).
inline QStringList boxTexts(const rx::TickView& v, int boxes)
{
    QStringList l;
    for (int k = 0; k < boxes; ++k)
        l << v.text3[k];
    return l;
}

// The colours of Text3(0) to Text3(boxes - 1): "1" red, "0" black.
inline QString boxReds(const rx::TickView& v, int boxes)
{
    QString s;
    for (int k = 0; k < boxes; ++k)
        s += v.red[k] ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The combos' entries: "100/70/45".
inline QString pointsText(const rx::TestPoints& p)
{
    return rx::comVoltEntries()[p.volt] + "/" + rx::comCurrenEntries()[p.current] + "/"
           + rx::comphaseEntries()[p.phase];
}

// A selection unlike any the checks make of full-scale readings: "50", "50", "45".
inline rx::TestPoints someSelection() { return {1, 2, 2}; }

// A tick's input from module 1: the reply, the ranges, the check ticked or not, the combos on
// someSelection().
inline rx::TickInput tickInput(const QByteArray& reply, const QString& u, const QString& i, bool check)
{
    rx::TickInput in;
    in.address = 1;
    in.reply = reply;
    in.text1 = u;
    in.text2 = i;
    in.autoCheck = check;
    in.points = someSelection();
    return in;
}

using Tick = rx::TickView (*)(const rx::TickInput&);

// Columns of a plain display table: the registers of the reply (a type with reply()), the
// ranges, and the texts of the boxes from the first that the table shows.
template <class Registers> void addPlainColumns()
{
    QTest::addColumn<Registers>("regs");
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("i");
    QTest::addColumn<QStringList>("shown");
}

// The common columns of a row: the tick's input (the check as given) and the texts shown.
struct Row {
    rx::TickInput in;
    QByteArray data;
    QStringList shown;
};
template <class Registers> Row fetchRow(bool check)
{
    QFETCH(Registers, regs);
    QFETCH(QString, u);
    QFETCH(QString, i);
    QFETCH(QStringList, shown);
    return {tickInput(regs.reply(), u, i, check), regs.data(), shown};
}

// A row of a plain display table: with every box red before, the tick shows the row's texts
// from Text3(first) on, all boxes black, the combos and the ranges as they were, no messages,
// and keeps the reply's data.
template <class Registers> void runPlainRow(Tick tick, int first, int boxes)
{
    Row row = fetchRow<Registers>(false);
    row.in.red.fill(true);
    const rx::TickView v = tick(row.in);
    QCOMPARE(boxTexts(v, boxes).mid(first, int(row.shown.size())), row.shown);
    QCOMPARE(boxReds(v, boxes), QString(boxes, QLatin1Char('0')));
    QCOMPARE(pointsText(v.points), pointsText(row.in.points));
    QCOMPARE(v.text1, row.in.text1);
    QCOMPARE(v.text2, row.in.text2);
    QCOMPARE(v.text5, QString());
    QVERIFY(v.complete);
    QCOMPARE(v.lastReplyData, row.data);
}

// Columns of an automatic check table: those of the plain display table, then the colours of
// all boxes, the combos' entries, Text5 and whether a failure made it visible.
template <class Registers> void addCheckColumns()
{
    addPlainColumns<Registers>();
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("text5");
    QTest::addColumn<bool>("showText5");
}

// A row of an automatic check table, the combos on someSelection() and all boxes black before.
template <class Registers> void runCheckRow(Tick tick, int first, int boxes)
{
    const Row row = fetchRow<Registers>(true);
    QFETCH(QString, red);
    QFETCH(QString, points);
    QFETCH(QString, text5);
    QFETCH(bool, showText5);
    const rx::TickView v = tick(row.in);
    QCOMPARE(boxTexts(v, boxes).mid(first, int(row.shown.size())), row.shown);
    QCOMPARE(boxReds(v, boxes), red);
    QCOMPARE(pointsText(v.points), points);
    QCOMPARE(v.text5, text5);
    QCOMPARE(v.showText5, showText5);
    QVERIFY(v.complete);
}

// Rows of replies around a genuine one ('good', from module 1): only a genuine reply counts,
// from the module polled, function 03, the right byte count and a CRC that matches; anything
// else is handled as a reply of the wrong length. Columns: reply, keeps (the kept data replaced
// by the reply's: a longer reply whose first bytes are genuine keeps them too), complete
// (readings shown).
inline void addReplyRows(const QByteArray& good)
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("keeps");
    QTest::addColumn<bool>("complete");
    const auto n = int(good.size());
    const int registers = (n - 5) / 2;
    auto changed = [&](int at, char byte) {
        QByteArray r = good;
        r[at] = byte;
        return r;
    };
    auto resealed = [&](int at, char byte) { return rx::withCrc(changed(at, byte).left(n - 2)); };
    const int dataByte = std::min(5, n - 3);
    QTest::newRow("none") << QByteArray() << false << false;
    QTest::newRow("one byte short") << good.left(n - 1) << false << false;
    QTest::newRow("exact") << good << true << true;
    QTest::newRow("one byte long, good first part") << good + '\x55' << true << false;
    QTest::newRow("much longer") << good.leftJustified(n + 15, '\x55') << true << false;
    QTest::newRow("another module's reply") << resealed(0, 2) << false << false;
    QTest::newRow("wrong function") << resealed(1, 4) << false << false;
    QTest::newRow("byte count too small") << resealed(2, char(2 * registers - 2)) << false << false;
    QTest::newRow("byte count too large") << resealed(2, char(2 * registers + 2)) << false << false;
    QTest::newRow("exception reply") << rx::withCrc(QByteArray::fromHex("018302")) << false << false;
    QTest::newRow("bad CRC") << changed(n - 1, char(good[n - 1] ^ 0x01)) << false << false;
    QTest::newRow("a data byte garbled") << changed(dataByte, char(good[dataByte] ^ 0x40)) << false << false;
    QTest::newRow("one byte long, bad first part")
        << changed(n - 1, char(good[n - 1] ^ 0x01)) + '\x55' << false << false;
    QTest::newRow("noise of the right length") << QByteArray(n, '\xA5') << false << false;
    QTest::newRow("a longer read's reply") << pollReply(QByteArray(2 * (registers + 1), '\0')) << false << false;
}

// A tick's input for a row of addReplyRows: 'in', from module 1, with the row's reply.
inline rx::TickInput rowInput(rx::TickInput in = {})
{
    QFETCH(QByteArray, reply);
    in.address = 1;
    in.reply = reply;
    return in;
}

} // namespace rxtest
