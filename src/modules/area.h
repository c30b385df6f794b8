#pragma once
#include <QPoint>
#include <QString>

class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;

namespace rx {

// A framed area of a module window (its readout frame Frame4 and the like): a group box on
// the window's canvas or in another area. It takes in controls that the test frame made there,
// each at the place the window gives it, and makes the window's own labels. A control placed beyond
// the area's width is clipped, out of view, as the window is designed.
// Positions and sizes are twips; inside an area they count from its top left corner.
class Area {
public:
    Area(QWidget* parent, const char* name, const QString& title, int left, int top, int width, int height);

    QGroupBox* box() const { return m_box; }

    // Moves a control into the area at (left, top), its size kept. A control the canvas has
    // not shown yet is shown with it; one that is hidden stays hidden.
    void take(QWidget* w, int left, int top);
    // The same for a control of the parent found by its object name.
    void take(const char* objectName, int left, int top);

    QLabel* label(const QString& text, int left, int top, int width, const char* name = nullptr);
    // An option button as wide as its caption, so that a click beside it does not choose it.
    QRadioButton* option(const QString& caption, int left, int top, const char* name);
    // The maker's name in Chinese (bold, green) above the English one (green).
    void makerLabels(const char* chineseName, const char* englishName, int left, int top);

private:
    QWidget* m_parent;
    QGroupBox* m_box;
};

// Where the module windows show the address they poll: in the readout frame, beside the
// maker's name (canvas twips).
inline constexpr QPoint kAddressInMakerFrame{2640, 300};

// Places a widget at a position and size in twips, with an object name where one is given.
QWidget* placeTwips(QWidget* w, int left, int top, int width, int height, const char* name = nullptr);

} // namespace rx
