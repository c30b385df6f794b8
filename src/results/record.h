#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "calrun/run.h"

namespace rx::results {

// How each part of a run's record is kept: one column per field, named here once. The store
// builds its inserts and reads from these lists; a field added to the record gets its line
// here and a column in a schema migration.
template <class T> struct Column {
    const char* name;
    std::function<QVariant(const T&)> get;
    std::function<void(T&, const QVariant&)> set;
};

const std::vector<Column<calrun::Run>>& runColumns();
const std::vector<Column<calrun::PointResult>>& pointColumns();
const std::vector<Column<calrun::Measurement>>& measurementColumns();
const std::vector<Column<calrun::ReadingResult>>& readingColumns();
const std::vector<Column<calrun::CalibrationSent>>& calibrationColumns();

// The texts the verdicts and rules are kept as.
QString verdictKey(calrun::Verdict v);
calrun::Verdict verdictFromKey(const QString& key);

QString ruleKey(calrun::DecisionRule rule);
calrun::DecisionRule ruleFromKey(const QString& key);

// Times are kept as UTC text with milliseconds, which sorts as time does.
QString timeKey(const QDateTime& t);

} // namespace rx::results
