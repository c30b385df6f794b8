/*
 * Writes the outcome of a windowless run as JSON: a check, a scan, a list of due modules, a
 * certificate made again, or a run that could not take place. The five builders share the keys
 * result, exitCode and reason, so a script can read the outcome before it knows the task. A check
 * goes deepest, from its report to the run, the run's points, their measurements and the readings
 * in them. The builders only read the reports, and jsonText turns the object they return into
 * bytes.
 */
#include "station/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "calrun/uncertainty.h"
#include "link/frames.h"
#include "testwin/windows.h"

namespace rx::station {
namespace {

// A figure as JSON: a number, or null where there is none (a deviation over a band of 0). The
// readings and bands come from the module and the windows as single precision, so seven
// significant digits are all they carry; more would print 0.352 as 0.35199999809265137.
QJsonValue figure(double v)
{
    // JSON has no infinity or NaN, so those become null. The rounded text is turned back into a
    // double to keep it a number in the output: 1234567.8 is written as 1234568.
    return std::isfinite(v) ? QJsonValue(QString::number(v, 'g', 7).toDouble()) : QJsonValue();
}

// An invalid time becomes an empty string, not the null that a missing figure gets.
QString time(const QDateTime& t) { return t.isValid() ? t.toString(Qt::ISODateWithMs) : QString(); }

QString ruleWord(calrun::DecisionRule rule)
{
    // There is no default case: a rule added to the enum without a word here would be reported as
    // "simple".
    switch (rule) {
    case calrun::DecisionRule::Guarded: return QStringLiteral("guarded");
    case calrun::DecisionRule::ByRatio: return QStringLiteral("ratio");
    case calrun::DecisionRule::Simple: break;
    }
    return QStringLiteral("simple");
}

// A reading appears in two forms: figures with up to seven digits to compute with, and under
// "printed" the rounded form to compare with a certificate. Besides a deviation over a band of 0,
// an infinite count of degrees of freedom would also come out as null.
QJsonObject measurementJson(const calrun::Measurement& m)
{
    QJsonArray readings;
    for (const calrun::ReadingResult& r : m.readings) {
        // The decimals come from the uncertainty and go to both roundedText calls below, so the
        // value and its deviation are rounded to the same place.
        const int decimals = calrun::uncertaintyDecimals(r.uncertainty());
        QJsonArray samples;
        for (double x : r.samples)
            samples.append(figure(x));
        readings.append(QJsonObject{
            {QStringLiteral("name"), r.name},
            {QStringLiteral("unit"), r.unit},
            {QStringLiteral("expected"), figure(r.expected)},
            {QStringLiteral("value"), figure(r.value)},
            {QStringLiteral("shown"), r.shown},
            {QStringLiteral("band"), figure(r.band)},
            {QStringLiteral("deviation"), figure(r.deviation)},
            {QStringLiteral("deviationPercentOfBand"), figure(r.deviationPercentOfBand)},
            {QStringLiteral("uncertainty"), figure(r.uncertainty())},
            {QStringLiteral("k"), figure(r.budget.k)},
            {QStringLiteral("dof"), figure(r.budget.dof)},
            {QStringLiteral("ratio"), figure(calrun::uncertaintyRatio(r.band, r.uncertainty()))},
            {QStringLiteral("rule"), ruleWord(r.rule)},
            // As the certificate prints them: U to two digits, the value and deviation to its place.
            {QStringLiteral("printed"),
             QJsonObject{{QStringLiteral("value"), calrun::roundedText(r.value, decimals)},
                         {QStringLiteral("deviation"), calrun::roundedText(r.deviation, decimals)},
                         {QStringLiteral("uncertainty"), calrun::uncertaintyText(r.uncertainty())}}},
            {QStringLiteral("samples"), samples},
            {QStringLiteral("budget"), calrun::budgetJson(r.budget)},
            {QStringLiteral("verdict"), verdictWord(r.verdict)},
            {QStringLiteral("note"), r.note},
        });
    }
    return {
        {QStringLiteral("at"), time(m.at)},
        {QStringLiteral("polls"), m.polls},
        {QStringLiteral("settled"), m.settled},
        {QStringLiteral("readings"), readings},
    };
}

// The keys made here land beside those of checkJson at the top level of its object. A new key must
// therefore differ from "result", "exitCode", "reason", "module", "calibrate", "store" and the
// others set there.
QJsonObject runJson(const calrun::Run& run)
{
    QJsonArray points;
    for (const calrun::PointResult& p : run.points) {
        QJsonObject o{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("instruction"), p.instruction},
            {QStringLiteral("verdict"), verdictWord(p.verdict)},
            {QStringLiteral("asFound"), measurementJson(p.asFound)},
        };
        // The key is left out when the point has no second measurement, while "asFound" is there
        // for every point.
        if (p.asLeft)
            o.insert(QStringLiteral("asLeft"), measurementJson(*p.asLeft));
        points.append(o);
    }
    QJsonArray calibrations;
    for (const calrun::CalibrationSent& c : run.calibrations)
        calibrations.append(QJsonObject{
            {QStringLiteral("point"), c.point},
            {QStringLiteral("command"), c.command},
            {QStringLiteral("frame"), hexSpaced(c.frame)},
            {QStringLiteral("reply"), hexSpaced(c.reply)},
            {QStringLiteral("count"), c.count},
            {QStringLiteral("at"), time(c.at)},
        });
    // The standard's own description comes first and four facts of its use in this run are added
    // to it. insert replaces a key of the same name, so the description must not use these four
    // for something else.
    QJsonObject standard = calrun::standardJson(run.standard.standard);
    standard.insert(QStringLiteral("answered"), run.standard.identity);
    standard.insert(QStringLiteral("overdue"), run.standard.overdue);
    standard.insert(QStringLiteral("overrideReason"), run.standard.overrideReason);
    standard.insert(QStringLiteral("overrideBy"), run.standard.overrideBy);
    // The optional room readings are dereferenced only when they hold a value and are null
    // otherwise. In the certificate's status an unfinished run comes before its approval, so it is
    // never called issued. "adjusted" is worked out from the list of calibrations: one command
    // sent makes it true, whatever the verdicts say.
    return {
        {QStringLiteral("certificate"), run.certificateNumber},
        {QStringLiteral("bench"), run.benchName},
        {QStringLiteral("version"), run.benchVersion},
        {QStringLiteral("technician"), run.technician},
        {QStringLiteral("started"), time(run.started)},
        {QStringLiteral("ended"), time(run.ended)},
        {QStringLiteral("plan"), QJsonObject{{QStringLiteral("name"), run.planName},
                                             {QStringLiteral("version"), run.planVersion},
                                             {QStringLiteral("rule"), ruleWord(run.rule)}}},
        {QStringLiteral("standard"), standard},
        {QStringLiteral("customer"), run.customer},
        {QStringLiteral("laboratory"),
         QJsonObject{{QStringLiteral("name"), run.lab.name}, {QStringLiteral("address"), run.lab.address}}},
        {QStringLiteral("environment"),
         QJsonObject{{QStringLiteral("temperature"),
                      run.environment.temperatureC ? figure(*run.environment.temperatureC) : QJsonValue()},
                     {QStringLiteral("humidity"),
                      run.environment.humidityPercent ? figure(*run.environment.humidityPercent) : QJsonValue()}}},
        // A finished run's certificate is issued once approved; until then it is a draft.
        {QStringLiteral("certificateStatus"), !run.finished             ? QStringLiteral("unfinished record")
                                              : run.approval.approved() ? QStringLiteral("issued")
                                                                        : QStringLiteral("draft")},
        {QStringLiteral("approval"), run.approval.approved()
                                         ? QJsonValue(QJsonObject{{QStringLiteral("by"), run.approval.by},
                                                                  {QStringLiteral("at"), time(run.approval.at)}})
                                         : QJsonValue()},
        {QStringLiteral("adjusted"), !run.calibrations.empty()},
        {QStringLiteral("asFoundVerdict"), verdictWord(run.asFoundVerdict)},
        {QStringLiteral("asLeftVerdict"), verdictWord(run.asLeftVerdict)},
        {QStringLiteral("points"), points},
        {QStringLiteral("calibrations"), calibrations},
        {QStringLiteral("verdict"), verdictWord(run.overall)},
        {QStringLiteral("finished"), run.finished},
        {QStringLiteral("stopReason"), run.stopReason},
    };
}

QString resultWord(int exitCode)
{
    // Codes other than the two verdicts read as "error", so a code added later cannot pass for a
    // result of the module.
    switch (exitCode) {
    case kPassed: return QStringLiteral("pass");
    case kFailed: return QStringLiteral("fail");
    default: return QStringLiteral("error");
    }
}

} // namespace

