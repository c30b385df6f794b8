#pragma once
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

// Left and top that centre a window of this size: (screen - window) / 2 on each axis.
void centre(QWidget* w, const ScreenInfo& screen);

} // namespace rx
