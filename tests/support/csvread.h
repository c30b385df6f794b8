#pragma once
// CSV read back as a spreadsheet program reads it: the byte-order mark skipped, quoted fields
// with their doubled quotes and line breaks, CR LF or LF line ends.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace rxtest {

inline QList<QStringList> parseCsv(const QByteArray& bytes)
{
    QString s = QString::fromUtf8(bytes);
    if (s.startsWith(QChar(0xFEFF)))
        s.remove(0, 1);
    QList<QStringList> lines;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype k = 0; k < s.size(); ++k) {
        const QChar c = s[k];
        if (quoted) {
            if (c == '"' && k + 1 < s.size() && s[k + 1] == '"')
                cell += '"', ++k;
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << cell, cell.clear();
        } else if (c == '\n') {
            row << cell, cell.clear();
            lines << row, row.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    return lines;
}

// A file's bytes; none when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of a CSV file after its comment lines ("#…"): the column titles first.
inline QList<QStringList> csvTable(const QByteArray& bytes)
{
    QList<QStringList> rows;
    for (const QStringList& r : parseCsv(bytes))
        if (!r.value(0).startsWith(QLatin1Char('#')))
            rows << r;
    return rows;
}

// A row's field under a column title.
inline QString csvCell(const QList<QStringList>& table, int row, const QString& title)
{
    const qsizetype column = table.value(0).indexOf(title);
    return column < 0 ? QStringLiteral("(no column %1)").arg(title) : table.value(row).value(column);
}

} // namespace rxtest
