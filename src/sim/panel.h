#pragma once
#include <QWidget>

namespace rx::sim {

class VirtualLine;

// rxsim's panel: a spin box per measuring channel of every module on the line, with the
// channel's gain error in %, applied as it changes while the bench polls. The line must be
// in the panel's thread and outlive it.
class GainPanel : public QWidget {
    Q_OBJECT
public:
    explicit GainPanel(VirtualLine& line, QWidget* parent = nullptr);
};

} // namespace rx::sim
