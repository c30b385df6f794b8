/*
 * Derives names and units from captions and looks up what a view shows for a reading. Units come
 * from substring tests on the name, and the choice of a trend's first reading rests on them rather
 * than on Reading::unit.
 */
#include "record/reading.h"

namespace rx::record {

QString readingName(const QString& caption)
{
    QString name = caption.trimmed();
    // Takes ASCII and full-width colons in any mix; the second trim drops blanks before them, so
    // "频率 ：" gives "频率".
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

QString readingUnit(const QString& name)
{
    auto has = [&name](const char* part) { return name.contains(QString::fromUtf8(part)); };
    // Order matters: "功率因数" contains "功率" and would otherwise come out as W.
    if (has("功率因数") || has("输入"))
        return {};
    // Tested before plain energy, since "无功电量" also contains "电量".
    if (has("无功电量") || has("无功电能"))
        return QStringLiteral("kvarh");
    if (has("电量") || has("电能"))
        return QStringLiteral("kWh");
    if (has("电压"))
        return QStringLiteral("V");
    if (has("电流"))
        return QStringLiteral("A");
    if (has("无功功率"))
        return QStringLiteral("var");
    if (has("功率"))
        return QStringLiteral("W");
    if (has("频率"))
        return QStringLiteral("Hz");
    return {};
}

std::size_t firstMeasured(const Readings& readings)
{
    for (std::size_t k = 0; k < readings.size(); ++k)
        if (readingUnit(readings[k].name) == QLatin1String("V"))
            return k;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const QString unit = readingUnit(readings[k].name);
        if (unit != QLatin1String("kWh") && unit != QLatin1String("kvarh"))
            return k;
    }
    // Also the result for an empty list, so check for emptiness before indexing.
    return 0;
}

QString shownText(const TickView& view, const Reading& reading)
{
    // A box index of kMaxBoxes or more gives an empty text, not a label lookup.
    if (reading.box >= 0 && reading.box < kMaxBoxes)
        return view.text3[std::size_t(reading.box)];
    return reading.box < 0 ? view.labels.value(reading.label) : QString();
}

bool shownRed(const TickView& view, const Reading& reading)
{
    return reading.box >= 0 && reading.box < kMaxBoxes && view.red[std::size_t(reading.box)];
}

} // namespace rx::record
