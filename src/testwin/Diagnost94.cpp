#include "testwin/Diagnost94.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "platform/screen.h"
#include "testwin/fourwire.h"
#include "testwin/fourwirewindows.h"

namespace rx {
namespace {

// The colours of phases A, B and C.
const QColor kPhaseA(0xB8, 0x86, 0x0B);
const QColor kPhaseB(0x00, 0x80, 0x00);
const QColor kPhaseC(0xC0, 0x00, 0x00);

// Three phase vectors 120 degrees apart in the phases' colours.
QPixmap phasePicture(int size)
{
    QPixmap p(size, size);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    const double r = size * 0.42;
    int k = 0;
    for (const QColor& c : {kPhaseA, kPhaseB, kPhaseC}) {
        const double a = (90 - 120 * k++) * 3.14159265358979 / 180;
        g.setPen(QPen(c, 2));
        g.drawLine(centre, centre + QPointF(r * std::cos(a), -r * std::sin(a)));
    }
    g.setPen(QPen(Qt::gray, 1));
    g.drawEllipse(centre, r, r);
    return p;
}

} // namespace

FrameDescription Diagnost94::description()
{
    FrameDescription s;
    s.id = WindowId::Diagnost94;
    s.caption = "RX-MW94(2)产品测试窗口";
    s.registers = kPerPhaseRegisters;
    s.decode = &perPhaseTick;
    s.clientWidth = 8115;
    s.clientHeight = 2520;
    s.centred = false;
    s.mode.option1Disabled = true;
    s.mode.option2Disabled = true;
    s.check.cheAutodataVisible = false;
    s.check.cheAutodataDisabled = true;
    describeFourWire(s);
    // The phase powers stand in a column of their own between the readings and the ranges.
    s.readouts.labelWidth = 1050;
    s.readouts.boxWidth = 1200;
    s.readouts.cells.push_back({12, "Pa:", kPhaseA, nullptr, 4860, 150, 400, 1100});
    s.readouts.cells.push_back({13, "Pb:", kPhaseB, nullptr, 4860, 495, 400, 1100});
    s.readouts.cells.push_back({14, "Pc:", kPhaseC, nullptr, 4860, 840, 400, 1100});
    s.rangeLeft = 6440;
    s.addressAt = {4860, 1250}; // under the phase powers
    return s;
}

Diagnost94::Diagnost94(TestHost& host, std::uint8_t address) : TestFrame(host, description(), address) {}

void Diagnost94::buildExtras(QWidget* canvas)
{
    auto* debug = canvas->findChild<QGroupBox*>(QStringLiteral("FraDebug"));
    QWidget* parent = debug ? static_cast<QWidget*>(debug) : canvas;
    auto* picture = new QLabel(parent);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(phasePicture(twips(900)));
    // Below the frame's buttons, which grows to hold it.
    const int top = parent->height();
    picture->setGeometry(twips(800), top, twips(900), twips(900));
    if (debug)
        debug->resize(debug->width(), top + twips(960));
}

} // namespace rx