// Serves readings, points and whole runs alike. The words are part of the output that scripts
// read, so changing one changes it for them. A verdict without a case here comes out as "not
// measured".
QString verdictWord(calrun::Verdict verdict)
{
    switch (verdict) {
    case calrun::Verdict::Pass: return QStringLiteral("pass");
    case calrun::Verdict::Fail: return QStringLiteral("fail");
    case calrun::Verdict::Undecided: return QStringLiteral("undecided");
    case calrun::Verdict::NotMeasured: break;
    }
    return QStringLiteral("not measured");
}

QJsonObject checkJson(const CheckReport& r)
{
    // A check that ended before it knew the model or the window has null for them, with the keys
    // still present.
    QJsonObject module{
        {QStringLiteral("address"), r.address},
        {QStringLiteral("model"), r.model.isEmpty() ? QJsonValue() : QJsonValue(r.model)},
        {QStringLiteral("window"), r.window.isEmpty() ? QJsonValue() : QJsonValue(r.window)},
        {QStringLiteral("port"), r.port},
        {QStringLiteral("settings"), r.portSettings},
    };
    // The ranges, serial number and asset number are taken from the run, so a report without a run
    // lacks these keys altogether.
    if (r.run) {
        module.insert(QStringLiteral("voltageRange"), r.run->voltageRange);
        module.insert(QStringLiteral("currentRange"), r.run->currentRange);
        module.insert(QStringLiteral("serial"), r.run->serial.isEmpty() ? QJsonValue() : QJsonValue(r.run->serial));
        module.insert(QStringLiteral("asset"), r.run->asset.isEmpty() ? QJsonValue() : QJsonValue(r.run->asset));
    }
    QJsonObject o{
        {QStringLiteral("result"), resultWord(r.exitCode)},
        {QStringLiteral("exitCode"), r.exitCode},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("module"), module},
        {QStringLiteral("calibrate"), r.calibrate},
    };
    if (r.run) {
        const QJsonObject run = runJson(*r.run);
        // The run's keys are lifted to the top level, so a script finds "verdict" or "points" next
        // to "result". insert overwrites, so a run key named like one set above would replace it
        // without a sign.
        for (auto it = run.begin(); it != run.end(); ++it)
            o.insert(it.key(), it.value());
    }
    // The list is there even when no file was written, as an empty array.
    o.insert(QStringLiteral("certificateFiles"), QJsonArray::fromStringList(r.certificateFiles));
    if (!r.approvalProblem.isEmpty())
        o.insert(QStringLiteral("approvalProblem"), r.approvalProblem);
    QJsonObject store{{QStringLiteral("file"), r.storeFile}};
    store.insert(QStringLiteral("server"), r.server.isEmpty() ? QJsonValue() : QJsonValue(r.server));
    // There are three cases: no "sent" key when the report says nothing of sending, true when it
    // was sent, and false together with a "problem" that gives the reason.
    if (r.sent)
        store.insert(QStringLiteral("sent"), *r.sent);
    if (r.sent && !*r.sent)
        store.insert(QStringLiteral("problem"), r.sendProblem);
    o.insert(QStringLiteral("store"), store);
    return o;
}

