/*
 * Builds the controls of a test window from its WindowDescription, at positions in twips on one
 * canvas. A Builder runs through the sections from top to bottom; the bottom edge that one section
 * returns decides where the next begins, and a control with a place of its own leaves that flow.
 * The results are gathered in FrameControls, where a pointer stays null if its section or button
 * is not described. Areas have to be built first, because other controls may name one as their
 * parent. The free functions at the end also serve without a Builder, for a canvas, a clock or an
 * address label alone.
 */
#include "testwin/framelayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "link/modulestate.h"
#include "platform/screen.h"
#include "testwin/checks.h"

namespace rx {
namespace {

constexpr int kCanvasMinWidth = 8700;
constexpr int kMargin = 120;

// Gives the label no object name; a label that must be found later goes through Builder::name as
// well.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height = 300)
{
    return placed(new QLabel(text, parent), left, top, width, height);
}

// Lays out one window's frame: one builder per section, each returning the bottom of what it
// laid out on the canvas itself (what stands in the window's own areas does not count).
class Builder {
public:
    // The canvas is made at once because the builders use it as the parent of their controls. Only
    // references to the description are kept, so it must outlive the Builder.
    Builder(QWidget* window, const WindowDescription& d) : m_d(d), m_f(d.frame) { m_c.Canvas = makeCanvas(window); }

    FrameControls build(const QString& addressText);

private:
    QWidget* parentOf(const At& at) const;
    // A control of a section at its own place where it has one, else where the section puts it.
    template <class W> W* at(W* w, const At& own, int left, int top, int width, int height, const char* name)
    {
        // Only the position is replaced here. The caller has to create the widget on
        // parentOf(own), or the coordinates would count from the wrong parent.
        if (own.given()) {
            left = own.left;
            top = own.top;
        }
        return placed(w, left, top, width, height, name);
    }

    void buildAreas();
    int buildReadouts();
    int buildRangeColumn(int left);
    int buildUnitLine(int top);
    void buildCheck(int top);
    void buildMode(int top);
    void buildDebugBand(int top);
    void buildOwnLabels();
    void buildOwnInputs();
    QLabel* name(QLabel* l, const char* name);

    const WindowDescription& m_d;
    const FrameLayout& m_f;
    FrameControls m_c;
};

// Gives the canvas when no area is named. A name that no built area carries is a mistake in the
// description and ends the program through qFatal, naming the window and the area.
QWidget* Builder::parentOf(const At& at) const
{
    if (!at.area)
        return m_c.Canvas;
    QGroupBox* area = m_c.area(at.area);
    if (!area)
        qFatal("%s: no area %s", m_d.formName, at.area);
    return area;
}

QLabel* Builder::name(QLabel* l, const char* name)
{
    // A label without a name is left out of the map. If two labels carry the same name, the later
    // one takes the entry.
    if (name) {
        l->setObjectName(QLatin1String(name));
        m_c.labels[QLatin1String(name)] = l;
    }
    return l;
}

void Builder::buildAreas()
{
    // An area inside another one must come after it in the list, since parentOf finds only areas
    // that are already in the map.
    for (const OwnArea& a : m_f.areas) {
        auto* box = placed(new QGroupBox(QString::fromUtf8(a.title), parentOf(a.at)), a.at.left, a.at.top, a.width,
                           a.height, a.name);
        m_c.areas[QLatin1String(a.name)] = box;
    }
}

// Readouts: Text3 boxes with their labels, row by row.
int Builder::buildReadouts()
{
    const ReadoutSection& s = m_f.readouts;
    // The grid step comes from the section's widths, so a readout with a wider label or box of its
    // own does not push its neighbours aside.
    const int cellWidth = s.labelWidth + s.boxWidth + kMargin;
    int bottom = 0;
    for (std::size_t n = 0; n < s.cells.size(); ++n) {
        const Readout& r = s.cells[n];
        Q_ASSERT(r.index >= 0 && r.index < kMaxBoxes);
        const int labelWidth = r.labelWidth > 0 ? r.labelWidth : s.labelWidth;
        const int boxWidth = r.boxWidth > 0 ? r.boxWidth : s.boxWidth;
        QWidget* parent = parentOf(r.at);
        // The place follows from the position n in the list, not from the Text3 index. With two
        // columns and a pitch of 345, n = 5 stands in column 1 and row 2, at top 150 + 2 * 345 =
        // 840. A readout with its own place still uses up its n, which leaves a gap in the grid.
        const int left = r.at.given() ? r.at.left : kMargin + int(n % std::size_t(s.columns)) * cellWidth;
        const int top = r.at.given() ? r.at.top : 150 + int(n / std::size_t(s.columns)) * s.rowPitch;
        QLabel* l = name(label(parent, QString::fromUtf8(r.label), left, top + 30, labelWidth), r.labelName);
        if (r.labelColour)
            l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(r.labelColour)));
        m_c.Text3[r.index] = placed(new QLineEdit(parent), left + labelWidth, top, boxWidth, 315);
        m_c.Text3[r.index]->setObjectName(QStringLiteral("Text3(%1)").arg(r.index));
        // Readouts in an area are placed relative to that area, so their top says nothing about
        // the canvas. One on the canvas counts even when it has its own place.
        if (!r.at.area)
            bottom = std::max(bottom, top + s.rowPitch);
    }
    return bottom;
}

