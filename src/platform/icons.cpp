/*
 * Draws each toolbar picture with QPainter on a transparent pixmap and hands it back as an icon.
 * One pen and antialiasing are set up for all pictures, and each case then sets its own brushes
 * and sometimes another pen. Shapes drawn later cover earlier ones, so the order within a case
 * matters. Every call draws afresh, and a QPixmap needs the GUI application to exist.
 */
#include "platform/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rx {

QIcon toolbarIcon(ToolbarIcon which)
{
    // All coordinates below are on this 64 by 64 canvas; another size would need them scaled.
    constexpr int S = 64;
    QPixmap pm(S, S);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x20, 0x40, 0x80), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (which) {
    case ToolbarIcon::Search: // magnifier
        p.setBrush(QColor(0xC8, 0xE0, 0xFF));
        p.drawEllipse(QPointF(26, 26), 16, 16);
        pen.setWidth(9);
        // The painter holds a copy of the pen, so the new width counts only once the pen is set
        // again.
        p.setPen(pen);
        p.drawLine(QPointF(38, 38), QPointF(56, 56));
        break;
    case ToolbarIcon::Settings: // serial connector with pins
        p.setBrush(QColor(0xE0, 0xE0, 0xE0));
        p.drawRoundedRect(QRectF(6, 18, 52, 28), 8, 8);
        p.setBrush(QColor(0x20, 0x40, 0x80));
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(14 + i * 9, 28), 2.5, 2.5);
        // Starts 4.5 further right, half the spacing of 9, so these four pins sit between the five
        // above.
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(18.5 + i * 9, 37), 2.5, 2.5);
        break;
    case ToolbarIcon::Configure: { // module with an address tag
        p.setBrush(QColor(0xFF, 0xF0, 0xC0));
        p.drawRect(QRectF(8, 8, 34, 48));
        p.drawLine(QPointF(16, 20), QPointF(34, 20));
        p.drawLine(QPointF(16, 32), QPointF(34, 32));
        p.setBrush(QColor(0xF0, 0x80, 0x30));
        QPainterPath tag;
        // Starts at x = 34 while the module reaches to 42, so the tag must be drawn after it to
        // lie on top.
        tag.addRoundedRect(QRectF(34, 34, 24, 20), 4, 4);
        p.drawPath(tag);
        break;
    }
    case ToolbarIcon::Test: // meter with a needle
        p.setBrush(QColor(0xD8, 0xF8, 0xD8));
        p.drawEllipse(QRectF(6, 10, 52, 52));
        p.drawLine(QPointF(32, 42), QPointF(46, 22));
        p.setBrush(QColor(0x20, 0x40, 0x80));
        // Drawn last, to cover the needle's foot at the same point.
        p.drawEllipse(QPointF(32, 42), 3, 3);
        break;
    case ToolbarIcon::Record: // a sheet with lines and a red dot
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRect(QRectF(10, 6, 38, 52));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(17, 18 + i * 9), QPointF(40, 18 + i * 9));
        // Without a pen the dot keeps its radius of 10 and gets no blue rim.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        p.drawEllipse(QPointF(48, 48), 10, 10);
        break;
    case ToolbarIcon::Trend: { // axes with a rising curve
        p.drawLine(QPointF(8, 6), QPointF(8, 56));
        p.drawLine(QPointF(8, 56), QPointF(58, 56));
        // No brush is set in this case: drawPath would fill the area between the curve and its
        // chord.
        QPainterPath curve(QPointF(12, 46));
        curve.cubicTo(QPointF(26, 46), QPointF(30, 16), QPointF(56, 14));
        p.setPen(QPen(QColor(0x20, 0x90, 0x40), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(curve);
        break;
    }
    case ToolbarIcon::Wizard: // a gauge with a tick of approval
        p.setBrush(QColor(0xFF, 0xF0, 0xC0));
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 8, 8);
        p.setPen(QPen(QColor(0x20, 0x90, 0x40), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A polyline is never filled, so the gauge's brush can stay set.
        p.drawPolyline(QPolygonF({QPointF(16, 32), QPointF(28, 44), QPointF(48, 18)}));
        break;
    case ToolbarIcon::AutoCheck: // a band with a needle inside it
        p.setBrush(QColor(0xD8, 0xF8, 0xD8));
        p.drawRect(QRectF(6, 22, 52, 20));
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 8), QPointF(30, 56));
        break;
    case ToolbarIcon::Commands: // three keys
        p.setBrush(QColor(0xE0, 0xE0, 0xE0));
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(4 + i * 20, 20, 16, 24), 3, 3);
        break;
    }
    return QIcon(pm);
}

} // namespace rx
