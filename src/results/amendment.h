#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "results/audit.h"

namespace rx::results {

class Store;

// Amendments. An issued certificate that must change (a wrong technician, a typo, a reading
// shown wrong) is not changed: it is replaced by a new revision of it, "NUMBER/R1" (then "/R2"
// …, the suffix always on the original's number, so numbers stay unique across benches), a new
// run record that copies the one it replaces, applies the corrections and states what changed
// and why, and names the one it replaces. It needs approval like any certificate and is sealed
// when approved. The one it replaces stays as it was; its certificate, made again, says what
// replaced it (results/reissue.h).

// A field a correction may name: its path (the header's column, "technician", or a reading's
// "points[2].left[1].value"), how it is shown ("测试点 U50-I50 校准后 A相电流 示值") and its value.
struct AmendableField {
    QString path;
    QString label;
    QString value;

    bool operator==(const AmendableField&) const = default;
};
// The fields of a run a correction may name: the technician, the customer, the module's serial
// and asset numbers, the laboratory's name and address, the temperature and humidity, and each
// reading of each point as found and as left: its value, its text as shown, its verdict
// ("合格", "不合格", "不确定", "未测") and its note.
std::vector<AmendableField> amendableFields(const calrun::Run& run);

struct Correction {
    QString path;
    QString value; // as the field's value is shown: a number as text, a verdict by its name

    bool operator==(const Correction&) const = default;
};

// An amendment as made from its original: the record, not yet numbered nor approved, and the
// corrections as its trail states them (the field, the value before and after).
struct Amendment {
    calrun::Run run;
    std::vector<AuditEntry> corrections;
};

// The original with the corrections applied, in the order given, naming the original and saying
// what changed and why ("技术员：王工 → 李工。原因：…"). A reading's value takes its deviation
// with it; a reading's verdict judges its point and the run again. Refused, with why: no
// correction, a field the run does not have, a value the field cannot take (a number, a
// verdict's name, a technician named), a correction that changes nothing, no reason.
std::optional<Amendment> makeAmendment(const calrun::Run& original, const std::vector<Correction>& corrections,
                                       const QString& reason, QString* why);

// Why a run the store keeps cannot be amended: it is not issued, its record is not the one
// issued (results/reissue.h), or another amendment replaces it (that one is to be amended) or
// waits for approval. None when it can.
std::optional<QString> amendmentRefusal(Store& store, const calrun::Run& run);

// The amendment of a certificate the store keeps, made by 'who' and kept there under its next
// revision number. Refused, with why: amendmentRefusal(), makeAmendment() or the store refuse
// it, or nobody is named. The amendment as kept.
std::optional<calrun::Run> amendRun(Store& store, const QString& certificate,
                                    const std::vector<Correction>& corrections, const QString& reason,
                                    const QString& who, QString* why);

} // namespace rx::results
