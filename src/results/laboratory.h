#pragma once
#include <QString>
#include <optional>

#include "calrun/run.h"

namespace rx {
class SettingsStore;
}

namespace rx::results {

// The laboratory's settings, set once for the bench: its name and address for every
// certificate, and whether a certificate must be approved by another person than the
// technician who made the run. Kept in the settings store, section "Laboratory".
struct LabSettings {
    QString name;
    QString address;
    bool secondApprover = false;

    calrun::Laboratory laboratory() const { return {name, address}; }
    bool operator==(const LabSettings&) const = default;
};

LabSettings loadLab(const SettingsStore& settings);
void saveLab(SettingsStore& settings, const LabSettings& lab);

// Why a run's certificate cannot be approved by someone: the run did not finish or has no
// points, it is approved already, nobody is named, or the laboratory asks for a second person
// and the approver made the run. Nothing when it can.
std::optional<QString> approvalRefusal(const calrun::Run& run, const QString& approver, const LabSettings& lab);

} // namespace rx::results
