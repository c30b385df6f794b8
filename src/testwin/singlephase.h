#pragma once
#include <QByteArray>
#include <QString>
#include <array>

#include "testwin/checks.h"

namespace rx {

// Pieces of a power window's polling tick that every power window uses.

// The data bytes kept from the last reply: a reply of at least dataBytes + 5 bytes (address,
// function, count, data, CRC) replaces them with its data bytes; a shorter one keeps 'last'.
QByteArray keptReplyData(const QByteArray& reply, int dataBytes, const QByteArray& last);

// An energy counter from data bytes k..k+3 (32-bit signed-magnitude): the sign and
// magnitude x U x I / 1000 / 3600 with the given decimals ("-0.001").
QString energyText(const QByteArray& data, int k, double u, double i, int decimals);

// The selections of the three test-point combos (indices into their entry lists).
struct TestPoints {
    int volt = kVoltZeroIndex;
    int current = kCurrentZeroIndex;
    int phase = kPhaseZeroIndex;
};

// One polling tick of the single-phase window, from the reply it got to what it shows.
// The reply holds ten registers from 0x0010: 25 bytes with address, function, count and CRC.
struct SinglePhaseTick {
    static constexpr int kReplyBytes = 25;
    static constexpr int kDataBytes = 20;

    QByteArray reply;           // everything taken from the line
    QByteArray lastReplyData;   // data of the last reply of at least 25 bytes; empty before one
    QString text1;              // voltage range box
    QString text2;              // current range box
    bool autoCheck = false;     // "执行自动检验数据" ticked
    TestPoints points;          // the combos as they stand
    std::array<bool, 8> red{};  // reading boxes Text3(0)..Text3(7) shown in red
};

struct SinglePhaseView {
    std::array<QString, 8> text3;  // Text3(0)..Text3(7): energies 0 and 7, readings 1..6
    std::array<bool, 8> red{};     // red, else black
    TestPoints points;
    QString text5;                 // collected out-of-tolerance messages
    bool showText5 = false;        // a power or power-factor failure makes Text5 visible
    QString text1;                 // range boxes, rewritten to "1" by the check when empty or 0
    QString text2;
    QByteArray lastReplyData;
    bool complete = false;         // exactly 25 bytes: readings shown, a pending text line may go
};

SinglePhaseView singlePhaseTick(const SinglePhaseTick& in);

} // namespace rx
