#include "modules/area.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "platform/screen.h"

namespace rx {

QWidget* placeTwips(QWidget* w, int left, int top, int width, int height, const char* name)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    if (name)
        w->setObjectName(QLatin1String(name));
    return w;
}

Area::Area(QWidget* parent, const char* name, const QString& title, int left, int top, int width, int height)
    : m_parent(parent), m_box(new QGroupBox(title, parent))
{
    placeTwips(m_box, left, top, width, height, name);
}

void Area::take(QWidget* w, int left, int top)
{
    if (!w)
        return;
    // A control hidden on purpose keeps its state through the new parent; the others are
    // shown with the area.
    const bool hidden = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
    const QSize size = w->size();
    w->setParent(m_box);
    w->setGeometry(twips(left), twips(top), size.width(), size.height());
    if (!hidden && m_box->isVisible())
        w->show();
}

void Area::take(const char* objectName, int left, int top)
{
    take(m_parent->findChild<QWidget*>(QLatin1String(objectName)), left, top);
}

QLabel* Area::label(const QString& text, int left, int top, int width, const char* name)
{
    auto* l = new QLabel(text, m_box);
    placeTwips(l, left, top, width, 300, name);
    return l;
}

QRadioButton* Area::option(const QString& caption, int left, int top, const char* name)
{
    auto* o = new QRadioButton(caption, m_box);
    placeTwips(o, left, top, 0, 300, name);
    o->resize(o->sizeHint().width(), o->height());
    return o;
}

void Area::makerLabels(const char* chineseName, const char* englishName, int left, int top)
{
    label(QStringLiteral("塔姆瑞克斯公司"), left, top, 2400, chineseName)
        ->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    label(QStringLiteral("Tamrix Co., Ltd."), left, top + 280, 2400, englishName)
        ->setStyleSheet(QStringLiteral("color: green;"));
}

} // namespace rx