// The range boxes, the energy clear and the hide/show button, one under the other.
int Builder::buildRangeColumn(int left)
{
    // The top of the next free slot; it moves on by 420 for each item that stands in the column.
    int top = 150;
    for (const RangeBox& r : m_f.ranges) {
        QWidget* parent = parentOf(r.at);
        const int x = r.at.given() ? r.at.left : left;
        const int y = r.at.given() ? r.at.top : top;
        name(label(parent, QString::fromUtf8(r.label), x, y + 30, 900), r.labelName);
        // Any box number other than 1 makes Text2. Both boxes open with a range of 1.
        auto* box =
            placed(new QLineEdit(QStringLiteral("1"), parent), x + 900, y, 600, 315, r.box == 1 ? "Text1" : "Text2");
        (r.box == 1 ? m_c.Text1 : m_c.Text2) = box;
        name(label(parent, QString::fromUtf8(r.unit), x + r.unitLeft, y + 30, 300), r.unitName);
        if (!r.at.given())
            top += 420;
    }
    // It is the command table that decides on this button, not the frame layout; without a row for
    // it Command4 stays null.
    if (m_d.commands.row(Command::EnergyClear)) {
        m_c.Command4 =
            placed(new QPushButton(QStringLiteral("电量清零"), m_c.Canvas), left, top, 1500, 375, "Command4");
        top += 420;
    }
    if (m_f.hideShow) {
        m_c.Command5 = at(new QPushButton(QStringLiteral("隐藏调试窗口"), parentOf(m_f.hideShowAt)), m_f.hideShowAt,
                          left, top, 1500, 375, m_f.hideShowName);
        if (!m_f.hideShowAt.given())
            top += 420;
    }
    // This is where a further item would go, 45 twips below the end of a 375 high button. build()
    // allows for that when it works out the real bottom.
    return top;
}

// The unit line, flowed into the width left of the automatic-check box. Returns its bottom.
int Builder::buildUnitLine(int top)
{
    // Reckoned in pixels, because sizeHint gives pixels; the result is turned back into twips at
    // the end.
    int x = twips(kMargin), y = twips(top), bottom = y;
    for (const QString& u : m_f.readouts.unitLine) {
        auto* l = new QLabel(u, m_c.Canvas);
        const QSize hint = l->sizeHint();
        // The first text of a row is never wrapped, so one that is wider than the whole width
        // stays on its row instead of leaving an empty one above it. The limit of 4440 is one
        // margin short of the check box at 4560.
        if (x > twips(kMargin) && x + hint.width() > twips(4440)) {
            x = twips(kMargin);
            y += twips(230);
        }
        l->setGeometry(x, y, hint.width(), hint.height());
        x += hint.width() + twips(150);
        bottom = std::max(bottom, y + hint.height());
    }
    return bottom * kTwipsPerPixel;
}

