#pragma once
#include <QtGlobal>
#include <deque>
#include <vector>

#include "calrun/plan.h"

namespace rx::calrun {

// Waiting for the readings of a point to settle. Fed the readings of each complete poll, it
// is settled once the last N polls keep every reading within its allowed spread (the largest
// minus the smallest value); it gives up at the time limit. The clock is the caller's: every
// call says what time it is (milliseconds of any steady clock).

struct SettleReading {
    int box = 0; // which reading (its Text3 box, or an input's index)
    double value = 0;
    double allowedSpread = 0; // spreadOfBand x its band, at least one step of its last digit

    bool operator==(const SettleReading&) const = default;
};
using Poll = std::vector<SettleReading>;

class Settling {
public:
    enum class State { Waiting, Settled, TimedOut };

    Settling(const SettlingParameters& parameters, qint64 startMs);

    // A complete poll's readings. A poll that reads other boxes than the one before (a reading
    // judged now and not then) starts the count again.
    State feed(Poll poll, qint64 nowMs);
    // Time passing without a complete poll.
    State at(qint64 nowMs);

    State state() const { return m_state; }
    // Polls in a row, up to the last, whose readings stay within their spread (at most N).
    int consecutive() const { return m_consecutive; }
    int needed() const { return m_parameters.polls; }
    qint64 elapsedMs(qint64 nowMs) const { return nowMs - m_start; }
    int timeLimitMs() const { return m_parameters.timeLimitMs; }

    // The polls the readings are taken from, oldest first: the N that settled, or at the time
    // limit the last N that came (fewer if fewer came), however far they spread.
    const std::deque<Poll>& polls() const { return m_polls; }

private:
    int settledSuffix() const;

    SettlingParameters m_parameters;
    qint64 m_start;
    State m_state = State::Waiting;
    int m_consecutive = 0;
    std::deque<Poll> m_polls;
};

} // namespace rx::calrun
