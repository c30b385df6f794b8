/*
 * Fills the registers of simple transducers from their simulated signals and carries out their
 * calibration commands. The two sides meet in Channel: handlePrivate() changes it and update()
 * encodes what it then reads, so a calibration shows in the registers at the next update.
 */
#include "sim/transducers.h"

#include <algorithm>

#include "sim/encoding.h"

namespace rx::sim {

void SingleChannel::update(Module& module, double) { module.setReg(0x0010, signMagnitude16(reading())); }

PrivateResult SingleChannel::handlePrivate(Module&, const PrivateCommand& command, double)
{
    if (!command.isLong()) {
        switch (command.sub) {
        case kCurrentZero:
        case kVoltageZero: channel.zero(signal); return PrivateResult::reply(kShortCommandReply);
        case kStandardValues: channel.standard(); return PrivateResult::reply(kShortCommandReply);
        default: return PrivateResult::refuse(ExceptionCode::IllegalFunction);
        }
    }
    if (command.sub == kRatedVoltage || command.sub == kRatedCurrent)
        return rateChannel(channel, command);
    return PrivateResult::refuse(ExceptionCode::IllegalFunction);
}

void ThreePhaseCurrent::update(Module& module, double)
{
    for (int phase = 0; phase < 3; ++phase)
        module.setReg(0x0010 + phase, shareWord(reading(phase)));
}

PrivateResult ThreePhaseCurrent::handlePrivate(Module&, const PrivateCommand& command, double)
{
    // The position of the code in kRated is also the phase index: 0x78 stands at 1 and so rates
    // phases[1], phase B.
    const auto code = std::find(kRated.begin(), kRated.end(), command.sub);
    if (!command.isLong() || code == kRated.end())
        return PrivateResult::refuse(ExceptionCode::IllegalFunction);
    return rateChannel(phases[std::size_t(code - kRated.begin())], command);
}

// The cap keeps bit 15 clear: 40000 Hz reads as 32767.
void Frequency::update(Module& module, double) { module.setReg(0x0010, unsignedWord(std::min(hertz, 32767.0))); }

} // namespace rx::sim
