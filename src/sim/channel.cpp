/*
 * Computes what a simulated channel reads and applies the calibrations that change it.
 */
#include "sim/channel.h"

namespace rx::sim {

double Channel::read(double signal) const
{
    return (signal * hardware.gain + hardware.offset + calibration.offset) * calibration.gain;
}

// Cancels the sum before calibration gain is applied, so that gain need not be known.
void Channel::zero(double signal) { calibration.offset = -(signal * hardware.gain + hardware.offset); }

PrivateResult rateChannel(Channel& channel, const PrivateCommand& command)
{
    if (command.value() == 0)
        return PrivateResult::refuse(ExceptionCode::IllegalDataValue);
    // Repeated commands compound: 2097152 sent twice quarters the gain.
    channel.calibration.gain *= double(command.value()) / kUnityCoefficient;
    return PrivateResult::reply(kLongCommandReply);
}

} // namespace rx::sim
