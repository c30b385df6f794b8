/*
 * Passes each step of a run on to the bench's results object, which does the keeping and gives the
 * reason when it fails. The register of standards and the unfinished runs are reached through its
 * local store instead, and a null store yields an empty list or no value.
 */
#include "wizard/keeper.h"

#include "results/results.h"
#include "results/store.h"

namespace rx::wizard {

bool ResultsKeeper::begin(calrun::Run& run, QString* why) { return m_results.beginRun(run, why); }

bool ResultsKeeper::point(const calrun::Run& run, int index, QString* why) { return m_results.point(run, index, why); }

bool ResultsKeeper::calibration(const calrun::Run& run, int index, QString* why)
{
    return m_results.calibration(run, index, why);
}

bool ResultsKeeper::finish(const calrun::Run& run, QString* why) { return m_results.finish(run, why); }

bool ResultsKeeper::approve(calrun::Run& run, const QString& by, const QDateTime& at, QString* why)
{
    return m_results.approve(run, by, at, why);
}

std::vector<calrun::Standard> ResultsKeeper::standards(QString* why)
{
    results::Store* store = m_results.local(why);
    return store ? store->standards(false, why) : std::vector<calrun::Standard>{};
}

std::optional<calrun::Run> ResultsKeeper::unfinished(const QString& model, int address)
{
    QString why;
    results::Store* store = m_results.local(&why);
    const QString number = store ? store->lastUnfinished(model, address) : QString();
    // A null store leaves number empty, so store is dereferenced only where it exists. The reason
    // stays in the local why: the caller gets the same none without a store as with nothing
    // unfinished.
    return number.isEmpty() ? std::nullopt : store->loadRun(number, &why);
}

std::optional<QString> ResultsKeeper::bringStandard(const QString& path, QString* why)
{
    results::Store* store = m_results.local(why);
    return store ? results::putStandardFile(*store, path, why) : std::nullopt;
}

} // namespace rx::wizard
