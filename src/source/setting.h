#pragma once
#include <QString>

namespace rx::source {

// Where a standard source is: a serial device at a speed (its framing comes with its profile),
// or a TCP port taking raw SCPI.
struct SourceAddress {
    bool tcp = false;
    QString device;
    int baud = 9600;
    QString host;
    quint16 port = 5025;
};

// "tcp:HOST[:PORT]" (port 5025 unless given) or "DEVICE[@BAUD]" (9600 unless given); false with
// a reason.
bool parseSourceAddress(const QString& text, SourceAddress* address, QString* why);
QString describe(const SourceAddress& address);

// The standard source a bench sets its points with: its address as parseSourceAddress() reads
// it and the path of its profile, and, where the bench knows them (the demo's virtual source),
// what the source's own calibration certificate says. Empty: none; the technician sets the
// source by hand.
struct SourceSetting {
    QString address;
    QString profile;
    QString identity;          // maker, model and serial number
    QString accuracyOfReading; // % of reading
    QString accuracyOfRange;   // % of range
    QString due;               // its calibration is due on, yyyy-MM-dd
    bool isEmpty() const { return address.isEmpty(); }
};

} // namespace rx::source
