/*
 * Carries the setup page's texts from memory to a checked Setup. initialFields fills the page from
 * the given source or from what was remembered, readSetup turns the texts into values or a reason
 * for refusing them, and rememberFields stores them for the next time. Texts are trimmed both when
 * checked and when stored, so stray blanks neither pass as an entry nor come back later.
 */
#include "wizard/setup.h"

#include <QDir>
#include <QStandardPaths>

#include "wizard/memory.h"

namespace rx::wizard {
namespace {

// A percentage of 0 or more, or nothing.
std::optional<double> percentage(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v >= 0) || v > 100)
        return std::nullopt;
    return v;
}

} // namespace

SetupFields initialFields(const Memory& memory, const source::SourceSetting& given)
{
    SetupFields f;
    f.technician = memory.recall(keys::technician);
    // A given source is taken whole: a field it leaves blank stays blank and isn't filled from
    // memory, which would mix two sources' data.
    if (!given.isEmpty()) {
        f.sourceIdentity = given.identity;
        f.accuracyOfReading = given.accuracyOfReading;
        f.accuracyOfRange = given.accuracyOfRange;
        f.sourceDue = given.due;
        f.sourceAddress = given.address;
        f.sourceProfile = given.profile;
    } else {
        f.sourceIdentity = memory.recall(keys::sourceIdentity);
        f.accuracyOfReading = memory.recall(keys::accuracyOfReading);
        f.accuracyOfRange = memory.recall(keys::accuracyOfRange);
        f.sourceDue = memory.recall(keys::sourceDue);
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
    memory.remember(keys::certificateFolder, f.certificateFolder.trimmed());
    // Stops here so that a given source doesn't overwrite the one the technician last entered.
    if (sourceGiven)
        return;
    memory.remember(keys::sourceIdentity, f.sourceIdentity.trimmed());
    memory.remember(keys::accuracyOfReading, f.accuracyOfReading.trimmed());
    memory.remember(keys::accuracyOfRange, f.accuracyOfRange.trimmed());
    memory.remember(keys::sourceDue, f.sourceDue.trimmed());
    memory.remember(keys::sourceAddress, f.sourceAddress.trimmed());
    memory.remember(keys::sourceProfile, f.sourceProfile.trimmed());
}

// The first check that fails sets why and returns. Values gather in a local Setup copied out only
// at the end, so the caller's setup is untouched on failure.
bool readSetup(const SetupFields& f, Setup* setup, QString* why)
{
    Setup s;
    s.technician = f.technician.trimmed();
    if (s.technician.isEmpty()) {
        *why = QStringLiteral("请填写技术员姓名");
        return false;
    }
    s.source.identity = f.sourceIdentity.trimmed();
    if (s.source.identity.isEmpty()) {
        *why = QStringLiteral("请填写标准源的型号与编号");
        return false;
    }
    const std::optional<double> ofReading = percentage(f.accuracyOfReading);
    const std::optional<double> ofRange = percentage(f.accuracyOfRange);
    if (!ofReading || !ofRange) {
        *why = QStringLiteral("请按标准源的校准证书填写准确度：读数的 %、量程的 %（0 到 100 的数）");
        return false;
    }
    s.source.accuracyOfReading = *ofReading;
    s.source.accuracyOfRange = *ofRange;
    const QString due = f.sourceDue.trimmed();
    // The due date may be left blank, but a text that is no real date, such as 2025-02-30, is
    // refused.
    if (!due.isEmpty()) {
        s.source.dueDate = QDate::fromString(due, Qt::ISODate);
        if (!s.source.dueDate.isValid()) {
            *why = QStringLiteral("标准源校准有效期「%1」不是日期，请写成 2025-12-31 的形式").arg(due);
            return false;
        }
    }
    const QString address = f.sourceAddress.trimmed();
    // The profile counts only with an address: it is then required, and without one it is ignored.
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
    // The plan file isn't checked here and may be empty.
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
