#pragma once
#include <QString>
#include <QStringList>

#include "testwin/view.h"

namespace rxtest {

// A tick's view in forms a table row can state.

// The texts of Text3(0)..Text3(boxes - 1).
inline QStringList boxTexts(const rx::TickView& v, int boxes)
{
    QStringList l;
    for (int k = 0; k < boxes; ++k)
        l << v.text3[k];
    return l;
}

// The colours of Text3(0)..Text3(boxes - 1): "1" red, "0" black ("01000000").
inline QString boxReds(const rx::TickView& v, int boxes)
{
    QString s;
    for (int k = 0; k < boxes; ++k)
        s += v.red[k] ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The entries the three test-point combos select: "100/70/45".
inline QString pointsText(const rx::TestPoints& p)
{
    return rx::comVoltEntries()[p.volt] + "/" + rx::comCurrenEntries()[p.current] + "/"
           + rx::comphaseEntries()[p.phase];
}

} // namespace rxtest
