#include "modules/frequency.h"

#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace rx {

TickView frequencyTick(const TickInput& in)
{
    TickView out = carriedOver(in);
    if (!completeReply(in, kFrequencyRegisters))
        return out;
    out.complete = true;
    // The magnitude of the signed-magnitude form is the word with bit 15 cleared.
    const std::int32_t hz = signMagnitude16At(in.reply.mid(3, 2), 1).magnitude;
    out.text3[1] = numberText(static_cast<double>(hz) / in.own.value(kUnitDivisorInput, 1));
    out.red[1] = false;
    return out;
}

} // namespace rx
