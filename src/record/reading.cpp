/*
 * Turns a Reading into what a TickView shows for it, with box indices checked against kMaxBoxes
 * before either array is touched.
 */
#include "record/reading.h"

namespace rx::record {

QString readingName(const QString& caption)
{
    QString name = caption.trimmed();
    // Colons go one at a time, so "频率：:" also becomes "频率".
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

QString shownText(const TickView& view, const Reading& reading)
{
    if (reading.box >= 0 && reading.box < kMaxBoxes)
        return view.text3[std::size_t(reading.box)];
    return reading.box < 0 ? view.labels.value(reading.label) : QString();
}

bool shownRed(const TickView& view, const Reading& reading)
{
    return reading.box >= 0 && reading.box < kMaxBoxes && view.red[std::size_t(reading.box)];
}

} // namespace rx::record
