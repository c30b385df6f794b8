/*
 * Decides when consecutive polls agree closely enough to count as settled. feed() keeps a window
 * of the newest polls and recounts the agreeing run from the newest backwards, then at() applies
 * the time limit. Once the state leaves Waiting it is final, and the window stays as it was for
 * the caller to read.
 */
#include "calrun/settling.h"

#include <algorithm>
#include <cmath>

namespace rx::calrun {
namespace {

// Readings are decimal texts read as binary numbers: a spread of exactly the allowed one must
// not fail by the last bit.
bool beyond(double low, double high, double allowed)
{
    // 10.3 - 10.1 comes out slightly above 0.2 in binary; the slack of about 1e-8 absorbs that.
    return high - low > allowed + 1e-9 * std::max({std::abs(low), std::abs(high), allowed});
}

bool sameReadings(const Poll& a, const Poll& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SettleReading& x, const SettleReading& y) { return x.box == y.box; });
}

} // namespace

Settling::Settling(const SettlingParameters& parameters, qint64 startMs) : m_parameters(parameters), m_start(startMs) {}

Settling::State Settling::feed(Poll poll, qint64 nowMs)
{
    if (m_state != State::Waiting)
        return m_state;
    // settledSuffix() indexes older polls by the newest one's size, so polls of different boxes
    // must not mix.
    if (!m_polls.empty() && !sameReadings(m_polls.back(), poll))
        m_polls.clear();
    m_polls.push_back(std::move(poll));
    while (int(m_polls.size()) > m_parameters.polls)
        m_polls.pop_front();
    m_consecutive = settledSuffix();
    if (m_consecutive >= m_parameters.polls)
        m_state = State::Settled;
    // Settled is set before the clock is checked, so a poll that settles at the limit still
    // counts.
    return at(nowMs);
}

Settling::State Settling::at(qint64 nowMs)
{
    if (m_state == State::Waiting && nowMs - m_start >= m_parameters.timeLimitMs)
        m_state = State::TimedOut;
    return m_state;
}

int Settling::settledSuffix() const
{
    if (m_polls.empty())
        return 0;
    const Poll& last = m_polls.back();
    std::vector<double> low(last.size()), high(last.size());
    for (std::size_t k = 0; k < last.size(); ++k)
        low[k] = high[k] = last[k].value;
    int n = 1;
    for (auto it = std::next(m_polls.rbegin()); it != m_polls.rend(); ++it, ++n) {
        for (std::size_t k = 0; k < last.size(); ++k) {
            // The spread covers the whole run, so slow drift shows: 1.0, 1.1, 1.2 with 0.1 allowed
            // gives 2.
            low[k] = std::min(low[k], (*it)[k].value);
            high[k] = std::max(high[k], (*it)[k].value);
            if (beyond(low[k], high[k], last[k].allowedSpread))
                return n;
        }
    }
    return n;
}

} // namespace rx::calrun
