#pragma once
// The bench's side of a virtual line in a test: the bench's own serial control and line on
// the slave side of the line's pseudo-terminal, in the same event loop.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "link/frames.h"
#include "link/line.h"
#include "link/portmap.h"
#include "link/serialcontrol.h"
#include "sim/virtualline.h"

struct BenchSide {
    // Declared first: the line outlives the bench's port, which closes before the master.
    rx::sim::VirtualLine line;
    std::unique_ptr<rx::SerialControl> port;
    std::unique_ptr<rx::Line> wire;

    // Opens the line and the bench's port on it; QVERIFY-style checks are left to the caller
    // through ok().
    BenchSide()
    {
        QString why;
        if (!line.openPty(&why)) {
            error = why;
            return;
        }
        rx::PortMap map;
        map.set(1, line.slavePath());
        port = std::make_unique<rx::SerialControl>(map);
        if (!port->open(&why)) {
            error = why;
            return;
        }
        wire = std::make_unique<rx::Line>(*port);
    }

    bool ok() const { return error.isEmpty(); }

    // One exchange as the bench makes it: the reply is everything received when 'threshold'
    // bytes are in or 'limitMs' have passed.
    QByteArray exchange(const QByteArray& frame, int threshold, int limitMs = 300,
                        qint64* elapsedNs = nullptr)
    {
        QByteArray reply;
        QSignalSpy taken(wire.get(), &rx::Line::replyTaken);
        wire->post(nullptr, nullptr, [&] {
            wire->exchange(rx::Request{frame, threshold, limitMs, true},
                           [&](const QByteArray& r) { reply = r; });
        });
        if (!taken.wait(limitMs + 2000))
            return QByteArray("no reply taken");
        if (elapsedNs)
            *elapsedNs = taken[0][2].toLongLong() - taken[0][1].toLongLong();
        return reply;
    }

    // Sends the requests one after another and gives the last one's reply. Unpaced, a reply
    // arrives whole: the first bytes to come are all of it.
    QByteArray sendAll(const QList<QByteArray>& requests, int limitMs = 200)
    {
        QByteArray reply;
        for (const QByteArray& request : requests)
            reply = exchange(request, 1, limitMs);
        return reply;
    }

    QString error;
};

inline QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A private command's reply as its first three bytes and its length ("01D354 8"), when its
// CRC over all bytes but the last two is right.
inline QString privateReply(const QByteArray& reply)
{
    if (reply.size() < 5 || rx::withCrc(reply.left(reply.size() - 2)) != reply)
        return QStringLiteral("bad reply ") + QString::fromLatin1(reply.toHex());
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(reply.left(3).toHex().toUpper())).arg(reply.size());
}
inline QString privateReply(const QByteArray& head, int length)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(head.toHex().toUpper())).arg(length);
}
