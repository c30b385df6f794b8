#pragma once
#include <QString>

namespace rx {
class SettingsStore;
}

namespace rx::wizard {

// What the wizard remembers between runs (the technician, the standard source, the
// certificates' folder), by keys of its own.
class Memory {
public:
    virtual ~Memory() = default;
    virtual QString recall(const QString& key) const = 0;
    virtual void remember(const QString& key, const QString& value) = 0;
};

// In the per-user settings store, under the program's name, section "CalibrationWizard".
class SettingsMemory final : public Memory {
public:
    explicit SettingsMemory(SettingsStore& store) : m_store(store) {}
    QString recall(const QString& key) const override;
    void remember(const QString& key, const QString& value) override;

private:
    SettingsStore& m_store;
};

} // namespace rx::wizard
