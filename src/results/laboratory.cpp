/*
 * Loads and saves the laboratory's settings as text, and decides whether a run's certificate may
 * be approved. The approval check looks at the run first and the person second, and the first
 * reason found is the one returned. It only answers: the run is not changed.
 */
#include "results/laboratory.h"

#include "calrun/certificate.h"
#include "platform/platform.h"

namespace rx::results {
namespace {

const QString kSection = QStringLiteral("Laboratory");

} // namespace

LabSettings loadLab(const SettingsStore& settings)
{
    LabSettings lab;
    lab.name = settings.load(kProgramTitle, kSection, QStringLiteral("Name"));
    lab.address = settings.load(kProgramTitle, kSection, QStringLiteral("Address"));
    // Any text but exactly "1" reads as off, so the second approver is asked for only where it was
    // switched on.
    lab.secondApprover = settings.load(kProgramTitle, kSection, QStringLiteral("SecondApprover")) == QLatin1String("1");
    return lab;
}

void saveLab(SettingsStore& settings, const LabSettings& lab)
{
    settings.save(kProgramTitle, kSection, QStringLiteral("Name"), lab.name.trimmed());
    settings.save(kProgramTitle, kSection, QStringLiteral("Address"), lab.address.trimmed());
    settings.save(kProgramTitle, kSection, QStringLiteral("SecondApprover"),
                  lab.secondApprover ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<QString> approvalRefusal(const calrun::Run& run, const QString& approver, const LabSettings& lab)
{
    if (const std::optional<QString> refused = calrun::certificateRefusal(run))
        return refused;
    if (!run.finished)
        return QStringLiteral("校准未完成，不出具证书，无从批准");
    if (run.approval.approved())
        return QStringLiteral("证书 %1 已由 %2 批准").arg(run.certificateNumber, run.approval.by);
    const QString who = approver.trimmed();
    if (who.isEmpty())
        return QStringLiteral("请填写批准人");
    // Names are compared trimmed and without case, so "TECH1 " and "tech1" are one person. A run
    // with no technician matches nobody, since an empty approver was refused above.
    if (lab.secondApprover && who.compare(run.technician.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("按实验室的设定，证书须由技术员以外的人批准");
    return std::nullopt;
}

} // namespace rx::results
