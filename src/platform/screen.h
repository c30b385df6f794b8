#pragma once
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

} // namespace rx
