#pragma once
#include <QLatin1String>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <utility>

namespace rx {

// A widget made with its object name, by which the tests and the window's own code find it:
// named<QLabel>(parent, "labState", text) is new QLabel(text, parent) named "labState".
template <class W, class... Args> W* named(QWidget* parent, const char* name, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A line edit with a text and the hint it shows while empty.
inline QLineEdit* namedEdit(QWidget* parent, const char* name, const QString& text = {},
                            const QString& placeholder = {})
{
    auto* e = named<QLineEdit>(parent, name, text);
    e->setPlaceholderText(placeholder);
    return e;
}

} // namespace rx
