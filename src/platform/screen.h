#pragma once
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QSize>

class QWidget;

namespace rx {

// The screen size the windows centre themselves on.
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual QSize size() const = 0;
};

class QtScreen final : public ScreenInfo {
public:
    QSize size() const override;
};

// Sizes in the windows' design are in twips: 15 twips to a logical pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int twips(int t) { return (t + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// The top left of a window's outer frame that puts the frame (borders and title bar around
// the client area) in the middle of the screen: (screen - outer size) / 2 on each axis.
QPoint centredPosition(const QSize& screen, const QSize& client, const QMargins& frame);

// Centres a window's outer frame on the screen. The frame is known only once the window
// system has decorated the window, so the window is centred again then, unless it has been
// moved in between.
void centre(QWidget* w, const ScreenInfo& screen);

// One step of a cascade of windows: down and to the right by about a title bar.
constexpr int kCascadeStep = twips(450);

// Where a window whose outer frame (of the given size) would stand at 'at' goes so that its
// frame's top left is none of 'taken': a cascade step down and right at a time. A step that
// would take the frame off the screen starts a new cascade at the top of the screen, a step
// to the right of where the last one started.
QPoint cascadedPosition(QPoint at, QSize outer, const QList<QPoint>& taken, QSize screen);

// Moves a window that has just been shown off the other windows whose outer frames stand
// exactly where its own will stand, once the window system has framed it (centred, when its
// centring waits for the frame). A window that stands apart stays where it is.
void offsetFromOthers(QWidget* w, const QList<const QWidget*>& others, const ScreenInfo& screen);

} // namespace rx
