#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace rx {

QSize QtScreen::size() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

void centre(QWidget* w, const ScreenInfo& screen)
{
    const QSize s = screen.size();
    w->move((s.width() - w->width()) / 2, (s.height() - w->height()) / 2);
}

} // namespace rx
