/*
 * Wraps a group box and places labels in it; the parent widget owns the box, so an Area may be a
 * short-lived local.
 */
#include "modules/area.h"

#include <QGroupBox>
#include <QLabel>

#include "testwin/framelayout.h"

namespace rx {

Area::Area(QWidget* parent, const char* name, const QString& title, int left, int top, int width, int height)
    : m_box(placed(new QGroupBox(title, parent), left, top, width, height, name))
{
}

QLabel* Area::label(const QString& text, int left, int top, int width, const char* name)
{
    // Labels made here are 300 twips high.
    return placed(new QLabel(text, m_box), left, top, width, 300, name);
}

void Area::labels(const std::vector<OwnLabel>& labels)
{
    for (const OwnLabel& l : labels)
        makeLabel(m_box, l);
}

} // namespace rx