// The automatic check: Text5, CheAutodata with its note, the three test-point frames.
void Builder::buildCheck(int top)
{
    // Text5 runs from top + 550 to top + 1250, and the point frames from top + 600 to the same
    // bottom. That leaves 150 twips before the band, which build() starts 1400 below this top by
    // default.
    const CheckSection& s = m_f.check;
    m_c.Text5 = at(new QPlainTextEdit(QStringLiteral("超标提示窗口\n"), parentOf(s.text5At)), s.text5At, kMargin,
                   top + 550, s.text5Width, 700, "Text5");
    m_c.Text5->setTabChangesFocus(true); // Tab moves on, as from every other control
    if (s.text5Colour) {
        // Changes a copy of the current palette, so the other colours stay as they are; the font
        // below is handled the same way.
        QPalette p = m_c.Text5->palette();
        p.setColor(QPalette::Text, QColor(QLatin1String(s.text5Colour)));
        m_c.Text5->setPalette(p);
    }
    if (s.text5Bold) {
        QFont bold = m_c.Text5->font();
        bold.setBold(true);
        m_c.Text5->setFont(bold);
    }
    m_c.CheAutodata = at(new QCheckBox(QStringLiteral("执行自动检验数据"), parentOf(s.cheAutodataAt)), s.cheAutodataAt,
                         4560, top + 30, 2400, 300, "CheAutodata");
    m_c.Label7 = at(new QLabel(QStringLiteral(" 线性测试为自动跟踪"), parentOf(s.noteAt)), s.noteAt, 4560, top + 320,
                    2400, 300, "Label7");
    // The check box is made even where the window does not show it, so its pointer is valid
    // whenever the check section is present.
    m_c.CheAutodata->setVisible(s.cheAutodataVisible);
    // Makes one test-point frame and stores its combo box through the given pointer. In a frame
    // 1250 wide the box ends at 90 + 870 = 960 and the unit starts at 970. The combo box is a
    // child of the frame and moves with it.
    auto pointFrame = [&](const char* frameName, const QString& title, const At& own, int left, int width,
                          QComboBox** combo, const QStringList& entries, const char* comboName, const QString& unit) {
        auto* f = at(new QGroupBox(title, parentOf(own)), own, left, top + 600, width, 650, frameName);
        *combo = placed(new QComboBox(f), 90, 260, width - 380, 300, comboName);
        (*combo)->addItems(entries);
        if (!unit.isEmpty())
            label(f, unit, width - 280, 290, 200);
        return f;
    };
    // The window's own voltage entries replace the common list as a whole; they are not added to
    // it.
    const QStringList& volt = s.voltEntries.isEmpty() ? comVoltEntries() : s.voltEntries;
    // A frame is left out only when onlyItsFrames is set and its own flag is not. Its frame and
    // combo pointers then stay null.
    if (s.volt || !s.onlyItsFrames)
        m_c.Fravolt = pointFrame("Fravolt", QStringLiteral("电压线性点"), s.fravoltAt, 4560, 1250, &m_c.ComVolt, volt,
                                 "ComVolt", QStringLiteral("%"));
    if (s.current || !s.onlyItsFrames)
        m_c.Fraline = pointFrame("Fraline", QStringLiteral("电流线性点"), s.fralineAt, 5860, 1250, &m_c.ComCurren,
                                 comCurrenEntries(), "ComCurren", QStringLiteral("%"));
    if (s.phase || !s.onlyItsFrames)
        m_c.Fraphase = pointFrame("Fraphase", QStringLiteral("相位角测试点"), s.fraphaseAt, 7160, 1400, &m_c.Comphase,
                                  comphaseEntries(), "Comphase", QString());
}

void Builder::buildMode(int top)
{
    // The two radio buttons share this frame as their parent, which makes Qt treat them as
    // exclusive. Neither is chosen here.
    m_c.ModeFrame =
        placed(new QGroupBox(QStringLiteral("读数据与调试"), m_c.Canvas), kMargin, top, 2500, 1000, "ModeFrame");
    m_c.Option2 =
        placed(new QRadioButton(QStringLiteral("开始读数,停止调试"), m_c.ModeFrame), 120, 280, 2300, 300, "Option2");
    m_c.Option1 =
        placed(new QRadioButton(QStringLiteral("停止读数,开始调试"), m_c.ModeFrame), 120, 620, 2300, 300, "Option1");
}

