#pragma once
#include <QByteArray>
#include <QString>

#include "link/frames.h"

namespace rx {

// One exchange as the line carried it, for whoever watches the traffic. Times are monotonic
// nanoseconds (platform/clock.h).
struct ExchangeRecord {
    // Who started it: the request's purpose, the job's, or the caption of the job's owner.
    QString who;
    // Bytes thrown out of the receive buffer just before the send (a late reply, noise), and
    // when the last of them had come.
    QByteArray emptied;
    qint64 emptiedNs = 0;
    // The frame as sent; empty when the exchange only listens.
    QByteArray frame;
    bool frameHasCrc = false; // every frame but the text line
    qint64 sentNs = 0;        // handed to the port
    qint64 lastSentNs = 0;    // its last byte on the wire, at the port's speed
    int threshold = 0;        // N
    int timeLimitMs = 0;      // T
    // Filled in when the reply has been taken.
    QByteArray reply;
    qint64 lastReceivedNs = 0; // when the reply's last byte came; 0 for no reply
    qint64 takenNs = 0;
    ReplyOutcome outcome = ReplyOutcome::None;
};

} // namespace rx
