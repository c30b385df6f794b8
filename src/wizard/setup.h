#pragma once
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "calrun/run.h"
#include "source/setting.h"

namespace rx::wizard {

class Memory;

// What the technician types on the wizard's first page, as typed.
struct SetupFields {
    QString technician;
    QString serial; // the module's serial number, as on its label
    QString asset;  // the customer's asset number
    QString customer;
    QString temperature;    // °C, as read in the room; empty: not recorded
    QString humidity;       // % relative
    QString standard;       // the standards register's id of the standard chosen
    QString overrideReason; // an overdue standard used all the same: why, and who decided it
    QString overrideBy;
    QString sourceAddress; // "DEVICE[@BAUD]" or "tcp:HOST[:PORT]"; empty: set by hand
    QString sourceProfile; // the source's profile file
    QString planFile;      // empty: the bench's own plan for the window
    QString certificateFolder;

    bool operator==(const SetupFields&) const = default;
};

// The keys the wizard remembers its fields under.
namespace keys {
inline const QString technician = QStringLiteral("Technician");
inline const QString customer = QStringLiteral("Customer");
inline const QString standard = QStringLiteral("Standard");
inline const QString sourceAddress = QStringLiteral("SourceAddress");
inline const QString sourceProfile = QStringLiteral("SourceProfile");
inline const QString certificateFolder = QStringLiteral("CertificateFolder");
} // namespace keys

// The fields as the wizard opens: what was remembered, the source the bench gives (the demo's)
// in place of the remembered one, the user's documents folder until a folder has been chosen.
// An override is never remembered: it is said for one run.
SetupFields initialFields(const Memory& memory, const source::SourceSetting& given);
// Remembers the fields of a run that starts; the source's only when it was typed, not given.
void rememberFields(Memory& memory, const SetupFields& fields, bool sourceGiven);

// The fields read for a run.
struct Setup {
    QString technician;
    QString serial;
    QString asset;
    QString customer;
    calrun::Environment environment;
    calrun::StandardUsed standard;                // the register's entry, overdue or not, with the override said
    std::optional<source::SourceAddress> address; // none: the technician sets the source
    QString profile;
    QString planFile;
    QString certificateFolder;
};
// False with what to put right, one field at a time, in the order of the page. The standard is
// looked up in the register's entries; an overdue one needs the reason and the name.
bool readSetup(const SetupFields& fields, const std::vector<calrun::Standard>& standards, const QDate& today,
               Setup* setup, QString* why);

} // namespace rx::wizard
