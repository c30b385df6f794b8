#pragma once
#include <QDateTime>
#include <QString>
#include <vector>

#include "calrun/plan.h"
#include "calrun/run.h"
#include "calrun/settling.h"
#include "testwin/view.h"

namespace rx::calrun {

// A point's readings as the window judged them, poll by poll, and the measurement made of the
// settled polls: mean, deviation in % of the band, uncertainty and verdict.

// One judged reading of one complete poll.
struct PollReading {
    int box = 0;      // Text3 index; the input's index on DiagnostMD
    QString name;     // "A相电压", "总有功功率", "输入3"
    QString unit;     // "V", "A", "W", "var", "Hz", ""
    double value = 0; // the numeric value of the box as shown
    QString shown;    // the box's text
    Judgement judged; // the window's judgement (DiagnostMD: the state against the pattern)

    bool operator==(const PollReading&) const = default;
};

// The readings of a complete view; none for a view that is not complete. The power windows
// and DiagnostML24 give the boxes their check judged; DiagnostMD gives its eight states, each
// judged against the point's input pattern.
std::vector<PollReading> pollReadings(WindowId window, const TickView& view, const PlanPoint& point,
                                      const Ranges& ranges);

// The readings as settling takes them: the allowed spread is spreadOfBand x the band, never
// less than one step of the last shown digit.
Poll settleReadings(const std::vector<PollReading>& readings, double spreadOfBand);

// Why a judgement was made at other test points than the point's: the points the reading
// selected against the plan's, or nothing when they agree. The phase point is not compared
// where the voltage or the current is 0: no power factor stands there.
QString selectedOtherPoint(const Judgement& judged, const SourcePoint& source);

// The deviation in % of the band; a band of 0 gives 0 for the expected value, else an
// infinity of the deviation's sign.
double percentOfBand(double deviation, double band);

// The measurement made of the polls a settling kept (oldest first): per reading the mean of
// its values, the last poll's text and judgement, the deviation in % of the band, U (k = 2)
// and the verdict by the plan's rule. Simple: a fail when the window judged the reading out of
// band at any of the polls; guarded: by the mean's deviation against band and U. A reading
// that selected other test points than the plan's fails at the plan's point whatever the rule.
// The functional run's states carry no uncertainty.
Measurement measure(const std::vector<std::vector<PollReading>>& polls, const PlanPoint& point, DecisionRule rule,
                    const StandardSource& source, bool functional, bool settled, const QDateTime& at);

// The verdict of a set of verdicts: a fail if any failed, else undecided if any was, else not
// measured if any was not (or there are none), else a pass.
Verdict worstOf(const std::vector<Verdict>& verdicts);

} // namespace rx::calrun
