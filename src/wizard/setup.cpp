/*
 * Carries the wizard's first page from remembered values to a checked setup. initialFields fills
 * the page, readSetup turns the typed texts into a Setup or the first reason against it, and
 * rememberFields stores what the next run should start with. Texts are trimmed when read or
 * remembered, not while they are on the page.
 */
#include "wizard/setup.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

#include "calrun/admission.h"
#include "wizard/memory.h"

namespace rx::wizard {

SetupFields initialFields(const Memory& memory, const source::SourceSetting& given)
{
    SetupFields f;
    f.technician = memory.recall(keys::technician);
    f.customer = memory.recall(keys::customer);
    // A given source replaces all three fields together, even where one of its own is empty, so a
    // remembered address is never paired with a given profile.
    if (!given.isEmpty()) {
        f.standard = given.standard;
        f.sourceAddress = given.address;
        f.sourceProfile = given.profile;
    } else {
        f.standard = memory.recall(keys::standard);
        f.sourceAddress = memory.recall(keys::sourceAddress);
        f.sourceProfile = memory.recall(keys::sourceProfile);
    }
    f.certificateFolder = memory.recall(keys::certificateFolder);
    if (f.certificateFolder.isEmpty())
        f.certificateFolder =
            QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return f;
}

void rememberFields(Memory& memory, const SetupFields& f, bool sourceGiven)
{
    memory.remember(keys::technician, f.technician.trimmed());
    memory.remember(keys::customer, f.customer.trimmed());
    memory.remember(keys::certificateFolder, f.certificateFolder.trimmed());
    // A given source must not overwrite the one the technician typed earlier, so its three keys
    // keep their old values.
    if (sourceGiven)
        return;
    memory.remember(keys::standard, f.standard.trimmed());
    memory.remember(keys::sourceAddress, f.sourceAddress.trimmed());
    memory.remember(keys::sourceProfile, f.sourceProfile.trimmed());
}

bool readSetup(const SetupFields& f, const std::vector<calrun::Standard>& standards, const QDate& today, Setup* setup,
               QString* why)
{
    // Everything is gathered in a local Setup and copied out at the very end, so the caller's
    // setup is untouched whenever false is returned.
    Setup s;
    s.technician = f.technician.trimmed();
    if (s.technician.isEmpty()) {
        *why = QStringLiteral("请填写技术员姓名");
        return false;
    }
    // The certificate is of one module: its serial number, as on its label.
    s.serial = f.serial.trimmed();
    if (s.serial.isEmpty()) {
        *why = QStringLiteral("请填写模块的出厂编号");
        return false;
    }
    s.asset = f.asset.trimmed();
    s.customer = f.customer.trimmed();
    // Reads an optional figure: blank text succeeds and leaves out unset, which means not
    // recorded. The bounds themselves are accepted, so a humidity of 100 passes and 101 is refused
    // with why filled in.
    const auto reading = [why](const QString& text, double least, double most, const QString& what,
                               std::optional<double>* out) {
        if (text.trimmed().isEmpty())
            return true;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || v < least || v > most) {
            *why = QStringLiteral("%1「%2」应为 %3 到 %4 的数，或不填（未记录）")
                       .arg(what, text.trimmed())
                       .arg(least)
                       .arg(most);
            return false;
        }
        *out = v;
        return true;
    };
    if (!reading(f.temperature, -40, 80, QStringLiteral("温度"), &s.environment.temperatureC)
        || !reading(f.humidity, 0, 100, QStringLiteral("相对湿度"), &s.environment.humidityPercent))
        return false;
    // The id must match a register entry exactly once the typed text is trimmed. The two messages
    // below tell an empty choice from an id the register does not hold.
    const auto chosen = std::find_if(standards.begin(), standards.end(),
                                     [&](const calrun::Standard& x) { return x.id == f.standard.trimmed(); });
    if (chosen == standards.end()) {
        *why = f.standard.trimmed().isEmpty()
                   ? QStringLiteral("请选择标准器（标准器须先在“标准器”登记中登记）")
                   : QStringLiteral("标准器登记中没有 %1，请重新选择").arg(f.standard.trimmed());
        return false;
    }
    s.standard.standard = *chosen;
    s.standard.overdue = calrun::overdueOn(*chosen, today);
    // The override is copied only for an overdue standard, so a reason left on the page from
    // another choice does not get into the run.
    if (s.standard.overdue) {
        s.standard.overrideReason = f.overrideReason.trimmed();
        s.standard.overrideBy = f.overrideBy.trimmed();
    }
    // This check needs the standard, the overdue flag and the override in place, so it comes after
    // all of them are set.
    if (const std::optional<QString> refused = calrun::overdueRefusal(s.standard, today)) {
        *why = *refused;
        return false;
    }
    const QString address = f.sourceAddress.trimmed();
    // An empty address leaves s.address without a value, and a profile left on the page is then
    // ignored. Only a typed address makes the profile compulsory.
    if (!address.isEmpty()) {
        source::SourceAddress a;
        QString reason;
        if (!source::parseSourceAddress(address, &a, &reason)) {
            *why = QStringLiteral("标准源地址：") + reason;
            return false;
        }
        s.address = a;
        s.profile = f.sourceProfile.trimmed();
        if (s.profile.isEmpty()) {
            *why = QStringLiteral("请选择标准源的配置文件");
            return false;
        }
    }
    s.planFile = f.planFile.trimmed();
    s.certificateFolder = f.certificateFolder.trimmed();
    if (s.certificateFolder.isEmpty()) {
        *why = QStringLiteral("请选择保存证书的文件夹");
        return false;
    }
    *setup = s;
    return true;
}

} // namespace rx::wizard
