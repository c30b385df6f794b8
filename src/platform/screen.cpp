#include "platform/screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace rx {

namespace {

QMargins frameMargins(const QWidget* w)
{
    const QRect inner = w->geometry();
    const QRect outer = w->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QPoint centredOn(const QWidget* w, const QSize& screen)
{
    return rx::centredPosition(screen, w->size(), frameMargins(w));
}

// Centres its window once more when the window's frame becomes known.
class CentreWhenFramed final : public QObject {
public:
    CentreWhenFramed(QWidget* w, QSize screen) : QObject(w), m_screen(screen), m_at(w->pos())
    {
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(watched);
        if (e->type() != QEvent::Show && e->type() != QEvent::Move && e->type() != QEvent::Resize)
            return false;
        if (w->pos() != m_at) { // moved by someone else: leave it there
            deleteLater();
            return false;
        }
        if (!frameMargins(w).isNull()) {
            w->move(centredOn(w, m_screen));
            deleteLater();
        }
        return false;
    }

private:
    QSize m_screen;
    QPoint m_at;
};

} // namespace

QSize QtScreen::size() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

QPoint centredPosition(const QSize& screen, const QSize& client, const QMargins& frame)
{
    const QSize outer = client.grownBy(frame);
    return {(screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2};
}

void centre(QWidget* w, const ScreenInfo& screen)
{
    w->move(centredOn(w, screen.size()));
    if (frameMargins(w).isNull())
        new CentreWhenFramed(w, screen.size());
}

} // namespace rx
