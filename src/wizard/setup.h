#pragma once
#include <QString>
#include <optional>

#include "calrun/run.h"
#include "source/setting.h"

namespace rx::wizard {

class Memory;

// What the technician types on the wizard's first page, as typed.
struct SetupFields {
    QString technician;
    QString sourceIdentity;    // maker, model and serial number
    QString accuracyOfReading; // % of reading, from the source's own certificate
    QString accuracyOfRange;   // % of range
    QString sourceDue;         // its calibration is due on, yyyy-MM-dd
    QString sourceAddress;     // "DEVICE[@BAUD]" or "tcp:HOST[:PORT]"; empty: set by hand
    QString sourceProfile;     // the source's profile file
    QString planFile;          // empty: the bench's own plan for the window
    QString certificateFolder;

    bool operator==(const SetupFields&) const = default;
};

// The keys the wizard remembers its fields under.
namespace keys {
inline const QString technician = QStringLiteral("Technician");
inline const QString sourceIdentity = QStringLiteral("SourceIdentity");
inline const QString accuracyOfReading = QStringLiteral("SourceAccuracyOfReading");
inline const QString accuracyOfRange = QStringLiteral("SourceAccuracyOfRange");
inline const QString sourceDue = QStringLiteral("SourceDue");
inline const QString sourceAddress = QStringLiteral("SourceAddress");
inline const QString sourceProfile = QStringLiteral("SourceProfile");
inline const QString certificateFolder = QStringLiteral("CertificateFolder");
} // namespace keys

// The fields as the wizard opens: what was remembered, the source the bench gives (the demo's)
// in place of the remembered one, the user's documents folder until a folder has been chosen.
SetupFields initialFields(const Memory& memory, const source::SourceSetting& given);
// Remembers the fields of a run that starts; the source's only when it was typed, not given.
void rememberFields(Memory& memory, const SetupFields& fields, bool sourceGiven);

// The fields read for a run.
struct Setup {
    QString technician;
    calrun::StandardSource source;
    std::optional<source::SourceAddress> address; // none: the technician sets the source
    QString profile;
    QString planFile;
    QString certificateFolder;
};
// False with what to put right, one field at a time, in the order of the page.
bool readSetup(const SetupFields& fields, Setup* setup, QString* why);

} // namespace rx::wizard
