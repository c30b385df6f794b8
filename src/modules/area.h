#pragma once
#include <QString>
#include <vector>

#include "testwin/description.h"

class QGroupBox;
class QLabel;
class QWidget;

namespace rx {

// A framed area of a window of its own (the switch-input window's Frame4 and the like): a group
// box on the window's canvas or in another area, and the labels in it. A control placed beyond
// the area's width is clipped, out of view, as the window is designed. Positions and sizes are
// twips; inside an area they count from its top left corner.
class Area {
public:
    Area(QWidget* parent, const char* name, const QString& title, int left, int top, int width, int height);

    QGroupBox* box() const { return m_box; }

    QLabel* label(const QString& text, int left, int top, int width, const char* name = nullptr);
    // Labels as a description gives them (their areas are this one).
    void labels(const std::vector<OwnLabel>& labels);

private:
    QGroupBox* m_box;
};

} // namespace rx
