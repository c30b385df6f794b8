#pragma once
#include <QList>
#include <QSize>
#include <QString>

#include "app/platform.h"
#include "app/screen.h"

namespace rxtest {

// Message boxes that never block: each is recorded and answered from a script (OK, or the
// first button of the set, when the script is empty).
class ScriptedMessages final : public rx::MessageBoxes {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        Buttons buttons;
    };
    QList<Shown> shown;
    QList<Answer> answers;

    Answer show(Icon icon, const QString& title, const QString& text, Buttons buttons) override;
    QStringList texts() const;
};

class FixedScreen final : public rx::ScreenInfo {
public:
    QSize screen{1920, 1080};
    QSize size() const override { return screen; }
};

} // namespace rxtest
