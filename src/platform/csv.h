#pragma once
#include <QString>
#include <QStringList>

namespace rx {

// Comma-separated values as spreadsheet programs read them, whatever the locale: a field that
// holds a comma, a quote or a line break is quoted, its quotes doubled; a line ends with CR LF.
// A text that a spreadsheet would take for a formula (one that begins with = + - @, a tab or a
// CR) is written with a ' before it, so it shows as the text it is; a number, signed or not,
// stays a number.
QString csvField(const QString& text);
QString csvLine(const QStringList& fields);

// The byte-order mark that heads a UTF-8 CSV file, so that spreadsheet programs read its
// Chinese as UTF-8.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace rx
