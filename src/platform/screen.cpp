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

const char* const kCentring = "rxCentreWhenFramed";

// Centres its window once more when the window's frame becomes known.
class CentreWhenFramed final : public QObject {
public:
    CentreWhenFramed(QWidget* w, QSize screen) : QObject(w), m_screen(screen), m_at(w->pos())
    {
        setObjectName(QLatin1String(kCentring));
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(watched);
        if (e->type() != QEvent::Show && e->type() != QEvent::Move && e->type() != QEvent::Resize)
            return false;
        if (w->pos() != m_at) { // moved by someone else: leave it there
            done();
            return false;
        }
        if (!frameMargins(w).isNull()) {
            done();
            w->move(centredOn(w, m_screen));
        }
        return false;
    }

    void done()
    {
        parent()->removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }

private:
    QSize m_screen;
    QPoint m_at;
};

bool centringPending(const QWidget* w)
{
    return w->findChild<QObject*>(QLatin1String(kCentring), Qt::FindDirectChildrenOnly) != nullptr;
}

// Where a window's outer frame stands once the window system has framed it with 'frame'.
QPoint settledPosition(const QWidget* w, const QMargins& frame, const QSize& screen)
{
    return centringPending(w) ? centredPosition(screen, w->size(), frame) : w->pos();
}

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

QPoint cascadedPosition(QPoint at, QSize outer, const QList<QPoint>& taken, QSize screen)
{
    QPoint p = at;
    int cascades = 0;
    // Bounded: on a screen full of windows the last place tried is taken.
    for (int tries = 0; tries < 64 && taken.contains(p); ++tries) {
        p += QPoint(kCascadeStep, kCascadeStep);
        // Each new cascade starts a step to the right of the last, off the places of the others.
        if (p.x() + outer.width() > screen.width() || p.y() + outer.height() > screen.height())
            p = QPoint(++cascades * kCascadeStep, 0);
    }
    return p;
}

void offsetFromOthers(QWidget* w, const QList<const QWidget*>& others, const ScreenInfo& screen)
{
    // The window system frames windows alike: a window not framed yet will have the frame of
    // one that is.
    QMargins frame = frameMargins(w);
    for (const QWidget* o : others)
        if (frame.isNull())
            frame = frameMargins(o);
    const QSize size = screen.size();
    QList<QPoint> taken;
    for (const QWidget* o : others)
        taken << settledPosition(o, frameMargins(o).isNull() ? frame : frameMargins(o), size);
    const QPoint at = settledPosition(w, frame, size);
    if (!taken.contains(at))
        return;
    w->move(cascadedPosition(at, w->size().grownBy(frame), taken, size));
}

} // namespace rx
