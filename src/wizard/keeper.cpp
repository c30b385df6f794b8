/*
 * Passes a run's begin, points, calibrations and end straight on to the bench's results store, and
 * hands back its answer and its reason unchanged.
 */
#include "wizard/keeper.h"

#include "results/results.h"

namespace rx::wizard {

bool ResultsKeeper::begin(calrun::Run& run, QString* why) { return m_results.beginRun(run, why); }

bool ResultsKeeper::point(const calrun::Run& run, int index, QString* why) { return m_results.point(run, index, why); }

bool ResultsKeeper::calibration(const calrun::Run& run, int index, QString* why)
{
    return m_results.calibration(run, index, why);
}

bool ResultsKeeper::finish(const calrun::Run& run, QString* why) { return m_results.finish(run, why); }

} // namespace rx::wizard
