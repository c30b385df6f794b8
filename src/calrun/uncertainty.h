#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "calrun/standard.h"
#include "testwin/checks.h"

namespace rx::calrun {

// The uncertainty budget of one reading and the decision made with it.
//
// The deviation of a reading is E = x_module − x_ref. Its standard uncertainty combines the
// components in quadrature, each through its sensitivity coefficient c_i:
// u_c(E)² = Σ (c_i · u_i)². The components:
// - the standard's accuracy for the reading's function and range, a limit of error taken as a
//   rectangular distribution (a / √3); for active and reactive power the standard's voltage
//   and current (or its power accuracy, where the register has one) and its phase angle, and
//   for the power factor its phase angle (or its power-factor accuracy), each through its
//   sensitivity coefficient: ∂P/∂U = k·I·cos φ, ∂P/∂I = k·U·cos φ, ∂P/∂φ = −k·U·I·sin φ,
//   ∂Q/∂U = k·I·sin φ, ∂Q/∂I = k·U·sin φ, ∂Q/∂φ = k·U·I·cos φ, ∂PF/∂φ = −sin φ, with k the
//   window's factor of U·I to the total (1, 3 or √3). A three-phase total is taken with the
//   phases' errors fully correlated (one standard gives every phase): their c·u add up
//   linearly, which is what the factor k does;
// - the module's resolution, the step of the last digit its window shows (δ / √12);
// - Type A: the experimental standard deviation of the mean of the samples taken once the
//   readings had settled (s / √n, n − 1 degrees of freedom).
// The effective degrees of freedom come from the Welch–Satterthwaite formula, the coverage
// factor k from Student's t for a coverage probability of 95.45 % at ν_eff (truncated to a
// whole number), so that U = k · u_c covers about 95 %.

// The GUM's 95.45 %: the coverage of ±2 standard deviations of a normal distribution.
inline constexpr double kCoverageProbability = 0.9544997361036416;

// Student's t for kCoverageProbability at ν degrees of freedom, truncated to a whole number
// (at least 1); 2 for infinitely many.
double coverageFactor(double dof);

// u_c, ν_eff, k and U of the components.
Budget combine(std::vector<BudgetComponent> components);

// A limit of error as a rectangular distribution: u = a / √3.
BudgetComponent rectangular(const QString& name, double halfWidth, const QString& unit, double sensitivity = 1);
// The step of the last digit shown: u = δ / √12.
BudgetComponent resolutionComponent(double step, const QString& unit);
// s / √n with n − 1 degrees of freedom; none for fewer than two samples.
std::optional<BudgetComponent> typeA(const std::vector<double>& samples, const QString& unit);

// What the standard gives at a point, for the budgets of the readings taken there.
struct PointValues {
    double voltage = 0; // V, of each phase
    double voltageRange = 0;
    double current = 0; // A
    double currentRange = 0;
    double phaseDeg = 0;    // how far the current lags the voltage
    double totalFactor = 1; // the window's total power over one phase's U·I: 1, 3 or √3
    double frequency = 50;  // Hz
};

// The function whose accuracy stands for a reading of a window's check.
Function functionOf(Quantity q);

// The functions of the standard a reading's budget takes, given the register's table: U and I
// their own; P and Q the power's own where the table has it, else U and I, and the phase
// angle; PF its own where the table has it, else the phase angle; f its own.
std::vector<Function> functionsFor(Function reading, const std::vector<Accuracy>& table);

// One reading's budget at a point, from the standard's table, the reading's resolution and
// the samples. None when the table lacks an accuracy the reading needs, or has it as 0:
// *missing then names the function.
std::optional<Budget> readingBudget(Function reading, const PointValues& at, double resolution,
                                    const std::vector<double>& samples, const std::vector<Accuracy>& table,
                                    QString* missing);

// The value the standard gives for a reading of a function at a point (the reference of its
// % of reading), and the range its % of range is of.
double referenceValue(Function f, const PointValues& at);
double rangeInUse(Function f, const PointValues& at);

// A budget as JSON (degrees of freedom null where infinite) and back.
QJsonObject budgetJson(const Budget& budget);
Budget budgetFromJson(const QJsonObject& o);

// Guarded acceptance of a deviation from the expected value: a pass within band - U, a fail
// beyond band + U, undecided between (both edges belong to the inner verdict: |d| = band - U
// passes, |d| = band + U is undecided).
Verdict guardedVerdict(double deviation, double band, double expandedU);

// The test uncertainty ratio of a reading: its band over U (infinite where U is 0).
double uncertaintyRatio(double band, double expandedU);
// Below this ratio the guarded rule is the one a plan that names none is judged by.
inline constexpr double kLeastRatioForSimple = 4;

// Figures as a certificate prints them. U to two significant digits, trailing zeros kept
// ("0.090", "1.1", "150"); the value and the deviation to the same decimal place as U; a
// rounded zero without a sign ("0.00", never "-0.00").
int uncertaintyDecimals(double expandedU); // the decimal place of U's second digit (negative: tens, …)
QString roundedText(double value, int decimals);
QString uncertaintyText(double expandedU);

} // namespace rx::calrun
