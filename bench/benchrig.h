#pragma once
// The bench the bench programs run, and the paced demonstration line they run it against.
#include <QString>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/bench.h"
#include "benchsupport.h"
#include "platform/screen.h"
#include "sim/demo.h"
#include "sim/linethread.h"
#include "sim/virtualline.h"

namespace rxbenchtool {

// Starts the demonstration line (one module of each model at addresses 1 to 8) in a thread of
// its own, paced at 9600 baud, handing replies on 'fifo' bytes at a time; 'more' sets up what
// else the program wants of it, in its thread. Says on stderr why it cannot start.
inline bool startPacedDemo(rx::sim::LineThread& thread, int fifo, const char* program,
                           const std::function<void(rx::sim::VirtualLine&)>& more = {})
{
    QString why;
    const bool started = thread.start(
        [&](rx::sim::VirtualLine& line) {
            line.setPacing(true);
            line.setBaud(9600);
            line.setPacingChunk(fifo);
            rx::sim::addDemoModules(line);
            if (more)
                more(line);
        },
        &why);
    if (!started)
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(why));
    return started;
}

// A bench whose Com1 is one device, message boxes answered at once and counted, nothing going
// to the settings store, the screen the platform's.

class BenchOnDevice {
public:
    explicit BenchOnDevice(const QString& device) : m_device(device)
    {
        rx::PortMap map;
        map.set(1, device);
        bench = std::make_unique<rx::Bench>(map, rx::Platform{messages, store, screen});
    }
    ~BenchOnDevice() { bench.reset(); }

    // Opens Com1; says on stderr, under the program's name, when it cannot.
    bool open(const char* program)
    {
        if (bench->ensurePortOpen(false))
            return true;
        std::fprintf(stderr, "%s: cannot open %s\n", program, qPrintable(m_device));
        return false;
    }

    CountedMessages messages;
    NoStore store;
    rx::QtScreen screen;
    std::unique_ptr<rx::Bench> bench;

private:
    QString m_device;
};

} // namespace rxbenchtool
