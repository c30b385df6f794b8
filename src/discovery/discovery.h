#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/frames.h"
#include "link/settingstext.h"

namespace rx {

// A scan range fits one byte and does not run backwards.
bool validScanRange(int first, int last);

// The model code in the answer of the module at 'address' to the scan frame: bytes 6 to 9
// (counted from 1) of the 11-byte reply, one character each. The answer is the last 11 bytes
// received and counts only when its address, function 03, byte count 6 and CRC match; bytes
// before it (a late reply to an earlier probe) are not its, bytes after it make it no answer.
std::optional<QString> modelCodeFromScanReply(const QByteArray& reply, std::uint8_t address);

// Whether the bytes received end with the module's echo of the configuration write, sent to
// its present address.
bool configConfirmed(const QByteArray& reply, std::uint8_t presentAddress);

// The scan's read of registers 0x0020..0x0022 at an address (a time limit of 0 is the normal
// one). Bytes that are not that address's answer (a late reply to an earlier read) do not end
// the wait: the answer may still follow them.
Request scanRequest(std::uint8_t address, int timeLimitMs = 0);

// Label1 of the scan window: port number and speed on two lines.
QString scanLabelText(int port, const QString& speed);

// "剩余时间：约 2分05秒" for the addresses still to probe.
QString timeLeftText(int addressesLeft, double secondsPerAddress);

// The fast scan waits for each address only as long as the exchange takes on the wire: the
// scan frame (8 characters), the 3.5 character times of silence that end it for the module and
// the 11-character answer, rounded up to whole milliseconds, plus the module's turnaround
// margin. The limit is never below kFastScanFloorMs, the coarsest step in which an adapter or
// the system hands received bytes on (a USB adapter's default receive latency), and never
// above the normal limit. 9600,n,8,1 with the default margin gives 24 + 20 = 44 ms.
constexpr int kFastScanMarginDefaultMs = 20;
constexpr int kFastScanMarginMaxMs = 200;
constexpr int kFastScanFloorMs = 16;
int fastScanLimitMs(const PortSettings& settings, int marginMs);

// The margin typed into the scan-range dialog: whole milliseconds, 0 to kFastScanMarginMaxMs,
// blanks around it allowed; nothing for any other text.
std::optional<int> fastScanMargin(const QString& text);

// What the fast pass learns from its probes: which addresses a second pass asks again with
// the normal limit. An address goes there when its reply began but was not its genuine answer
// (short, long, garbled), and when it gave no answer and bytes came later that may have been
// its late reply: bytes that are not the answer of the probe that takes them, or bytes that
// another window's exchange may have taken or discarded between two probes. Such bytes can
// belong to any unanswered probe sent up to the normal limit before them, so every such probe
// goes to the second pass. Times are milliseconds of one monotonic clock.
class SecondPass {
public:
    // How long after a probe's start its reply can still come: the normal limit, and one scan
    // tick for the line's quiet gap before sending and the event loop.
    static constexpr int kLateWindowMs = 600;

    // The fast probe of 'address' starts.
    void started(int address, qint64 ms);
    // The reply of the probe last started, taken at 'ms'; 'answered' when it holds the
    // address's genuine answer.
    void taken(const QByteArray& reply, bool answered, qint64 ms);
    // Bytes heard after the last probe, while nothing was sent.
    void heard(const QByteArray& bytes, qint64 ms);
    // Another window's exchange ran on the line between two probes.
    void otherExchange();
    // Until when bytes of a probe that no one has looked into yet may still come; 0 when none.
    qint64 listenUntilMs() const;
    // The addresses to ask again, ascending.
    QList<int> addresses() const;

private:
    struct Probe {
        int address;
        qint64 startMs;
        bool answered = false;
        bool again = false;
    };
    void markSince(qint64 ms);
    void strayBytes();

    std::vector<Probe> m_probes;
    qint64 m_lastTakeMs = 0;
};

// The configuration dialog's speed list; the code sent is the position plus 3.
const QStringList& configSpeedEntries();
inline int speedCode(int listIndex) { return listIndex + 3; }
// "保留": no port speed follows a module set to it.
constexpr int kReservedSpeedCode = 8;
// The list position of a port speed; -1 for a speed the list does not have.
int configSpeedIndex(int baud);

// Modbus keeps the addresses from 248 up for itself.
constexpr int kFirstReservedAddress = 248;

// The configuration write of register 0x0020 to the module at its present address; only the
// module's echo ends the wait early.
Request configRequest(std::uint8_t presentAddress, std::uint8_t newAddress, std::uint8_t speedCode);

// How a configuration ended: the module echoed the write, or without an echo it answered the
// scan's read at its new address, at its present one, or at neither.
enum class ConfigOutcome { Confirmed, AnsweredAtNew, AnsweredAtOld, AnsweredNowhere };
inline bool moduleMoved(ConfigOutcome o) { return o == ConfigOutcome::Confirmed || o == ConfigOutcome::AnsweredAtNew; }

// "RX-M", the first two characters of the model code, "-", its last character (W247 gives
// RX-MW2-7).
QString moduleName(const QString& model);

} // namespace rx
