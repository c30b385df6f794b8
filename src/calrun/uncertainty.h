#pragma once
#include <vector>

#include "calrun/run.h"

namespace rx::calrun {

// The expanded uncertainty of a reading taken at a point, and the guarded decision on it.
//
// Three contributions, each a standard uncertainty, combined as the root sum of squares and
// expanded with k = 2:
// - the standard source: its accuracy as a limit of error, a % of the reading plus a % of the
//   range (the full scale of the module's register), taken as a rectangular distribution, so
//   the limit divided by the square root of 3;
// - the reading's resolution: one step of its last shown digit, rectangular over half a step
//   either side, so the step divided by 2 x the square root of 3;
// - repeatability: the experimental standard deviation of the mean of the settled readings,
//   s / sqrt(n) with s the sample standard deviation (nothing for a single reading).

struct UncertaintyBudget {
    double source = 0; // standard uncertainties, in the reading's unit
    double resolution = 0;
    double repeatability = 0;
    double expanded = 0; // U, k = 2
};

UncertaintyBudget uncertainty(const std::vector<double>& samples, double fullScale, double resolution,
                              double accuracyOfReading, double accuracyOfRange);

// Guarded acceptance of a deviation from the expected value: a pass within band - U, a fail
// beyond band + U, undecided between (both edges belong to the inner verdict: |d| = band - U
// passes, |d| = band + U is undecided).
Verdict guardedVerdict(double deviation, double band, double expandedU);

} // namespace rx::calrun
