#include "testsupport.h"

#include <QStringList>

namespace rxtest {

rx::MessageBoxes::Answer ScriptedMessages::show(Icon icon, const QString& title, const QString& text, Buttons buttons)
{
    shown.append({icon, title, text, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::Ok;
}

QStringList ScriptedMessages::texts() const
{
    QStringList l;
    for (const Shown& s : shown)
        l << s.text;
    return l;
}

} // namespace rxtest
