#pragma once
#include "platform/platform.h"

namespace rx {

// Modal message boxes over the active window.
class QtMessageBoxes final : public MessageBoxes {
public:
    Answer show(Icon icon, const QString& title, const QString& text, Buttons buttons) override;
};

} // namespace rx
