#pragma once
#include "app/benchdialog.h"

namespace rx {

// The About box: fixed labels, no buttons; it closes with its close box.
class frmabout : public BenchDialog {
    Q_OBJECT
public:
    explicit frmabout(Bench& bench);
};

} // namespace rx
