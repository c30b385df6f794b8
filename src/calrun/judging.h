#pragma once
#include <QDateTime>
#include <QString>
#include <vector>

#include "calrun/plan.h"
#include "calrun/run.h"
#include "calrun/settling.h"
#include "calrun/uncertainty.h"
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
// and DiagnostML24 give the boxes their check judged, the frequency judged instead against the
// frequency the source is set to, within the plan's frequency accuracy (left out where the plan
// has none); DiagnostMD gives its eight states, each judged against the point's input pattern.
std::vector<PollReading> pollReadings(const Plan& plan, const TickView& view, const PlanPoint& point,
                                      const Ranges& ranges);

// The function of the standard a reading stands for: its quantity's, a current for the one
// channel of DiagnostML24 where its range is a current's.
Function readingFunction(WindowId window, const Judgement& judged, const Ranges& ranges);
// What the standard gives at a point, for the budgets of a reading there (the total power's
// factor from the reading's full scale).
PointValues pointValues(WindowId window, const SourcePoint& source, const Ranges& ranges, const Judgement& judged);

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

// The measurement made of the samples of a point (oldest first): per reading the mean of its
// values, the last poll's text, the deviation in the unit and in % of the band, the budget
// from the standard's accuracy, and the verdict by the rule the plan names, or where it names
// none by the reading's test uncertainty ratio. Simple: a fail when the reading was out of band
// at any of the samples or its mean is; guarded: by the mean's deviation against band and U. A
// reading that selected other test points than the plan's fails at the plan's point whatever
// the rule. The functional run's states carry no uncertainty.
Measurement measure(const std::vector<std::vector<PollReading>>& polls, const Plan& plan, const PlanPoint& point,
                    const Ranges& ranges, const Standard& standard, bool settled, const QDateTime& at);

// The rule a reading is judged by: the plan's, or where it names none, guarded below a test
// uncertainty ratio of 4 and simple from it.
DecisionRule ruleFor(DecisionRule planRule, double band, double expandedU);

// The verdict of a set of verdicts: a fail if any failed, else undecided if any was, else not
// measured if any was not (or there are none), else a pass.
Verdict worstOf(const std::vector<Verdict>& verdicts);
// The verdict of a measurement: the worst of its readings'.
Verdict verdictOf(const Measurement& m);
// The verdicts of a run from its readings': each point's as left where it was measured so, not
// measured where the module was adjusted and the point not measured again, else as found; the
// run's as found, as left and overall (as left), not measured where points of its plan are
// missing.
void judgeRun(Run& run, bool pointsMissing);

} // namespace rx::calrun
