// One window's reply decode under the fuzzer: any tick input, any reply. The decode is named
// by the build (RX_DECODE_HEADER, RX_DECODE); see fuzz/CMakeLists.txt.
#include <cstddef>
#include <cstdint>

#include RX_DECODE_HEADER
#include "link/frames.h"
#include "testwin/textforms.h"
#include "tickinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rxfuzz::Input in(data, size);
    const rx::TickInput tick = rxfuzz::tickInput(in);
    const rx::TickView view = RX_DECODE(tick);
    // The view starts from the input: what the tick does not touch stays as it was.
    if (!view.complete && view.lastReplyData != tick.lastReplyData
        && !rx::isReadReply(tick.reply, tick.address, int(view.lastReplyData.size() / 2)))
        __builtin_trap();
    // However large the ranges typed, no box shows a reading beyond a number.
    for (const QString& text : view.text3)
        if (rx::nonFiniteText(text))
            __builtin_trap();
    return 0;
}
