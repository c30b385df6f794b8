#pragma once
#include <QIcon>

namespace rx {

enum class ToolbarIcon {
    Search,
    Settings,
    Configure,
    Test,
    // The test windows' tool strip.
    Record,
    Trend,
    Wizard,
    AutoCheck,
    Commands,
};

// The toolbar's pictures, drawn at run time.
QIcon toolbarIcon(ToolbarIcon which);

} // namespace rx
