/*
 * Works out how uncertain a reading is and judges its deviation with that in mind. readingBudget
 * asks functionsFor which of the standard's functions the reading rests on, turns each one's error
 * limit into a component weighted by a sensitivity, adds the resolution and the scatter of the
 * samples, and has combine reduce them to one expanded uncertainty. guardedVerdict sets such a
 * figure against the allowed band. The JSON pair stores and restores a finished budget, and the
 * text functions round figures to suit the uncertainty.
 */
#include "calrun/uncertainty.h"

#include <QJsonArray>
#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <numbers>
#include <numeric>

#include "testwin/textforms.h"

namespace rx::calrun {
namespace {

constexpr double kRadian = std::numbers::pi / 180;
// Beyond this many degrees of freedom t is the normal's quantile to far below U's two digits.
constexpr double kManyDof = 1e7;

QString standardName(Function f) { return QStringLiteral("标准器") + functionName(f); }

// The standard's component for a function at the point, through a sensitivity coefficient;
// none, with the function named, where the table lacks it or has it as 0.
std::optional<BudgetComponent> standardComponent(Function f, const PointValues& at, double sensitivity,
                                                 const std::vector<Accuracy>& table, QString* missing)
{
    const std::optional<Accuracy> a = accuracyFor(table, f, rangeInUse(f, at));
    // A row whose terms are all zero counts as missing, since it would otherwise enter as a
    // perfect standard with no uncertainty.
    if (!a || !a->given()) {
        *missing = functionName(f);
        return std::nullopt;
    }
    double limit = a->limit(referenceValue(f, at), rangeInUse(f, at));
    QString unit = functionUnit(f);
    // readingBudget's angle sensitivities are derivatives per radian, so the limit in degrees is
    // converted first: 0.05° becomes about 0.000873 rad.
    if (f == Function::PhaseAngle) {
        limit *= kRadian;
        unit = QStringLiteral("rad");
    }
    return rectangular(standardName(f), limit, unit, sensitivity);
}

bool inTable(const std::vector<Accuracy>& table, Function f)
{
    // Looks at the function only, not at ranges. One power row makes functionsFor choose the
    // direct path, and if its range does not reach, standardComponent reports it missing rather
    // than falling back to voltage and current.
    return std::any_of(table.begin(), table.end(), [f](const Accuracy& a) { return a.function == f; });
}

} // namespace

double BudgetComponent::contribution() const { return std::abs(sensitivity * standardUncertainty); }

double coverageFactor(double dof)
{
    // Written as a negation so that NaN takes this branch along with infinity. (1 + p) / 2 splits
    // the remainder over both tails: for p = 0.95 it would ask for the 0.975 quantile, about 1.96.
    if (!(dof < kManyDof))
        return boost::math::quantile(boost::math::normal(), (1 + kCoverageProbability) / 2);
    // Rounding down to whole degrees gives the slightly larger factor, so 8.7 is treated as 8. The
    // t distribution needs more than 0, hence the minimum of 1.
    const double nu = std::max(1.0, std::floor(dof));
    return boost::math::quantile(boost::math::students_t(nu), (1 + kCoverageProbability) / 2);
}

Budget combine(std::vector<BudgetComponent> components)
{
    Budget b;
    b.components = std::move(components);
    double squares = 0;
    double fourths = 0;
    // Contributions are taken as independent and add in quadrature: 3 and 4 combine to 5.
    for (const BudgetComponent& c : b.components) {
        const double cu = c.contribution();
        squares += cu * cu;
        if (std::isfinite(c.dof) && cu > 0)
            fourths += cu * cu * cu * cu / c.dof;
    }
    b.combined = std::sqrt(squares);
    // The Welch-Satterthwaite formula. With contributions 3 at 9 degrees of freedom and 4 at
    // infinity, 625 / (81 / 9) gives about 69.4. With no finite degrees the result is infinite,
    // which also avoids dividing by zero.
    b.dof = fourths > 0 ? squares * squares / fourths : kInfinite;
    b.k = coverageFactor(b.dof);
    b.expanded = b.k * b.combined;
    return b;
}

BudgetComponent rectangular(const QString& name, double halfWidth, const QString& unit, double sensitivity)
{
    // An error equally likely anywhere within ±a has standard deviation a / √3: a limit of 0.13
    // gives about 0.075. The limit is taken as exactly known, hence infinite degrees of freedom.
    return {name, QStringLiteral("矩形"), std::abs(halfWidth) / std::sqrt(3.0), unit, sensitivity, kInfinite};
}

BudgetComponent resolutionComponent(double step, const QString& unit)
{
    // A step hides half a step either way, and half a step over √3 is the step over √12: a last
    // digit of 0.1 gives about 0.029.
    return {QStringLiteral("示值分辨力"), QStringLiteral("矩形"), std::abs(step) / std::sqrt(12.0), unit, 1, kInfinite};
}

std::optional<BudgetComponent> typeA(const std::vector<double>& samples, const QString& unit)
{
    // One sample shows no scatter, and n - 1 would be zero in the division below.
    if (samples.size() < 2)
        return std::nullopt;
    const auto n = double(samples.size());
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / n;
    double squares = 0;
    for (double x : samples)
        squares += (x - mean) * (x - mean);
    // The uncertainty of the mean, not of a single sample: 1, 2, 3 give squares = 2, so sqrt(2 / 2
    // / 3) is about 0.577, with 2 degrees of freedom.
    return BudgetComponent{
        QStringLiteral("重复性（A 类）"), QStringLiteral("正态"), std::sqrt(squares / (n - 1) / n), unit, 1, n - 1};
}

Function functionOf(Quantity q)
{
    switch (q) {
    case Quantity::Voltage: return Function::Voltage;
    case Quantity::Current: return Function::Current;
    case Quantity::ActivePower: return Function::ActivePower;
    case Quantity::ReactivePower: return Function::ReactivePower;
    case Quantity::PowerFactor: return Function::PowerFactor;
    case Quantity::Frequency: return Function::Frequency;
    }
    return Function::Voltage;
}

std::vector<Function> functionsFor(Function reading, const std::vector<Accuracy>& table)
{
    switch (reading) {
    case Function::ActivePower:
    case Function::ReactivePower:
        // A power row is used directly, with the angle added as an input of its own; without one
        // the power is built from voltage, current and angle.
        if (inTable(table, reading))
            return {reading, Function::PhaseAngle};
        return {Function::Voltage, Function::Current, Function::PhaseAngle};
    case Function::PowerFactor:
        if (inTable(table, reading))
            return {reading};
        return {Function::PhaseAngle};
    default: return {reading};
    }
}

double referenceValue(Function f, const PointValues& at)
{
    // With totalFactor 3, 220 V, 5 A and 60°, apparent is 3300, giving 1650 W and about 2858 var.
    const double phi = at.phaseDeg * kRadian;
    const double apparent = at.totalFactor * at.voltage * at.current;
    switch (f) {
    case Function::Voltage: return at.voltage;
    case Function::Current: return at.current;
    case Function::ActivePower: return apparent * std::cos(phi);
    case Function::ReactivePower: return apparent * std::sin(phi);
    case Function::PowerFactor: return std::cos(phi);
    case Function::Frequency: return at.frequency;
    case Function::PhaseAngle: return at.phaseDeg;
    }
    return 0;
}

double rangeInUse(Function f, const PointValues& at)
{
    switch (f) {
    case Function::Voltage: return at.voltageRange;
    case Function::Current: return at.currentRange;
    case Function::ActivePower:
    // Scaled as referenceValue scales power, so factor 3 with 300 V and 5 A needs a power row
    // reaching 4500.
    case Function::ReactivePower: return at.totalFactor * at.voltageRange * at.currentRange;
    case Function::PowerFactor: return 1;
    case Function::Frequency: return at.frequency;
    case Function::PhaseAngle: return 360;
    }
    return 0;
}

std::optional<Budget> readingBudget(Function reading, const PointValues& at, double resolution,
                                    const std::vector<double>& samples, const std::vector<Accuracy>& table,
                                    QString* missing)
{
    const double phi = at.phaseDeg * kRadian;
    const double k = at.totalFactor;
    const double u = at.voltage;
    const double i = at.current;
    // The sensitivity of the reading to each of the standard's functions it is made of.
    const auto sensitivity = [&](Function input) -> double {
        const bool reactive = reading == Function::ReactivePower;
        switch (input) {
        case Function::Voltage:
            // Partial derivatives of k·U·I·cos φ, or of sin φ for reactive power. At factor 3, 5 A
            // and 60°, an error of 1 V moves active power by 7.5 W.
            return reading == Function::Voltage ? 1 : k * i * (reactive ? std::sin(phi) : std::cos(phi));
        case Function::Current:
            return reading == Function::Current ? 1 : k * u * (reactive ? std::sin(phi) : std::cos(phi));
        case Function::PhaseAngle:
            if (reading == Function::PowerFactor)
                return -std::sin(phi);
            return reactive ? k * u * i * std::cos(phi) : -k * u * i * std::sin(phi);
        default: return 1;
        }
    };
    std::vector<BudgetComponent> components;
    for (Function input : functionsFor(reading, table)) {
        std::optional<BudgetComponent> c = standardComponent(input, at, sensitivity(input), table, missing);
        // One unknown input makes the whole budget unusable, so no partial budget is returned;
        // missing names the first one found.
        if (!c)
            return std::nullopt;
        components.push_back(*c);
    }
    const QString unit = reading == Function::PhaseAngle ? QStringLiteral("°") : functionUnit(reading);
    components.push_back(resolutionComponent(resolution, unit));
    // With fewer than two samples the budget goes without a repeatability component.
    if (std::optional<BudgetComponent> a = typeA(samples, unit))
        components.push_back(*a);
    return combine(std::move(components));
}

namespace {

// Degrees of freedom as JSON: a number, or null for infinitely many.
QJsonValue dofJson(double dof) { return std::isfinite(dof) ? QJsonValue(dof) : QJsonValue(); }
double dofFrom(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : kInfinite; }

} // namespace

QJsonObject budgetJson(const Budget& b)
{
    QJsonArray components;
    for (const BudgetComponent& c : b.components)
        components.append(QJsonObject{{QStringLiteral("name"), c.name},
                                      {QStringLiteral("distribution"), c.distribution},
                                      {QStringLiteral("u"), c.standardUncertainty},
                                      {QStringLiteral("unit"), c.unit},
                                      {QStringLiteral("c"), c.sensitivity},
                                      {QStringLiteral("dof"), dofJson(c.dof)}});
    return {{QStringLiteral("components"), components},
            {QStringLiteral("combined"), b.combined},
            {QStringLiteral("dof"), dofJson(b.dof)},
            {QStringLiteral("k"), b.k},
            {QStringLiteral("expanded"), b.expanded}};
}

Budget budgetFromJson(const QJsonObject& o)
{
    // The stored figures are taken as they stand and not recomputed by combine, so a saved budget
    // reads back as it was even if the calculation later changes.
    Budget b;
    for (const QJsonValue& v : o.value(QLatin1String("components")).toArray()) {
        const QJsonObject c = v.toObject();
        b.components.push_back({c.value(QLatin1String("name")).toString(),
                                c.value(QLatin1String("distribution")).toString(),
                                c.value(QLatin1String("u")).toDouble(), c.value(QLatin1String("unit")).toString(),
                                c.value(QLatin1String("c")).toDouble(), dofFrom(c.value(QLatin1String("dof")))});
    }
    b.combined = o.value(QLatin1String("combined")).toDouble();
    b.dof = dofFrom(o.value(QLatin1String("dof")));
    b.k = o.value(QLatin1String("k")).toDouble(2);
    b.expanded = o.value(QLatin1String("expanded")).toDouble();
    return b;
}

Verdict guardedVerdict(double deviation, double band, double expandedU)
{
    const double d = std::abs(deviation);
    // With a band of 1.0 and an uncertainty of 0.2, up to 0.8 passes, above 1.2 fails and anything
    // between is undecided. An uncertainty wider than the band leaves no deviation that can pass,
    // and NaN falls through to undecided.
    if (d <= band - expandedU)
        return Verdict::Pass;
    if (d > band + expandedU)
        return Verdict::Fail;
    return Verdict::Undecided;
}

double uncertaintyRatio(double band, double expandedU) { return expandedU > 0 ? band / expandedU : kInfinite; }

int uncertaintyDecimals(double expandedU)
{
    if (!(expandedU > 0) || !std::isfinite(expandedU))
        return 0;
    // Aims at two significant digits: 0.0234 has floor(log10) = -2, so 3 decimals and 0.023; 234
    // gives -1, meaning rounding to tens.
    int decimals = 1 - int(std::floor(std::log10(expandedU)));
    // 0.0996 to two digits is 0.10, not 0.100.
    if (std::round(expandedU * std::pow(10.0, decimals)) >= 100)
        --decimals;
    return decimals;
}

QString roundedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    QString s;
    if (decimals >= 0) {
        s = fixedText(value, decimals);
    } else {
        // Rounds left of the point by scaling down and padding zeros back: 234 at -1 becomes 23,
        // then 230. A lone zero is not padded, or it would read 00.
        const double scale = std::pow(10.0, -decimals);
        s = fixedText(value / scale, 0);
        if (s != QLatin1String("0") && s != QLatin1String("-0"))
            s += QString(-decimals, QLatin1Char('0'));
    }
    // A small negative value can round to -0.00. The minus goes when all characters but it and the
    // point are zeros: here 3 zeros against 5 - 1 - 1.
    if (s.startsWith(QLatin1Char('-')) && s.count(QLatin1Char('0')) == s.size() - 1 - s.count(QLatin1Char('.')))
        s.remove(0, 1);
    return s;
}

QString uncertaintyText(double expandedU) { return roundedText(expandedU, uncertaintyDecimals(expandedU)); }

} // namespace rx::calrun