QJsonObject scanJson(const ScanReport& r)
{
    // Sorted in a copy, as the report is const. The sort is stable and drops nothing: addresses 7,
    // 3, 7 come out as 3, 7, 7, with the two at 7 in the order the report had them.
    std::vector<std::pair<int, QString>> found = r.modules;
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray modules;
    for (const auto& [address, model] : found) {
        // Null for a model that no window is known for; the module is listed all the same, with a
        // null window.
        const WindowDescription* w = windowForModel(model);
        modules.append(QJsonObject{
            {QStringLiteral("address"), address},
            {QStringLiteral("model"), model},
            {QStringLiteral("window"), w ? QJsonValue(QLatin1String(w->formName)) : QJsonValue()},
        });
    }
    return {
        {QStringLiteral("result"), resultWord(r.exitCode)},
        {QStringLiteral("exitCode"), r.exitCode},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("port"), r.port},
        {QStringLiteral("settings"), r.portSettings},
        {QStringLiteral("from"), r.first},
        {QStringLiteral("to"), r.last},
        {QStringLiteral("fast"), r.fast},
        {QStringLiteral("modules"), modules},
    };
}

// The modules keep the order the report has them in; nothing is sorted or filtered here.
QJsonObject dueJson(const DueReport& r)
{
    using results::IntervalFrom;
    QJsonArray modules;
    for (const results::ModuleRecord& m : r.modules) {
        const IntervalFrom from = m.interval.from;
        // The calibration's day is taken in local time: 23:30 UTC falls on the next day in a zone
        // two hours ahead. The days left are counted from the report's own date, the one printed
        // as "date", and not from the clock, so the two agree. Where the days left or the interval
        // have no value, 0 is written. An interval from neither the module nor the model is put
        // down to the plan.
        modules.append(QJsonObject{
            {QStringLiteral("serial"), m.serial},
            {QStringLiteral("model"), m.model},
            {QStringLiteral("asset"), m.asset},
            {QStringLiteral("lastCertificate"), m.lastCertificate},
            {QStringLiteral("calibrated"), m.calibrated.toLocalTime().date().toString(Qt::ISODate)},
            {QStringLiteral("due"), m.due.toString(Qt::ISODate)},
            {QStringLiteral("daysLeft"), m.daysLeft(r.date).value_or(0)},
            {QStringLiteral("interval"), m.interval.days.value_or(0)},
            {QStringLiteral("intervalFrom"), from == IntervalFrom::Module  ? QStringLiteral("module")
                                             : from == IntervalFrom::Model ? QStringLiteral("model")
                                                                           : QStringLiteral("plan")},
        });
    }
    QJsonObject store{{QStringLiteral("file"), r.storeFile}};
    store.insert(QStringLiteral("server"), r.server.isEmpty() ? QJsonValue() : QJsonValue(r.server));
    return {
        {QStringLiteral("result"), resultWord(r.exitCode)},
        {QStringLiteral("exitCode"), r.exitCode},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("within"), r.within},
        {QStringLiteral("date"), r.date.toString(Qt::ISODate)},
        {QStringLiteral("modules"), modules},
        {QStringLiteral("store"), store},
    };
}

