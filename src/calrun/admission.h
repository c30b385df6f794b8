#pragma once
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "calrun/plan.h"
#include "calrun/run.h"
#include "calrun/standard.h"

namespace rx::calrun {

// Whether a standard may serve a run, asked before the run touches the module: the accuracies
// the plan's readings need, its identity, its due date; and whether an unfinished run may be
// taken up again.

// The functions of the standard whose accuracy the readings of a plan's run take, on the
// ranges of the run: what the window's own check judges (its decode, fed a reply of every
// register at full scale), through functionsFor().
std::vector<Function> functionsUsed(const Plan& plan, const Ranges& ranges, const std::vector<Accuracy>& table);

// Why the standard cannot serve the run: an accuracy a reading needs is missing, or 0, on the
// range a point takes it on. Nothing when it can.
std::optional<QString> accuracyRefusal(const Standard& standard, const Plan& plan, const Ranges& ranges);

// Why the standard's answer to *IDN? does not let the run go on: it does not fit the register's
// pattern, or does not name the source a station was told of ('given': maker, model, serial).
std::optional<QString> identityRefusal(const Standard& standard, const QString& answer, const QString& given);

// Whether the standard's calibration has run out (or was never dated) on a day.
bool overdueOn(const Standard& standard, const QDate& today);
// Why an overdue standard cannot serve the run: nobody has said why it is used all the same, and
// who decided it (both are printed on the certificate). Nothing when it is not overdue or both
// are given.
std::optional<QString> overdueRefusal(const StandardUsed& used, const QDate& today);

// Why an unfinished run cannot be taken up again: it is finished, was begun on another day
// (local time), or would go on against another standard.
std::optional<QString> resumeRefusal(const Run& run, const Standard& standard, const QDate& today);

} // namespace rx::calrun