// The debug band: calibration buttons, the reply display and counter, the command box and
// the command set.
void Builder::buildDebugBand(int top)
{
    const DebugBand& d = m_f.debug;
    QWidget* c = m_c.Canvas;
    // The height is counted from the buttons, with one row more for Comajfw. Six buttons give 270
    // + 7 * 360 + 60 = 2850 twips.
    m_c.FraDebug = placed(new QGroupBox(QStringLiteral("调试框"), c), kMargin, top + 1100, 2500,
                          270 + int(d.buttons.size() + 1) * 360 + 60, "FraDebug");
    // Counted on by every call of calButton, so the order of the calls is the order of the rows.
    int row = 0;
    auto calButton = [&](const char* objectName, const char* caption) {
        return placed(new QPushButton(QString::fromUtf8(caption), m_c.FraDebug), 100, 270 + row++ * 360, 2300, 330,
                      objectName);
    };
    for (const CalibrationButton& b : d.buttons)
        m_c.calibrationButtons[b.command] = calButton(buttonName(b.command), b.caption);
    // Second names for buttons already in the map, which is why they are looked up after the loop.
    // A command the description does not list gives null.
    m_c.comi = m_c.button(Command::CurrentZero);
    m_c.Comv = m_c.button(Command::VoltageZero);
    m_c.comzbzj = m_c.button(Command::StandardValues);
    m_c.Command7 = m_c.button(Command::InitialPhase);
    m_c.Comfzjz = m_c.button(Command::RatedValue);
    m_c.ComPhaseAngle = m_c.button(Command::PhaseCalibration);
    if (m_c.ComPhaseAngle)
        m_c.ComPhaseAngle->setToolTip(QStringLiteral("三隔离产品使用"));
    m_c.Comajfw = calButton("Comajfw", "产品复位"); // enabled and disabled with the others, no action

    const int x = d.columnLeft;
    label(c, QStringLiteral("调试返回值："), x, top, 1500);
    m_c.Text4 = placed(new QPlainTextEdit(c), x, top + 280, 3300, 1000, "Text4");
    m_c.Text4->setTabChangesFocus(true);
    label(c, QStringLiteral("返回字节数:"), x, top + 1350, 1100);
    m_c.Labfhzj = placed(new QLabel(QStringLiteral("0"), c), x + 1100, top + 1350, 800, 300, "Labfhzj");
    m_c.Command2 = placed(new QPushButton(QStringLiteral("清空显示"), c), x, top + 1700, 1500, 375, "Command2");
    // Some windows have no such button, and their Command6 stays null.
    if (d.hasCommand6)
        m_c.Command6 =
            placed(new QPushButton(QStringLiteral("清除计数"), c), x + 1600, top + 1700, 1500, 375, "Command6");
    label(c, QString::fromUtf8(d.commandBoxLabel), x, top + 2230, 1600);
    m_c.checkoutsendtxt =
        placed(new QLineEdit(d.commandBoxDefault, c), x + 1600, top + 2200, 1400, 315, "checkoutsendtxt");

    // The command set: a frame drawn around the code buttons. Only those marked as inside it
    // are its children; the others are enabled and disabled by nothing but the mode.
    m_c.FraOrder = placed(new QGroupBox(QStringLiteral("调试命令集"), c), x, top + 2600, 3400, 1300, "FraOrder");
    int slot = 0;
    // Places a widget in the next of four slots a row, 800 twips apart. Slot 5 stands at left 900
    // and top 730 within the frame. A widget on the canvas gets the frame's own position added, so
    // that both kinds line up. Two rows fit into the frame's height of 1300.
    auto slotGeometry = [&](QWidget* w, int width, bool inside) {
        const int left = 100 + (slot % 4) * 800, rowTop = 280 + (slot / 4) * 450;
        if (inside)
            placed(w, left, rowTop, width, 375);
        else
            placed(w, x + left, top + 2600 + rowTop, width, 375);
        // A button on the canvas is a sibling of FraOrder and covers the same spot, so it has to
        // be above the frame to be seen and clicked.
        w->raise();
        ++slot;
    };
    for (const CodeButton& description : d.codeButtons) {
        auto* b = new QPushButton(QString::fromUtf8(description.caption),
                                  description.insideFraOrder ? static_cast<QWidget*>(m_c.FraOrder) : c);
        // The name is set here because slotGeometry places the button without one, and placeTwips
        // then leaves the object name alone.
        b->setObjectName(QLatin1String(description.name));
        b->setToolTip(QString::fromUtf8(description.tooltip));
        slotGeometry(b, 750, description.insideFraOrder);
        // Pushed in the order of the description, so that an index here and an index into its
        // codeButtons mean the same button.
        m_c.codeButtons.push_back(b);
    }
    m_c.Com40 = new QPushButton(QString::fromUtf8(d.com40Caption), c);
    m_c.Com40->setObjectName(QStringLiteral("Com40"));
    m_c.Com40->setToolTip(QStringLiteral("单相调试标准数"));
    // Com40 takes the slot after the last code button; with seven of those it is the last slot of
    // the second row.
    slotGeometry(m_c.Com40, 1000, false);
}

