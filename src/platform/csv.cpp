/*
 * Turns lists of texts into CSV lines. Each field first goes through the formula guard and is then
 * quoted if need be, and the line joins the results with commas. No state is kept between calls.
 */
#include "platform/csv.h"

#include <QRegularExpression>
#include <algorithm>

namespace rx {

namespace {

// The text as its cell holds it: a would-be formula with a ' before it.
QString cellText(const QString& text)
{
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    // Anchored at both ends, so "-5.2" stays as it is while "-5.2V" becomes "'-5.2V".
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (text.isEmpty() || !formulaStart.contains(text.front()) || number.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

} // namespace

QString csvField(const QString& field)
{
    static const QString special = QStringLiteral(",\"\r\n");
    // The guard comes before the quoting, so the ' lands inside the quotes: =A,B becomes "'=A,B".
    const QString text = cellText(field);
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    QString q = text;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString csvLine(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << csvField(f);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace rx
