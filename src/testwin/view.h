#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testwin/checks.h"

namespace rx {

// One identity per test window: it keys the windows' descriptions (testwin/windows.h) and the
// windows the bench has made.
enum class WindowId {
    Diagnost24,
    Diagnost64,
    Diagnost84,
    Diagnost94,
    DiagnostML24,
    DiagnostMQ64,
    DiagnostMN24,
    DiagnostMD,
};

// Reading boxes Text3(0)..Text3(14); a window has some of them.
constexpr int kMaxBoxes = 15;

// The selections of the three test-point combos (indices into their entry lists).
struct TestPoints {
    int volt = kVoltZeroIndex;
    int current = kCurrentZeroIndex;
    int phase = kPhaseZeroIndex;
};

// What a window's own controls give its decode, by the names its description declares them
// under (the four-wire window's "mw65": 1 while its box is ticked). A name the window does not
// have reads as the default the decode asks for.
class OwnInputs {
public:
    int value(const char* name, int otherwise = 0) const;
    void set(const char* name, int value);

private:
    std::vector<std::pair<std::string, int>> m_values;
};

// What a window's polling tick reads of the window once the reply is in. Every window's decode
// takes one of these and returns a TickView; the frame fills the one and applies the other.
struct TickInput {
    QByteArray reply;         // everything taken from the line
    std::uint8_t address = 0; // the module polled
    QByteArray lastReplyData; // data bytes of the last complete reply; empty before one
    QString text1;            // range boxes as they stand ("" on windows without them)
    QString text2;
    bool autoCheck = false;            // "执行自动检验数据" ticked
    TestPoints points;                 // the combos as they stand
    std::array<bool, kMaxBoxes> red{}; // Text3(i) shown in red
    OwnInputs own;                     // the window's own controls
};

// What the window shows after the tick. Boxes the window does not have are ignored.
struct TickView {
    std::array<QString, kMaxBoxes> text3; // Text3(i)
    std::array<bool, kMaxBoxes> red{};    // red, else black
    TestPoints points;
    QString text5;          // collected out-of-tolerance messages
    bool showText5 = false; // a failure that makes Text5 visible
    QString text1;          // range boxes, rewritten to "1" by a check when empty or 0
    QString text2;
    QByteArray lastReplyData;
    // Texts of a window's own labels by object name ("LabKGL1(0)"); absent ones stay as they are.
    QMap<QString, QString> labels;
    // The reply was complete and genuine: the readings are shown and a pending text line may go.
    bool complete = false;
    // Readings that the ranges typed make too large for a number: their boxes stay empty and
    // say that the range is out of bounds.
    std::array<bool, kMaxBoxes> outOfBounds{};
    // How the automatic check judged each box it judged at this tick, by box index; a mark once
    // made stays red, the judgement is this tick's alone.
    std::array<std::optional<Judgement>, kMaxBoxes> judged{};
};

// What an out-of-bounds reading's box says (its tool tip).
QString outOfBoundsText();

// Every window's decode ends here: a reading that overflowed ("inf", "nan") is never shown; its
// box is emptied, black, and marked out of bounds.
TickView withinBounds(TickView view);

// The view a tick starts from: the input's colours, points, ranges and kept data carried over.
TickView carriedOver(const TickInput& in);

// Whether a reply is the complete, genuine answer to a poll of 'registers' registers: exactly
// 5 + 2 x registers bytes, from the module polled, with the right function, count and CRC.
bool completeReply(const TickInput& in, int registers);

// The data bytes kept after a reply: its first 5 + 2 x registers bytes, when they form a
// genuine reply, replace the last ones; anything else keeps them.
QByteArray keptData(const TickInput& in, int registers);

} // namespace rx
