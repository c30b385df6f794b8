#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace rx {

// The port's settings text: speed, parity letter, data bits and stop bits joined by commas
// ("9600,n,8,1", "19200,e,8,1.5").
struct PortSettings {
    int baud = 9600;
    QChar parity = QLatin1Char('n'); // e, o, n, m, s
    int dataBits = 8;
    QString stopBits = QStringLiteral("1"); // "1", "1.5" or "2"

    bool operator==(const PortSettings&) const = default;
};

// Parses a settings text; the parity letter may be of either case. Nothing for a text that
// does not have the four fields.
std::optional<PortSettings> parseSettings(const QString& text);

// The text the port reports: parity letter in lower case.
QString settingsText(const PortSettings& s);

// Bits on the wire per character: start bit, data bits, parity bit, stop bits (1.5 rounds up).
int bitsPerCharacter(const PortSettings& s);

// The entries of the settings dialog's lists, in order.
const QStringList& portEntries();     // Com1..Com4
const QStringList& speedEntries();    // 1200 .. 57600
const QStringList& dataBitsEntries(); // 4 .. 8
const QStringList& parityEntries();   // Even, Odd, None, Mark, Space
const QStringList& stopBitsEntries(); // 1, 1.5, 2

// What the settings dialog selects when it loads, read from the settings text by character
// positions. An empty field means "no selection".
struct SettingsSelection {
    QString speed;
    QString parity;
    QString dataBits;
    QString stopBits;
};
SettingsSelection selectionFromSettings(const QString& text);

// The text the dialog applies: speed trimmed, first letter of the parity entry, data bits and
// stop bits trimmed ("4800,E,8,2").
QString settingsFromSelection(const QString& speed, const QString& parity, const QString& dataBits,
                              const QString& stopBits);

// The speed shown by the scan windows: the first L - 6 characters of the settings text, or
// L - 8 when the stop bits are 1.5.
QString speedText(const QString& settings);

} // namespace rx
