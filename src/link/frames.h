#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/crc.h"

namespace rx {

// Appends the CRC of the whole body, low byte first.
QByteArray withCrc(const QByteArray& body);

// Just the bytes of 'b', in an allocation of their own. What the serial layer reads comes in a
// buffer of its reading size (tens of KiB) whatever the count: bytes kept from it for long (a
// reply, a line of the traffic monitor) must not keep all of it alive.
QByteArray ownBytes(const QByteArray& b);

// Modbus frames of the bench. Addresses are one byte.
QByteArray readRegistersFrame(std::uint8_t addr, std::uint16_t reg, std::uint16_t count);
QByteArray writeRegisterFrame(std::uint8_t addr, std::uint16_t reg, std::uint8_t hi, std::uint8_t lo);
QByteArray scanFrame(std::uint8_t addr); // 03, register 0x0020, count 3
QByteArray configFrame(std::uint8_t presentAddr, std::uint8_t newAddr, std::uint8_t speedCode);
QByteArray pollFrame(std::uint8_t addr, std::uint16_t count, std::uint16_t reg = 0x0010);
QByteArray energyClearFrame(std::uint8_t addr); // 0x0000 into register 0x00A7

// Private calibration frames, function 0xD3. The short form is CRC-terminated; the long form
// carries its CRC over the first four bytes only, followed by three data bytes.
QByteArray shortPrivateFrame(std::uint8_t addr, std::uint8_t subCommand);
QByteArray longPrivateFrame(std::uint8_t addr, std::uint8_t subCommand, std::uint8_t d1, std::uint8_t d2,
                            std::uint8_t d3);

// The four-byte text line sent after the first full poll following an energy clear:
// "&", the address as two upper-case hex digits, carriage return.
QByteArray textFrame(std::uint8_t addr);

// Whether a frame is a command to address 0, the broadcast address, which every module on the
// line carries out without answering: any Modbus frame to 0 but a register read, and the text
// line of address 0. The line sends none of them.
bool isBroadcastCommand(const QByteArray& frame);

// The kinds of exchange on the line, each with its short name X1 to X7. Thresholds that
// differ per window are given by the caller.
enum class ExchangeKind {
    ScanProbe,            // X1: the scan's read of the address, speed and model code
    AddressConfiguration, // X2: the new address and speed code written
    Poll,                 // X3: a test window's read of its registers
    TextLine,             // X4: the text line after an energy clear
    EnergyClear,          // X5
    ShortCommand,         // X6: a short private calibration command
    LongCommand,          // X7: a long private calibration command
};

// Where a kind's frame carries its CRC: at the end, at bytes 4 and 5 before three data bytes
// (the long private frames), or nowhere (the text line).
enum class CrcPlace { End, AfterHead, None };

struct ExchangeKindInfo {
    ExchangeKind kind;
    const char* name;  // "X1"
    int threshold;     // N: bytes that end the wait (0 where the window gives it)
    int timeLimitMs;   // T (0 where the window gives it)
    bool emptiesFirst; // receive buffer discarded before sending
    CrcPlace crc;
};

// The scan probe, the address configuration and the energy clear empty the buffer as well: a
// late reply to the previous exchange must not be counted into theirs.
const ExchangeKindInfo& exchangeKind(ExchangeKind kind);

// A request handed to the line.
struct Request {
    QByteArray frame;
    int threshold = 0;
    int timeLimitMs = 0;
    bool emptyFirst = true;
    // The CRC the frame carries (high byte first), as its kind places it; none for the text line.
    std::optional<CrcPair> crc{};
    // When set, reaching the threshold ends the wait only if the bytes received so far hold
    // the genuine reply; bytes that do not (a late reply to an earlier request, noise) wait on
    // for more or for the time limit.
    std::function<bool(const QByteArray& received)> complete{};
    // What the exchange is for, as the traffic monitor names who started it ("电能清零");
    // empty: the job's purpose, or the caption of the window that owns the job.
    QString purpose{};
};

// How the line judged the reply it took: the threshold's bytes and the answer (complete),
// more bytes than the threshold (long), fewer (short), none, or at least the threshold's
// bytes that are not the answer the request knows (foreign; so are bytes a listen hears).
enum class ReplyOutcome { Complete, Short, Long, None, Foreign };
ReplyOutcome judge(const Request& req, const QByteArray& reply);

// A request of the given kind with the kind's own threshold and time limit, or the ones given,
// and the CRC its frame carries.
Request makeRequest(ExchangeKind kind, QByteArray frame, int threshold = 0, int timeLimitMs = 0);

// A test window's poll of 'registers' registers from 'reg' at an address: its threshold is the
// complete reply, and bytes that are not the module's answer (a late reply to someone else)
// do not end the wait.
Request pollRequest(std::uint8_t addr, int registers, std::uint16_t reg = 0x0010);

// Whether the last two bytes of a frame are the CRC of the bytes before them.
bool crcMatches(const QByteArray& frame);

// Whether the first bytes of a reply form the answer to a read of 'registers' registers from
// the module at 'addr': address, function 0x03, byte count 2 x registers, the data and a CRC
// that matches. Anything after those bytes is not looked at; a shorter reply does not count.
bool isReadReply(const QByteArray& reply, std::uint8_t addr, int registers);
// Whether a reply is exactly the echo of a register write: address, 0x10, register, count,
// and a CRC that matches.
bool isWriteReply(const QByteArray& reply, std::uint8_t addr, std::uint16_t reg, std::uint16_t count);

// Hex dumps of command replies, built from the first maxBytes bytes.
enum class DumpStyle { Plain, Spaced, TwoDigit };
QString hexDump(const QByteArray& reply, int maxBytes, DumpStyle style);

// The returned-bytes count: set to the reply's count, or added to the total shown.
enum class CountMode { Set, Add };
QString returnedBytesText(const QString& shown, int count, CountMode mode);

// Space-separated two-digit hex, for traces and messages ("01 03 00 10").
QString hexSpaced(const QByteArray& bytes);

} // namespace rx
