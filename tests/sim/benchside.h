#pragma once
#include <functional>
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
    // bytes are in (and 'complete' holds, when given) or 'limitMs' have passed.
    QByteArray exchange(const QByteArray& frame, int threshold, int limitMs = 300, qint64* elapsedNs = nullptr,
                        std::function<bool(const QByteArray&)> complete = {})
    {
        QByteArray reply;
        QSignalSpy taken(wire.get(), &rx::Line::replyTaken);
        rx::Request request{frame, threshold, limitMs, true};
        request.complete = std::move(complete);
        wire->post(nullptr, nullptr, [&] { wire->exchange(request, [&](const QByteArray& r) { reply = r; }); });
        if (!taken.wait(limitMs + 2000))
            return QByteArray("no reply taken");
        if (elapsedNs)
            *elapsedNs = taken[0][2].toLongLong() - taken[0][1].toLongLong();
        return reply;
    }

    // Sends the frames one after another, as a window's command buttons do, and returns the
    // last reply. Unpaced, a reply arrives whole: the first bytes to come are all of it.
    QByteArray exchangeEach(const QList<QByteArray>& frames)
    {
        QByteArray reply;
        for (const QByteArray& frame : frames)
            reply = exchange(frame, 1, 200);
        return reply;
    }

    QString error;
};

inline QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A private command's reply as a virtual module gives it: the three bytes of its head
// (address, 0xD3, sub-command or exception code), zero filler up to 'length' bytes with the CRC.
inline QByteArray privateReply(const QByteArray& head, int length)
{
    return rx::withCrc(head + QByteArray(length - 5, '\0'));
}
