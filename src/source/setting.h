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
    bool operator==(const SourceAddress&) const = default;
};

// "tcp:HOST[:PORT]" (port 5025 unless given) or "DEVICE[@BAUD]" (9600 unless given); false with
// a reason.
bool parseSourceAddress(const QString& text, SourceAddress* address, QString* why);
QString describe(const SourceAddress& address);

// The standard source a bench sets its points with: its address as parseSourceAddress() reads
// it, the path of its profile, and the standards register's entry for it (the demo's virtual
// source has one). Empty: none; the technician sets the source by hand.
struct SourceSetting {
    QString address;
    QString profile;
    QString standard;     // the register's id of the standard; empty: none named
    QString standardFile; // the entry (JSON) to put into the register first, where the bench brings it
    bool isEmpty() const { return address.isEmpty(); }
};

} // namespace rx::source
