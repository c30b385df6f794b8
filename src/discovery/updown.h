#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace rx {

// An up-down control paired with a text box: each step moves the box's number by 1 within
// [min, max] and writes it into the box.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, int min, int max, QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int v);
    void stepBy(int steps);

    QToolButton* up;
    QToolButton* down;

private:
    QLineEdit* m_buddy;
    int m_min, m_max, m_value;
};

} // namespace rx
