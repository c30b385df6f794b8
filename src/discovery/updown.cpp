/*
 * Steps the number in a text box it does not own: a click goes to stepBy(), which reads the box,
 * clamps through setValue() and writes the result back.
 */
#include "discovery/updown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "link/modulestate.h"

namespace rx {

UpDown::UpDown(QLineEdit* buddy, int min, int max, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_min(min), m_max(max), m_value(min)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    up = new QToolButton(this);
    up->setObjectName(QStringLiteral("UpDownUp"));
    up->setArrowType(Qt::UpArrow);
    // A held button repeats its click, so the number keeps stepping.
    up->setAutoRepeat(true);
    down = new QToolButton(this);
    down->setObjectName(QStringLiteral("UpDownDown"));
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(16, 11);
        col->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// Changes only m_value; the box keeps its text until stepBy() writes it.
void UpDown::setValue(int v) { m_value = std::clamp(v, m_min, m_max); }

// With limits 1 to 255, a step up from 255 gives 256, clamped back to 255.
void UpDown::stepBy(int steps)
{
    // Steps start from what the box shows, so a typed number is stepped from.
    setValue(leadingNumber(m_buddy->text()) + steps);
    m_buddy->setText(QString::number(m_value));
}

} // namespace rx
