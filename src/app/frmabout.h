#pragma once
#include "link/benchdialog.h"

namespace rx {

// The About box: fixed labels, no buttons; it closes with its close box.
class frmabout : public BenchDialog {
    Q_OBJECT
public:
    explicit frmabout(DialogHost& host);
};

} // namespace rx