// Describes the making of the certificate, not the result it certifies; the module's verdict does
// not appear here.
QJsonObject reissueJson(const ReissueReport& r)
{
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    // Success is "made", not the "pass" of resultWord: exit code 0 tells here that the files were
    // made, and the certificate may well be of a module that failed.
    QJsonObject o{
        {QStringLiteral("result"), r.exitCode == kPassed ? QStringLiteral("made") : resultWord(r.exitCode)},
        {QStringLiteral("exitCode"), r.exitCode},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("certificate"), r.certificate},
        {QStringLiteral("store"),
         QJsonObject{{QStringLiteral("file"), orNull(r.storeFile)}, {QStringLiteral("server"), orNull(r.server)}}},
        {QStringLiteral("certificateFiles"), QJsonArray::fromStringList(r.certificateFiles)},
    };
    // Without a run these keys are missing, not null. With one, a null under "amends" or
    // "supersededBy" means that the report names no such certificate.
    if (r.run) {
        o.insert(QStringLiteral("finished"), r.run->finished);
        o.insert(QStringLiteral("approved"), r.run->approval.approved());
        o.insert(QStringLiteral("approvedBy"), orNull(r.run->approval.by));
        o.insert(QStringLiteral("amends"), orNull(r.run->amends));
        o.insert(QStringLiteral("copy"), r.copy);
        o.insert(QStringLiteral("supersededBy"), orNull(r.supersededBy));
        o.insert(QStringLiteral("contentHash"), orNull(r.seal));
    }
    return o;
}

// For a run that has no report of its own to write: the three shared keys with a fixed exit code,
// so a script reads it like the other results.
QJsonObject couldNotRunJson(const QString& reason)
{
    return {
        {QStringLiteral("result"), resultWord(kCouldNotRun)},
        {QStringLiteral("exitCode"), kCouldNotRun},
        {QStringLiteral("reason"), reason},
    };
}

// The bytes are UTF-8. QJsonObject keeps its keys sorted by name, so the order in which the
// builders above list them does not show in the text.
QByteArray jsonText(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Indented); }

} // namespace rx::station
