/*
 * Adds a drawn picture of three phase vectors to the standard test frame. The frame does the rest
 * from its description; buildOwn() only places the picture and makes room for it.
 */
#include "testwin/Diagnost94window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "platform/screen.h"
#include "testwin/Diagnost94.h"

namespace rx {
namespace {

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
    for (const char* colour : {kPhaseAColour, kPhaseBColour, kPhaseCColour}) {
        // Gives 90, -30 and -150 degrees: A points up, B to the lower right, C to the lower left.
        // The sine is negated below because y grows downwards on the pixmap.
        const double a = (90 - 120 * k++) * 3.14159265358979 / 180;
        g.setPen(QPen(QColor(QLatin1String(colour)), 2));
        g.drawLine(centre, centre + QPointF(r * std::cos(a), -r * std::sin(a)));
    }
    g.setPen(QPen(Qt::gray, 1));
    g.drawEllipse(centre, r, r);
    return p;
}

} // namespace

Diagnost94::Diagnost94(TestHost& host, std::uint8_t address) : TestFrame(host, diagnost94Description(), address) {}

void Diagnost94::buildOwn(FrameControls& ui)
{
    auto* picture = new QLabel(ui.FraDebug);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(phasePicture(twips(900)));
    // Below the frame's buttons, which grows to hold it.
    const int top = ui.FraDebug->height();
    picture->setGeometry(twips(800), top, twips(900), twips(900));
    // 960 for a picture of 900 leaves a margin of 60 twips below it.
    ui.FraDebug->resize(ui.FraDebug->width(), top + twips(960));
}

} // namespace rx
