// The value of rxbench's --com option (N=DEVICE): one value a line.
#include <cstddef>
#include <cstdint>

#include "input.h"
#include "link/portmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rx::PortMap map;
    for (const QByteArray& line : rxfuzz::lines(data, size)) {
        int port = 0;
        QString device, why;
        if (rx::PortMap::parseEntry(QString::fromUtf8(line), &port, &device, &why)) {
            // Only Com1..Com4, each with a device, and no reason.
            if (port < 1 || port > 4 || device.isEmpty() || !why.isEmpty())
                __builtin_trap();
            map.set(port, device);
        } else if (why.isEmpty()) {
            __builtin_trap(); // a refusal says why
        }
    }
    for (int port = 1; port <= 4; ++port)
        if (map.device(port).isEmpty())
            __builtin_trap();
    return 0;
}
