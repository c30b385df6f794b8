/*
 * Turns a run's record into one fixed sequence of bytes and hashes it. canonicalForm walks the run
 * from its points and calibrations down to each reading's budget, building nested JSON through the
 * helpers above it, and contentHash takes the SHA-256 of the result. Nothing is kept between
 * calls, so the seal depends on the run alone. Key names, enum numbers, array order and number
 * formatting all go into the hash, so altering one of them changes the seal of records already
 * sealed.
 */
#include "calrun/seal.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace rx::calrun {
namespace {

// Numbers as text: JSON's own doubles print differently from one writer to the next. A zero is
// "0" whatever its sign: SQLite keeps -0 as 0.
QJsonValue number(double v)
{
    // JSON has no NaN or infinity, and Qt writes such doubles as null, which is also how an absent
    // value appears here. Naming them keeps a failed figure and a missing one apart in the hash.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    // The comparison holds for -0 too. Other values take 17 digits, so 0.1 becomes
    // 0.10000000000000001 and doubles that differ in the last bit still seal differently.
    return v == 0 ? QStringLiteral("0") : QString::number(v, 'g', 17);
}
// An empty optional becomes null, so a value not recorded seals differently from a recorded zero.
QJsonValue number(const std::optional<double>& v) { return v ? number(*v) : QJsonValue(); }
QJsonValue time(const QDateTime& t)
{
    // Converting to UTC gives one text for one instant: 10:00 at +08:00 and 02:00 UTC both end in
    // T02:00:00.000Z. An invalid time becomes null.
    return t.isValid() ? QJsonValue(t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))) : QJsonValue();
}
// The enumerator's number is sealed, not its name, so reordering Verdict would change existing
// seals.
QString verdict(Verdict v) { return QString::number(int(v)); }

QJsonObject budget(const Budget& b)
{
    QJsonArray components;
    // Components keep the budget's order; the same ones in another order give another hash.
    for (const BudgetComponent& c : b.components)
        components.append(QJsonObject{{"name", c.name},
                                      {"distribution", c.distribution},
                                      {"u", number(c.standardUncertainty)},
                                      {"unit", c.unit},
                                      {"c", number(c.sensitivity)},
                                      {"dof", number(c.dof)}});
    return {{"components", components},
            {"combined", number(b.combined)},
            {"dof", number(b.dof)},
            {"k", number(b.k)},
            {"expanded", number(b.expanded)}};
}

QJsonObject measurement(const Measurement& m)
{
    QJsonArray readings;
    for (const ReadingResult& r : m.readings) {
        QJsonArray samples;
        for (double x : r.samples)
            samples.append(number(x));
        readings.append(QJsonObject{{"name", r.name},
                                    {"unit", r.unit},
                                    {"expected", number(r.expected)},
                                    {"value", number(r.value)},
                                    {"shown", r.shown},
                                    {"band", number(r.band)},
                                    {"deviation", number(r.deviation)},
                                    {"deviationPercentOfBand", number(r.deviationPercentOfBand)},
                                    {"samples", samples},
                                    {"budget", budget(r.budget)},
                                    {"rule", QString::number(int(r.rule))},
                                    {"verdict", verdict(r.verdict)},
                                    {"note", r.note}});
    }
    return {{"at", time(m.at)}, {"polls", m.polls}, {"settled", m.settled}, {"readings", readings}};
}

} // namespace

QByteArray canonicalForm(const Run& run)
{
    QJsonArray points;
    for (const PointResult& p : run.points) {
        QJsonObject o{{"id", p.id},
                      {"instruction", p.instruction},
                      {"asFound", measurement(p.asFound)},
                      {"verdict", verdict(p.verdict)}};
        // A point with no as-left measurement has no key at all, unlike the nulls used for other
        // absent values. Writing a null here would change the hash of such points.
        if (p.asLeft)
            o.insert("asLeft", measurement(*p.asLeft));
        points.append(o);
    }
    QJsonArray calibrations;
    // Frame and reply are raw bytes that need not be valid text, so they go in as hex, which loses
    // nothing.
    for (const CalibrationSent& c : run.calibrations)
        calibrations.append(QJsonObject{{"point", c.point},
                                        {"command", c.command},
                                        {"frame", QString::fromLatin1(c.frame.toHex())},
                                        {"reply", QString::fromLatin1(c.reply.toHex())},
                                        {"count", c.count},
                                        {"at", time(c.at)}});
    QJsonArray accuracy;
    for (const Accuracy& a : run.standard.standard.accuracy)
        accuracy.append(QJsonObject{{"function", functionKey(a.function)},
                                    {"range", number(a.range)},
                                    {"ofReading", number(a.ofReading)},
                                    {"ofRange", number(a.ofRange)},
                                    {"absolute", number(a.absolute)}});
    const Standard& s = run.standard.standard;
    // The keys differ from standardJson's: identity here comes from the run, and the pattern has a
    // key of its own. The due date is a plain day with no time zone, so it does not go through
    // time() and is an empty string when not set.
    const QJsonObject standard{{"id", s.id},
                               {"maker", s.maker},
                               {"model", s.model},
                               {"serial", s.serial},
                               {"identityPattern", s.identityPattern},
                               {"certificate", s.certificate},
                               {"calibratedBy", s.calibratedBy},
                               {"due", s.due.isValid() ? s.due.toString(Qt::ISODate) : QString()},
                               {"traceability", s.traceability},
                               {"accuracy", accuracy},
                               {"identity", run.standard.identity},
                               {"overdue", run.standard.overdue},
                               {"overrideReason", run.standard.overrideReason},
                               {"overrideBy", run.standard.overrideBy}};
    // QJsonObject keeps its keys sorted, so the order of these entries does not matter, but a new
    // entry changes the hash of every run, even when its value is empty.
    const QJsonObject o{
        {"certificate", run.certificateNumber},
        {"kind", run.kind},
        {"bench", run.benchName},
        {"benchVersion", run.benchVersion},
        {"started", time(run.started)},
        {"ended", time(run.ended)},
        {"technician", run.technician},
        {"model", run.model},
        {"window", run.window},
        {"serial", run.serial},
        {"asset", run.asset},
        {"customer", run.customer},
        {"labName", run.lab.name},
        {"labAddress", run.lab.address},
        {"temperature", number(run.environment.temperatureC)},
        {"humidity", number(run.environment.humidityPercent)},
        {"address", run.address},
        {"baud", run.baud},
        {"voltageRange", number(run.voltageRange)},
        {"currentRange", number(run.currentRange)},
        {"standard", standard},
        {"planName", run.planName},
        {"planVersion", run.planVersion},
        {"planText", QString::fromUtf8(run.planText)},
        {"rule", QString::number(int(run.rule))},
        {"points", points},
        {"calibrations", calibrations},
        {"asFoundVerdict", verdict(run.asFoundVerdict)},
        {"asLeftVerdict", verdict(run.asLeftVerdict)},
        {"overall", verdict(run.overall)},
        {"finished", run.finished},
        {"stopReason", run.stopReason},
        {"approvedBy", run.approval.by},
        {"approvedAt", time(run.approval.at)},
        {"amends", run.amends},
        {"amendment", run.amendment},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString contentHash(const Run& run)
{
    return QString::fromLatin1(QCryptographicHash::hash(canonicalForm(run), QCryptographicHash::Sha256).toHex());
}

} // namespace rx::calrun
