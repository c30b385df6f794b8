#pragma once
#include <QString>
#include <optional>

#include "calrun/certificate.h"
#include "calrun/run.h"

namespace rx::results {

class Store;

// A certificate made again from the store. An issued one is made again only from the record it
// was issued from: the seal kept with it (calrun/seal.h) must be the seal of the record as the
// store gives it back now, or the record was changed after the certificate was issued (in the
// store's file, outside the program) and nothing is made. Made again, it is a copy ("副本" on
// every page) and, where an issued amendment replaces it, says which ("已被 NUMBER/R1 替代").
// One awaiting approval is made again as its draft, and an unfinished run as its record, each
// only from the record as the program last wrote it (its record seal); neither is a copy of
// anything issued.

// Why a record is not the one its certificate was issued from: its seal is not the one kept,
// or it is approved and no seal was kept; or, never issued, it is not the record as the program
// last wrote it (recordSeal; empty for a record of before such seals). None where it is.
std::optional<QString> sealRefusal(const calrun::Run& run, const QString& seal, const QString& recordSeal = {});

// The issued amendment that stands for a certificate now: the last issued one of those that
// amend it in turn ("B-1/R2" where R1 replaced it and R2 replaced R1). Empty: none.
QString supersededBy(Store& store, const QString& certificate, QString* why);

struct Reissue {
    calrun::Run run;
    calrun::CertificateMarks marks;
};
// The run of that number as the store has it, checked against its seal, and the marks its
// certificate is made again with; none with why (no such run, the record altered, no points).
std::optional<Reissue> reissue(Store& store, const QString& certificate, QString* why);

} // namespace rx::results
