#pragma once
#include <QString>

namespace rx::wizard {

// What the wizard remembers between runs (the technician, the standard source, the
// certificates' folder), by keys of its own.
class Memory {
public:
    virtual ~Memory() = default;
    virtual QString recall(const QString& key) const = 0;
    virtual void remember(const QString& key, const QString& value) = 0;
};

} // namespace rx::wizard
