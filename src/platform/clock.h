#pragma once
#include <QtGlobal>

namespace rx {

// Monotonic nanoseconds, the clock of every time limit on the line and of the virtual line's
// pacing. It never goes back and does not care about midnight.
qint64 monotonicNs();

} // namespace rx
