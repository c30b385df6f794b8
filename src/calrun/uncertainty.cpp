/*
 * Turns repeated readings and the accuracy figures of the source into an expanded uncertainty,
 * then judges a deviation against a band narrowed or widened by it.
 */
#include "calrun/uncertainty.h"

#include <cmath>
#include <numeric>

namespace rx::calrun {

UncertaintyBudget uncertainty(const std::vector<double>& samples, double fullScale, double resolution,
                              double accuracyOfReading, double accuracyOfRange)
{
    UncertaintyBudget b;
    const auto n = double(samples.size());
    // Without samples the mean is 0, which avoids 0 / 0 and leaves only the range part of the
    // limit.
    const double mean = samples.empty() ? 0 : std::accumulate(samples.begin(), samples.end(), 0.0) / n;
    const double limit = accuracyOfReading / 100 * std::abs(mean) + accuracyOfRange / 100 * std::abs(fullScale);
    b.source = limit / std::sqrt(3.0);
    b.resolution = std::abs(resolution) / (2 * std::sqrt(3.0));
    if (samples.size() >= 2) {
        double squares = 0;
        for (double x : samples)
            squares += (x - mean) * (x - mean);
        b.repeatability = std::sqrt(squares / (n - 1)) / std::sqrt(n);
    }
    b.expanded = 2 * std::sqrt(b.source * b.source + b.resolution * b.resolution + b.repeatability * b.repeatability);
    return b;
}

Verdict guardedVerdict(double deviation, double band, double expandedU)
{
    const double d = std::abs(deviation);
    // With band 1 and U 0.2, up to 0.8 passes and above 1.2 fails. When U exceeds the band nothing
    // can pass.
    if (d <= band - expandedU)
        return Verdict::Pass;
    if (d > band + expandedU)
        return Verdict::Fail;
    return Verdict::Undecided;
}

} // namespace rx::calrun
