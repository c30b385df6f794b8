#include "sim/channel.h"

namespace rx::sim {

double Channel::read(double applied) const
{
    return (applied * hardwareGain + hardwareOffset + offset) * gain;
}

void Channel::zero(double applied)
{
    offset = -(applied * hardwareGain + hardwareOffset);
}

void Channel::calibrate(std::uint32_t coefficient)
{
    gain *= double(coefficient) / kUnity;
}

void Channel::reset()
{
    gain = 1.0;
    offset = 0.0;
}

} // namespace rx::sim
