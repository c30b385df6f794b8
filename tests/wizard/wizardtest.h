#pragma once
// What the wizard's tests share: a memory of the wizard's fields and the certificate's CSV
// read back.
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTest>
#include <optional>

#include "calrun/run.h"
#include "wizard/memory.h"

namespace rxtest {

class MapMemory final : public rx::wizard::Memory {
public:
    QMap<QString, QString> values;
    QString recall(const QString& key) const override { return values.value(key); }
    void remember(const QString& key, const QString& value) override { values[key] = value; }
};

// A certificate's CSV as rows of cells (no field of ours holds a line break or a quote).
inline QList<QStringList> csvRows(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        QStringList cells;
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (c == QLatin1Char(',') && !quoted) {
                cells << cell;
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells << cell;
        rows << cells;
    }
    return rows;
}

// The point table's row of a reading at a point.
inline QStringList csvReading(const QList<QStringList>& rows, const QString& point, const QString& reading)
{
    for (const QStringList& r : rows)
        if (r.size() > 2 && r[0] == point && r[2] == reading)
            return r;
    return {};
}

// The value of a label,value line ("总结论").
inline QString csvField(const QList<QStringList>& rows, const QString& label)
{
    for (const QStringList& r : rows)
        if (r.size() >= 2 && r[0] == label)
            return r[1];
    return {};
}

} // namespace rxtest
