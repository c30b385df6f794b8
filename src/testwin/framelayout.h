#pragma once
#include <QPoint>
#include <QString>
#include <map>
#include <vector>

#include "testwin/description.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;
class QWidget;

namespace rx {

class LineTimer;

// The controls every test window has, made at every opening on a canvas of its own and dropped
// with it at closing: the polling and clock timers, the clock frame, the address label and the
// tools of the bench's features, with the tool strip above the designed client area. Null
// where a window has none, and while it is closed.
struct WindowControls {
    QWidget* Canvas = nullptr;
    LineTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QGroupBox* FraTimer = nullptr;
    QLabel* Label20 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLabel* LabAddress = nullptr; // "地址：005(05H)": the module polled
    std::vector<QAction*> tools;  // in the order the bench registered them
    QToolBar* toolStrip = nullptr;
    // The window's own areas by their names.
    std::map<QString, QGroupBox*> areas;

    QGroupBox* area(const char* name) const;
};

// The controls of a window's own input: its check box, or the options of its group, in the
// order of its description's choices.
struct OwnInputControls {
    const OwnInput* input = nullptr;
    std::vector<QAbstractButton*> choices;
};

// The controls of the test frame, as its layout made them from a window's description.
struct FrameControls : WindowControls {
    QGroupBox* ModeFrame = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QCheckBox* CheAutodata = nullptr;
    QAction* autoCheckTool = nullptr; // CheAutodata on the tool strip
    QLabel* Label7 = nullptr;
    QGroupBox* Fraline = nullptr;
    QGroupBox* Fravolt = nullptr;
    QGroupBox* Fraphase = nullptr;
    QComboBox* ComCurren = nullptr;
    QComboBox* ComVolt = nullptr;
    QComboBox* Comphase = nullptr;
    QPlainTextEdit* Text5 = nullptr;
    QPushButton* Command5 = nullptr; // the hide/show button, whatever its name on the window
    QGroupBox* FraDebug = nullptr;
    QLineEdit* checkoutsendtxt = nullptr;
    QGroupBox* FraOrder = nullptr;
    QPushButton* Com40 = nullptr;
    QPlainTextEdit* Text4 = nullptr;
    QLabel* Labfhzj = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command6 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3[kMaxBoxes] = {};
    QPushButton* comi = nullptr;
    QPushButton* Comv = nullptr;
    QPushButton* comzbzj = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Comfzjz = nullptr;
    QPushButton* ComPhaseAngle = nullptr;
    QPushButton* Comajfw = nullptr;
    QPushButton* Command4 = nullptr;       // energy clear
    std::vector<QPushButton*> codeButtons; // in the order of the description's code buttons
    std::map<Command, QPushButton*> calibrationButtons;
    // The window's named labels by their names, and its own inputs.
    std::map<QString, QLabel*> labels;
    std::vector<OwnInputControls> inputs;

    QPushButton* button(Command c) const;
    QLabel* label(const QString& name) const;
};

// Makes the frame's controls on a new canvas of 'window' as its description lays them out,
// with the clock and the address label; nothing connected, no timers.
FrameControls buildFrame(QWidget* window, const WindowDescription& d, const QString& addressText);

// A window's canvas: where all its controls stand, so that they go together.
QWidget* makeCanvas(QWidget* window);
// The clock frame FraTimer at a place on the canvas (twips).
void buildClock(WindowControls& c, QWidget* canvas, QPoint at);
// The address label at a place on the canvas (twips), at its own size, above the others.
void buildAddressLabel(WindowControls& c, QWidget* canvas, QPoint at, const QString& text);
// The canvas at least 8700 twips wide, and as large as what stands on it.
void fitCanvas(QWidget* canvas);

// Places a widget at a position and size in twips, with an object name where one is given.
QWidget* placeTwips(QWidget* w, int left, int top, int width, int height, const char* name = nullptr);
template <class W> W* placed(W* w, int left, int top, int width, int height, const char* name = nullptr)
{
    placeTwips(w, left, top, width, height, name);
    return w;
}

// A label as a description gives it, on a parent (the area it names).
QLabel* makeLabel(QWidget* parent, const OwnLabel& label);

// "地址：005(05H)"
QString addressText(int address);

} // namespace rx
