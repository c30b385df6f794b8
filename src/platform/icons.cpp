/*
 * Paints the chosen picture on a transparent 64 by 64 pixmap and returns it as an icon. Pen and
 * antialiasing are set once before the switch; each case then picks its brushes and draws from
 * back to front. As it paints on a QPixmap, the GUI application object must exist before the call.
 */
#include "platform/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rx {

QIcon toolbarIcon(ToolbarIcon which)
{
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
        // The painter holds its own copy of the pen, so the new width counts only after setPen().
        pen.setWidth(9);
        p.setPen(pen);
        p.drawLine(QPointF(38, 38), QPointF(56, 56));
        break;
    case ToolbarIcon::Settings: // serial connector with pins
        p.setBrush(QColor(0xE0, 0xE0, 0xE0));
        p.drawRoundedRect(QRectF(6, 18, 52, 28), 8, 8);
        p.setBrush(QColor(0x20, 0x40, 0x80));
        // Five pins at x 14 to 50 in steps of 9; the four below start half a step further right,
        // at 18.5, and so sit in the gaps.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(14 + i * 9, 28), 2.5, 2.5);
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
        // Drawn last, as it overlaps the module's right edge, from x 34 to 42.
        tag.addRoundedRect(QRectF(34, 34, 24, 20), 4, 4);
        p.drawPath(tag);
        break;
    }
    case ToolbarIcon::Test: // meter with a needle
        p.setBrush(QColor(0xD8, 0xF8, 0xD8));
        p.drawEllipse(QRectF(6, 10, 52, 52));
        p.drawLine(QPointF(32, 42), QPointF(46, 22));
        p.setBrush(QColor(0x20, 0x40, 0x80));
        // The hub covers the foot of the needle, so it follows the line.
        p.drawEllipse(QPointF(32, 42), 3, 3);
        break;
    }
    return QIcon(pm);
}

} // namespace rx
