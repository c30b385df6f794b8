/*
 * Builds a window with one spin box for each measuring channel and wires each box straight to its
 * channel. The rows are made once, in the constructor, so a module added to the line later gets
 * none.
 */
#include "sim/panel.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "sim/channel.h"
#include "sim/gains.h"
#include "sim/virtualline.h"

namespace rx::sim {

GainPanel::GainPanel(VirtualLine& line, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("虚拟模块通道增益误差"));
    setObjectName(QStringLiteral("GainPanel"));
    auto* inner = new QWidget;
    auto* form = new QFormLayout(inner);
    for (const auto& m : line.modules()) {
        for (const NamedChannel& c : channelsOf(*m)) {
            auto* box = new QDoubleSpinBox;
            box->setObjectName(QStringLiteral("gain%1%2").arg(m->address()).arg(c.name));
            box->setRange(-10.0, 10.0);
            box->setDecimals(3);
            box->setSingleStep(0.05);
            box->setSuffix(QStringLiteral(" %"));
            box->setValue(gainErrorPercent(*c.channel));
            // The lambda runs long after the loop variable c is gone, so it copies the plain
            // pointer. The channel must therefore live as long as the box can change.
            Channel* channel = c.channel;
            // Connected after setValue(), so that filling the box writes nothing back: an error of
            // 12 % would show as 10, limited by the range, yet the channel would keep its 12.
            connect(box, &QDoubleSpinBox::valueChanged, this,
                    [channel](double percent) { setGainErrorPercent(*channel, percent); });
            form->addRow(QStringLiteral("%1  %2  %3")
                             .arg(m->address(), 3, 10, QLatin1Char('0'))
                             .arg(QString::fromLatin1(m->model()), c.name),
                         box);
        }
    }
    if (form->rowCount() == 0)
        form->addRow(new QLabel(QStringLiteral("线路上没有带测量通道的模块")));
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of inner, which was created without a parent.
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("增益误差：+0.3 % 即读数偏高 0.3 %")));
    layout->addWidget(scroll);
    resize(360, 480);
}

} // namespace rx::sim
