// The virtual line's framing of the bytes that reach a slave. The first byte says how the
// stream arrives: its low five bits plus one are the bytes per read, its top three bits how
// many reads go between gaps in the line (0: none before the end). The rest is the stream.
#include <cstddef>
#include <cstdint>

#include "input.h"
#include "sim/framer.h"

namespace {

qsizetype take(const std::vector<rx::sim::Framer::Frame>& frames)
{
    qsizetype n = 0;
    for (const auto& f : frames) {
        // A frame is never empty, and a good one of a length known by its header is exactly
        // that long.
        const int length = rx::sim::Framer::frameLength(f.bytes);
        if (f.bytes.isEmpty() || (f.valid && length != -1 && length != f.bytes.size()))
            __builtin_trap();
        n += f.bytes.size();
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rxfuzz::Input in(data, size);
    const std::uint8_t how = in.byte();
    const int perRead = (how & 0x1F) + 1;
    const int readsPerGap = how >> 5;
    const QByteArray stream = in.rest();
    rx::sim::Framer framer;
    qsizetype out = 0;
    int reads = 0;
    for (qsizetype pos = 0; pos < stream.size(); pos += perRead) {
        out += take(framer.feed(stream.mid(pos, perRead)));
        if (readsPerGap > 0 && ++reads % readsPerGap == 0)
            out += take(framer.gap());
    }
    out += take(framer.gap());
    // Frames hold bytes of the stream, each once; after a gap nothing is pending.
    if (out > stream.size() || framer.waitingForGap())
        __builtin_trap();
    return 0;
}