void Builder::buildOwnLabels()
{
    // makeLabel sets the text, style and object name; name() is still needed to enter the label in
    // the map that FrameControls::label searches.
    for (const OwnLabel& l : m_f.labels)
        name(makeLabel(parentOf(l.at), l), l.name);
}

// The window's own inputs; a choice without a width is as wide as its caption, so that a click
// beside it does not choose it.
void Builder::buildOwnInputs()
{
    for (const OwnInput& input : m_f.inputs) {
        // Keeps a pointer into the description, which therefore must live as long as the controls
        // that are returned.
        OwnInputControls made{&input, {}};
        for (const Choice& choice : input.choices) {
            QWidget* parent = parentOf(choice.at);
            const QString caption = QString::fromUtf8(choice.caption);
            // The cast gives both branches one common type, which the conditional operator needs.
            QAbstractButton* b = input.kind == OwnInput::Kind::CheckBox
                                     ? static_cast<QAbstractButton*>(new QCheckBox(caption, parent))
                                     : new QRadioButton(caption, parent);
            placed(b, choice.at.left, choice.at.top, choice.width, 300, choice.name);
            // Only the width is replaced, since the height was set by the call above. The hint
            // depends on the caption, so the caption must be in place by now.
            if (choice.width == 0)
                b->resize(b->sizeHint().width(), b->height());
            made.choices.push_back(b);
        }
        m_c.inputs.push_back(made);
    }
}

FrameControls Builder::build(const QString& addressText)
{
    // First of all, because parentOf looks up these areas for the sections that follow.
    buildAreas();
    const ReadoutSection& r = m_f.readouts;
    const int readoutsBottom = buildReadouts();
    // Unless the window sets it, the range column starts right after the last readout column.
    const int rangeLeft =
        m_f.rangeLeft >= 0 ? m_f.rangeLeft : kMargin + r.columns * (r.labelWidth + r.boxWidth + kMargin);
    const int rangeBottom = buildRangeColumn(rangeLeft);
    // Takes the lower of the two bottoms, but at least 1300, and adds 200. The range column
    // returned its next free slot, so 420 is taken off and the button height of 375 put back: a
    // return of 1410 means a bottom of 1365.
    const int unitTop = std::max({readoutsBottom, rangeBottom - 420 + 375, 1300}) + 200;
    const int unitBottom = buildUnitLine(unitTop);
    const int checkTop = m_f.check.belowUnitLine ? unitBottom + 100 : unitTop;
    if (m_f.check.present)
        buildCheck(checkTop);
    // The mode frame, the clock and the debug band all hang from this one line, so a bandTop in
    // the description moves them together.
    const int bandTop = m_f.bandTop >= 0 ? m_f.bandTop : checkTop + 1400;
    if (m_f.mode.present)
        buildMode(bandTop);
    // Built whether or not there is a mode frame or a debug band. The default left of 2700 is 80
    // twips to the right of the mode frame, which ends at 2620.
    buildClock(m_c, m_c.Canvas,
               m_d.clockAt.given() ? QPoint(m_d.clockAt.left, m_d.clockAt.top) : QPoint(2700, bandTop));
    if (m_f.debug.present)
        buildDebugBand(bandTop);
    buildOwnLabels();
    buildOwnInputs();
    // The window's own areas stand above the frame's sections.
    for (const OwnArea& a : m_f.areas)
        if (!a.at.area)
            m_c.area(a.name)->raise();
    // Under the range column's last button unless the window has a place of its own for it.
    const QPoint address =
        m_d.addressAt.given() ? QPoint(m_d.addressAt.left, m_d.addressAt.top) : QPoint(rangeLeft, rangeBottom - 30);
    // By default it starts 15 twips below the last button, as rangeBottom lies 45 below that
    // button's end and 30 are taken off.
    buildAddressLabel(m_c, m_c.Canvas, address, addressText);
    // Returns a copy, but of pointers only; the widgets themselves belong to the canvas through
    // their parents.
    return m_c;
}

} // namespace

