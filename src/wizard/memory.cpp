/*
 * Loads and saves the wizard's remembered values in the settings store, all under kProgramTitle
 * and in one section.
 */
#include "wizard/memory.h"

#include "platform/platform.h"

namespace rx::wizard {

namespace {
const QString kSection = QStringLiteral("CalibrationWizard");
}

QString SettingsMemory::recall(const QString& key) const { return m_store.load(kProgramTitle, kSection, key); }

void SettingsMemory::remember(const QString& key, const QString& value)
{
    m_store.save(kProgramTitle, kSection, key, value);
}

} // namespace rx::wizard
