#pragma once
#include <QString>
#include <vector>

#include "testwin/view.h"

namespace rx::record {

// A reading of a test window as the record and the trend take it from the view the window
// showed: a reading box Text3(box), or a label of the window's own by object name (the
// switch-input window's states "LabKGL1(0)"), under the caption the window gives it.
struct Reading {
    QString name;      // "A相电压": the caption beside it, without its colon
    int box = -1;      // Text3 index; -1 for a label
    QString label;     // the label's object name when box < 0
    QString unit = {}; // the unit the window shows beside it ("KHz"); empty: the one its name says

    bool operator==(const Reading&) const = default;
};
using Readings = std::vector<Reading>;

// A caption as a column title: "A相电压:" and "频率：" lose their colon and blanks.
QString readingName(const QString& caption);

// The unit of a reading by the quantity its name says, as the windows show it: V for a
// voltage, A for a current, W and var for active and reactive power, kWh and kvarh for the
// energies, Hz for a frequency; empty for a power factor, a switch input and anything else.
QString readingUnit(const QString& name);

// Which reading a trend opens on: the first voltage, else the first reading that is not an
// energy counter (a measured quantity, not a total), else the first.
std::size_t firstMeasured(const Readings& readings);

// What the view shows for a reading, and whether its box is marked red (a label never is).
QString shownText(const TickView& view, const Reading& reading);
bool shownRed(const TickView& view, const Reading& reading);

} // namespace rx::record
