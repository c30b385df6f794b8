// rxbench's command line (--com, --demo and whatever else it takes): one argument a line.
#include <cstddef>
#include <cstdint>

#include "input.h"
#include "app/options.h"
#include "link/portmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList args;
    for (const QByteArray& line : rxfuzz::lines(data, size))
        args << QString::fromUtf8(line);
    rx::BenchOptions options;
    QString why;
    if (rx::parseBenchArguments(args, &options, &why)) {
        // Only Com1..Com4, each with a device.
        rx::PortMap map;
        for (auto it = options.devices.cbegin(); it != options.devices.cend(); ++it) {
            if (it.key() < 1 || it.key() > 4 || it.value().isEmpty())
                __builtin_trap();
            map.set(it.key(), it.value());
        }
        for (int port = 1; port <= 4; ++port)
            if (map.device(port).isEmpty())
                __builtin_trap();
    } else if (why.isEmpty()) {
        __builtin_trap(); // a refusal says why
    }
    return 0;
}
