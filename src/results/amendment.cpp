/*
 * Makes the corrected copy that replaces an issued certificate. amendableFields() lists the paths
 * that may be corrected, and makeAmendment() resolves the same paths, through the header table or
 * readingAt(), and applies the new values to a copy of the run. amendRun() joins the steps: load
 * the original, ask amendmentRefusal(), make the amendment, hand it to the store. A refusal at any
 * step puts its reason in 'why' and stores nothing.
 */
#include "results/amendment.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

#include "calrun/certificate.h"
#include "calrun/judging.h"
#include "results/record.h"
#include "results/reissue.h"
#include "results/store.h"

namespace rx::results {

using namespace calrun;

namespace {

// The shortest text that reads back as the same double: 0.1 gives "0.1". A value listed by
// amendableFields() and handed back unchanged is therefore recognised as no change.
QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString number(const std::optional<double>& v) { return v ? number(*v) : QString(); }

// A number, or none for an empty text where none may stand.
bool parseNumber(const QString& text, bool noneAllowed, std::optional<double>* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *out = std::nullopt;
        // An empty text clears the value either way; the result says whether that is allowed.
        // Temperature and humidity may be blank, a reading's value may not.
        return noneAllowed;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Takes a verdict by its shown name or by its key; any other text gives none.
std::optional<Verdict> verdictNamed(const QString& text)
{
    const QString t = text.trimmed();
    for (Verdict v : {Verdict::Pass, Verdict::Fail, Verdict::Undecided, Verdict::NotMeasured})
        if (t == verdictText(v) || t == verdictKey(v))
            return v;
    return std::nullopt;
}

// A field of the header: its value as text, and the value set from a text (false where it
// cannot take it).
struct HeaderField {
    // The path is compared with a correction's path and also serves as the field name for its
    // label.
    const char* path;
    std::function<QString(const Run&)> get;
    std::function<bool(Run&, const QString&)> set;
};

// For plain text members of the run: the text is trimmed and anything is accepted, even an empty
// one.
std::function<bool(Run&, const QString&)> setText(QString Run::*field)
{
    return [field](Run& r, const QString& v) {
        r.*field = v.trimmed();
        return true;
    };
}

const std::vector<HeaderField>& headerFields()
{
    static const std::vector<HeaderField> fields{
        {"technician", [](const Run& r) { return r.technician; },
         [](Run& r, const QString& v) {
             // The one text field that may not be blank. It is written before it is tested, which
             // does no harm since makeAmendment() sets it on a copy and drops that copy on a
             // refusal.
             r.technician = v.trimmed();
             return !r.technician.isEmpty();
         }},
        {"customer", [](const Run& r) { return r.customer; }, setText(&Run::customer)},
        {"serial", [](const Run& r) { return r.serial; }, setText(&Run::serial)},
        {"asset", [](const Run& r) { return r.asset; }, setText(&Run::asset)},
        {"lab_name", [](const Run& r) { return r.lab.name; },
         [](Run& r, const QString& v) {
             r.lab.name = v.trimmed();
             return true;
         }},
        {"lab_address", [](const Run& r) { return r.lab.address; },
         [](Run& r, const QString& v) {
             r.lab.address = v.trimmed();
             return true;
         }},
        {"temperature", [](const Run& r) { return number(r.environment.temperatureC); },
         [](Run& r, const QString& v) { return parseNumber(v, true, &r.environment.temperatureC); }},
        {"humidity", [](const Run& r) { return number(r.environment.humidityPercent); },
         [](Run& r, const QString& v) { return parseNumber(v, true, &r.environment.humidityPercent); }},
    };
    return fields;
}

// These four names must agree with the pattern in readingAt() and the branches of readingValue()
// and makeAmendment().
const char* const kReadingAttributes[] = {"value", "shown", "verdict", "note"};

QString readingValue(const ReadingResult& r, const QString& attribute)
{
    if (attribute == QLatin1String("value"))
        return number(r.value);
    if (attribute == QLatin1String("shown"))
        return r.shown;
    if (attribute == QLatin1String("verdict"))
        return verdictText(r.verdict);
    // Reached for "note", the one attribute left.
    return r.note;
}

// The reading a path names, and which of its values.
struct ReadingAt {
    // Points into the run it was looked up in, so it holds only while that run's points and
    // readings are not added to or removed. Null means the path names no reading.
    ReadingResult* reading = nullptr;
    QString attribute;
};

ReadingAt readingAt(Run& run, const QString& path)
{
    // Anchored at both ends, so a path with anything extra is no match. "points[2].left[1].value"
    // gives the value of the second reading as left of the third point, since indexes count from
    // zero.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^points\[(\d+)\]\.(found|left)\[(\d+)\]\.(value|shown|verdict|note)$)"));
    const QRegularExpressionMatch m = pattern.match(path);
    if (!m.hasMatch())
        return {};
    const std::size_t p = m.captured(1).toULongLong();
    if (p >= run.points.size())
        return {};
    PointResult& point = run.points[p];
    // A point without an as-left measurement gives null here, and the path is then treated as
    // unknown.
    Measurement* measurement =
        m.captured(2) == QLatin1String("left") ? (point.asLeft ? &*point.asLeft : nullptr) : &point.asFound;
    const std::size_t r = m.captured(3).toULongLong();
    if (!measurement || r >= measurement->readings.size())
        return {};
    return {&measurement->readings[r], m.captured(4)};
}

QString shownValue(const QString& v) { return v.isEmpty() ? QStringLiteral("—") : v; }

} // namespace

// Lists the header fields first, then the readings point by point, as found before as left. The
// paths built here are the form readingAt() takes apart, so the two must change together.
std::vector<AmendableField> amendableFields(const Run& run)
{
    std::vector<AmendableField> fields;
    for (const HeaderField& f : headerFields())
        fields.push_back({QLatin1String(f.path), auditFieldText(kAuditRun, QLatin1String(f.path), &run), f.get(run)});
    for (std::size_t p = 0; p < run.points.size(); ++p) {
        const PointResult& point = run.points[p];
        const auto measurement = [&](const Measurement& m, const char* phase) {
            for (std::size_t r = 0; r < m.readings.size(); ++r)
                for (const char* attribute : kReadingAttributes) {
                    const QString path = QStringLiteral("points[%1].%2[%3].%4")
                                             .arg(p)
                                             .arg(QLatin1String(phase))
                                             .arg(r)
                                             .arg(QLatin1String(attribute));
                    fields.push_back({path, auditFieldText(kAuditRun, path, &run),
                                      readingValue(m.readings[r], QLatin1String(attribute))});
                }
        };
        measurement(point.asFound, "found");
        if (point.asLeft)
            measurement(*point.asLeft, "left");
    }
    return fields;
}

// Applies the corrections one after another to a copy. The first one refused ends the whole
// amendment, and the original is never touched.
std::optional<Amendment> makeAmendment(const Run& original, const std::vector<Correction>& corrections,
                                       const QString& reason, QString* why)
{
    if (corrections.empty()) {
        *why = QStringLiteral("没有要更正的内容");
        return std::nullopt;
    }
    if (reason.trimmed().isEmpty()) {
        *why = QStringLiteral("请说明修订的原因");
        return std::nullopt;
    }
    Amendment a;
    a.run = original;
    Run& run = a.run;
    bool judgeAgain = false;
    QStringList changes;
    for (const Correction& c : corrections) {
        // Labels are taken from the original, whose points and readings the copy shares in number
        // and order.
        const QString label = auditFieldText(kAuditRun, c.path, &original);
        QString before;
        bool taken = false;
        const auto header = std::find_if(headerFields().begin(), headerFields().end(),
                                         [&](const HeaderField& f) { return c.path == QLatin1String(f.path); });
        const ReadingAt at = readingAt(run, c.path);
        if (header != headerFields().end()) {
            // Read from the copy, not the original: a second correction of the same field starts
            // from what the first one left, and each gets its own row.
            before = header->get(run);
            taken = header->set(run, c.value);
        } else if (at.reading) {
            ReadingResult& r = *at.reading;
            before = readingValue(r, at.attribute);
            if (at.attribute == QLatin1String("value")) {
                std::optional<double> v;
                taken = parseNumber(c.value, false, &v);
                if (taken) {
                    r.value = *v;
                    // The deviation follows the value: with 100 expected, a value corrected to
                    // 100.2 gives 0.2, and the share of the band is worked out from that. The
                    // shown text and the verdict stay as they are unless corrected themselves.
                    r.deviation = r.value - r.expected;
                    r.deviationPercentOfBand = percentOfBand(r.deviation, r.band);
                }
            } else if (at.attribute == QLatin1String("verdict")) {
                const std::optional<Verdict> v = verdictNamed(c.value);
                taken = v.has_value();
                if (taken) {
                    // Compared before the verdict is overwritten, and once set it stays set for
                    // the remaining corrections.
                    judgeAgain = judgeAgain || *v != r.verdict;
                    r.verdict = *v;
                }
            } else {
                (at.attribute == QLatin1String("shown") ? r.shown : r.note) = c.value.trimmed();
                taken = true;
            }
        } else {
            *why = QStringLiteral("记录 %1 没有“%2”这一项").arg(original.certificateNumber, c.path);
            return std::nullopt;
        }
        if (!taken) {
            *why = QStringLiteral("“%1”不能取“%2”").arg(label, c.value);
            return std::nullopt;
        }
        // Read back from the run instead of taken from the correction, so both sides are written
        // the same way: "5.0" for a value of 5 comes back as "5" and is refused as no change.
        const QString after =
            header != headerFields().end() ? header->get(run) : readingValue(*at.reading, at.attribute);
        if (after == before) {
            *why = QStringLiteral("“%1”已是“%2”：这项更正什么也没有改").arg(label, shownValue(before));
            return std::nullopt;
        }
        // The row states only the field and its two values; the person's name goes to the store
        // separately, in amendRun().
        AuditEntry row;
        row.field = c.path;
        row.oldValue = before;
        row.newValue = after;
        a.corrections.push_back(row);
        changes << QStringLiteral("%1：%2 → %3").arg(label, shownValue(before), shownValue(after));
    }
    // A reading's verdict stands in its point's and the run's: they are judged again from the
    // readings' as the run's end judged them (a finished run has every point of its plan).
    if (judgeAgain)
        judgeRun(run, false);
    run.amends = original.certificateNumber;
    // The changes are joined by "；" and the reason follows, as in "技术员：… → …。原因：…".
    run.amendment = changes.join(QStringLiteral("；")) + QStringLiteral("。原因：") + reason.trimmed();
    // The copy carried the original's approval along; it is cleared because the new revision has
    // to be approved itself.
    run.approval = {};
    return a;
}

std::optional<QString> amendmentRefusal(Store& store, const Run& run)
{
    const QString& number = run.certificateNumber;
    // The seal comes first: when the content no longer agrees with the stored hash, that is the
    // refusal given, whatever else applies.
    if (const std::optional<QString> altered = sealRefusal(run, store.contentHash(number)))
        return altered;
    if (!run.approval.approved())
        return QStringLiteral("证书 %1 尚未签发：未批准的记录无须修订").arg(number);
    QString why;
    const std::vector<Store::Amending> amending = store.amendmentsOf(number, &why);
    // An empty list is a normal answer, so a failed query is told by its error text.
    if (!why.isEmpty())
        return why;
    // Returns at the first entry, so one amendment is enough to refuse: an issued one has replaced
    // the certificate, any other is still waiting for approval.
    for (const Store::Amending& a : amending)
        return a.issued ? QStringLiteral("证书 %1 已被 %2 替代：要更正的请在 %2 上修订").arg(number, a.certificate)
                        : QStringLiteral("证书 %1 的修订 %2 尚待批准").arg(number, a.certificate);
    return std::nullopt;
}

std::optional<Run> amendRun(Store& store, const QString& certificate, const std::vector<Correction>& corrections,
                            const QString& reason, const QString& who, QString* why)
{
    if (who.trimmed().isEmpty()) {
        *why = QStringLiteral("请填写修订人");
        return std::nullopt;
    }
    // loadRun() is given 'why' directly, so its reason reaches the caller unchanged.
    const std::optional<Run> original = store.loadRun(certificate, why);
    if (!original)
        return std::nullopt;
    if (const std::optional<QString> refused = amendmentRefusal(store, *original)) {
        *why = *refused;
        return std::nullopt;
    }
    const std::optional<Amendment> amendment = makeAmendment(*original, corrections, reason, why);
    if (!amendment)
        return std::nullopt;
    // The returned run is the one the store kept, not the local copy.
    return store.putAmendment(amendment->run, amendment->corrections, who.trimmed(), why);
}

} // namespace rx::results