QPushButton* FrameControls::button(Command c) const
{
    // Searched with find, since operator[] would add an empty entry for a command that has no
    // button. The lookups for areas and labels below do the same.
    const auto it = calibrationButtons.find(c);
    return it == calibrationButtons.end() ? nullptr : it->second;
}

QGroupBox* WindowControls::area(const char* name) const
{
    const auto it = areas.find(QLatin1String(name));
    return it == areas.end() ? nullptr : it->second;
}

QLabel* FrameControls::label(const QString& name) const
{
    const auto it = labels.find(name);
    return it == labels.end() ? nullptr : it->second;
}

// Positions count from the parent widget. Without a name the object name stays as it was. The
// template placed() wraps this function to hand back the widget's own type.
QWidget* placeTwips(QWidget* w, int left, int top, int width, int height, const char* name)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    if (name)
        w->setObjectName(QLatin1String(name));
    return w;
}

// Does not look at own.at.area: the caller has to resolve the area and pass it as the parent.
QLabel* makeLabel(QWidget* parent, const OwnLabel& own)
{
    QLabel* l = label(parent, QString::fromUtf8(own.text), own.at.left, own.at.top, own.width);
    if (own.name)
        l->setObjectName(QLatin1String(own.name));
    if (own.style)
        l->setStyleSheet(QLatin1String(own.style));
    return l;
}

QString addressText(int address) { return QStringLiteral("地址：") + rowText(address); }

// The Builder is gone when this returns. What remains are the widgets under the canvas and the
// pointers to the window's own inputs in d, so d must outlive the result.
FrameControls buildFrame(QWidget* window, const WindowDescription& d, const QString& addressText)
{
    return Builder(window, d).build(addressText);
}

QWidget* makeCanvas(QWidget* window)
{
    auto* canvas = new QWidget(window);
    canvas->setObjectName(QStringLiteral("Canvas"));
    return canvas;
}

// The elapsed-time clock and the polling period.
void buildClock(WindowControls& c, QWidget* canvas, QPoint at)
{
    // Takes the base WindowControls, so a window without the test frame can have a clock too. The
    // places inside count from the clock frame, not from the canvas.
    c.FraTimer = placed(new QGroupBox(QStringLiteral("定时器"), canvas), at.x(), at.y(), 1900, 2350, "FraTimer");
    label(c.FraTimer, QStringLiteral("累积时间:"), 100, 280, 800);
    c.Label20 = placed(new QLabel(c.FraTimer), 900, 280, 950, 300, "Label20");
    c.Command1 = placed(new QPushButton(QStringLiteral("重新计时"), c.FraTimer), 100, 650, 1700, 375, "Command1");
    c.Command3 = placed(new QPushButton(QStringLiteral("停止计时"), c.FraTimer), 100, 1080, 1700, 375, "Command3");
    c.Check1 = placed(new QCheckBox(QStringLiteral("发送周期"), c.FraTimer), 100, 1520, 1700, 300, "Check1");
    c.Text6 = placed(new QLineEdit(QStringLiteral("200"), c.FraTimer), 100, 1880, 900, 315, "Text6");
    label(c.FraTimer, QStringLiteral("毫秒"), 1080, 1910, 700);
}

void buildAddressLabel(WindowControls& c, QWidget* canvas, QPoint at, const QString& text)
{
    c.LabAddress = new QLabel(text, canvas);
    c.LabAddress->setObjectName(QStringLiteral("LabAddress"));
    c.LabAddress->move(twips(at.x()), twips(at.y()));
    // The size is taken from the present text once; nothing here adjusts it if the text changes
    // later.
    c.LabAddress->resize(c.LabAddress->sizeHint());
    c.LabAddress->raise();
}

void fitCanvas(QWidget* canvas)
{
    // childrenRect leaves hidden children out, so the canvas is sized by what is showing, and a
    // new call is needed when sections are hidden or shown.
    const QRect used = canvas->childrenRect();
    canvas->resize(std::max(twips(kCanvasMinWidth), used.right() + twips(kMargin)), used.bottom() + twips(kMargin));
}

} // namespace rx
