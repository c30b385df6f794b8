/*
 * Reads steady_clock in nanoseconds since its epoch; only differences between readings carry
 * meaning.
 */
#include "platform/clock.h"

#include <chrono>

namespace rx {

qint64 monotonicNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace rx
