#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/platform.h"

namespace rx {

// The test windows keep reply data bytes as hexadecimal texts and build their numbers from
// those texts; every window uses these functions.

// Byte text: upper-case hex without leading zero, "0" to "FF".
QString byteText(std::uint8_t byte);

// Two-digit byte text: "0" put in front until two characters ("5" gives "05", "" gives "00").
QString twoDigitByteText(const QString& byteText);

// The byte text of data byte k (1-based) of a reply's data bytes; empty when the data hold
// fewer bytes (a byte never filled).
QString dataByteText(const QByteArray& data, int k);

// The leading hexadecimal digits of a text as a number, none giving 0; 'digits' (if given)
// receives how many were taken.
std::uint32_t leadingHexNumber(const QString& text, int* digits = nullptr);

// Value text: "&H" followed by the two-digit texts of the bytes, most significant first.
QString valueText(std::initializer_list<QString> byteTexts);

// The number of a value text: one to four hex digits after "&H" are a 16-bit two's complement
// integer (&H8000 is -32768), five to eight digits a 32-bit one, no digits 0.
std::int32_t valueTextNumber(const QString& valueText);

// "-" when bit 7 of the byte is set ("80" and above), otherwise "+".
QString fuhao(const QString& zf);

// The two-digit text of the byte with bit 7 cleared ("85" gives "05", "FF" gives "7F").
QString hextobyte(const QString& hexdata);

// A signed-magnitude register value: the sign character and the magnitude (never negative).
struct SignMagnitude {
    QString sign;
    std::int32_t magnitude = 0;
};

// 32-bit signed-magnitude from four byte texts, most significant first: 0 to 2147483647.
SignMagnitude signMagnitude32(const QString& t1, const QString& t2, const QString& t3, const QString& t4);
// 16-bit signed-magnitude from two byte texts: 0 to 32767.
SignMagnitude signMagnitude16(const QString& t1, const QString& t2);
// 16-bit word, two's complement: -32768 to 32767.
std::int32_t word16(const QString& t1, const QString& t2);
// 16-bit word read as unsigned: 0 to 65535.
std::int32_t unsignedWord16(const QString& t1, const QString& t2);

// The same forms from data bytes k, k+1 (and k+2, k+3) of a reply's data (1-based).
SignMagnitude signMagnitude32At(const QByteArray& data, int k);
SignMagnitude signMagnitude16At(const QByteArray& data, int k);
std::int32_t word16At(const QByteArray& data, int k);
std::int32_t unsignedWord16At(const QByteArray& data, int k);

// The calibration coefficient: upper-case hex, without leading zeros, of the integer part of
// rated / measured x 4194304 (22 fraction bits; a ratio of 1 gives "400000").
QString coefficientText(double rated, double measured);

// The coefficient the rated-value calibration sends for a measured full-scale reading, after
// asking about a reading outside 90 % to 110 % of the rating (Abort gives "0", Retry asks
// again, Ignore goes on). A reading within the 0.2-class band needs no calibration: a note,
// and "0". A reading that gives no six-digit coefficient (zero or negative, or a ratio outside
// 0.25 to 4) is refused with a note, and "0". "0" means nothing is to be sent. The bands are
// decided on the exact decimals of the two texts, every comparison strict.
QString VItoverifyhex(const QString& VIvalue, const QString& VRating, MessageBoxes& messages);

} // namespace rx
