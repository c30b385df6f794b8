/*
 * Turns a complete reply into three scaled currents, and otherwise returns the view carried over
 * from the input.
 */
#include "modules/currents.h"

#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace rx {

TickView threeCurrentsTick(const TickInput& in)
{
    TickView out = carriedOver(in);
    if (!completeReply(in, kThreeCurrentsRegisters))
        return out;
    out.complete = true;
    const QByteArray data = in.reply.mid(3, 2 * kThreeCurrentsRegisters);
    const double range = numericValue(in.text1);
    for (int phase = 1; phase <= kThreeCurrentsRegisters; ++phase) {
        // With a range of 5, the word 5000 gives 5000 * 5 / 10000 = 2.5.
        out.text3[phase] = numberText(word16At(data, 2 * phase - 1) * range / 10000);
        out.red[phase] = false;
    }
    return withinBounds(std::move(out));
}

} // namespace rx
