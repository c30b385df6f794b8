#include "sim/demo.h"

#include "sim/singlephase.h"
#include "sim/switchinputs.h"
#include "sim/threephase.h"
#include "sim/transducers.h"
#include "sim/virtualline.h"
#include "sim/virtualsource.h"

namespace rx::sim {

void addDemoModules(VirtualLine& line)
{
    static const char* const models[] = {"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"};
    std::uint8_t address = 1;
    for (const char* model : models) {
        Module& m = line.addModule(address++, model);
        // The applied signal is the default one. The single-phase voltage input reads 0.2 %
        // low, the four-wire B-phase voltage input 0.3 % high.
        if (auto* singlePhase = m.behaviourAs<SinglePhase>())
            singlePhase->voltageChannels[0].hardware.gain = 0.998;
        if (auto* fourWire = m.behaviourAs<FourWire>())
            fourWire->voltageChannels[1].hardware.gain = 1.003;
        // Half the range, read 0.2 % high: +0.5010, inside the 50 % band.
        if (auto* singleChannel = m.behaviourAs<SingleChannel>())
            singleChannel->channel.hardware.gain = 1.002;
        // 100, 50 and 20 %; phase A reads 0.3 % high until calibrated.
        if (auto* current = m.behaviourAs<ThreePhaseCurrent>())
            current->phases[0].hardware.gain = 1.003;
        // The N247 keeps its default 50 Hz.
        if (auto* inputs = m.behaviourAs<SwitchInputs>())
            inputs->setInputs(0xA5); // inputs 1, 3, 6 and 8 closed
    }
}

const char* const kVirtualSourceProfile = ":/profiles/virtual-source.profile";

bool addDemoSource(VirtualLine& line, DemoSource* source, QString* why)
{
    auto* virtualSource = new VirtualSource(line, &line);
    if (!virtualSource->openPty(why)) {
        delete virtualSource;
        return false;
    }
    source->device = virtualSource->slavePath();
    source->profile = QString::fromLatin1(kVirtualSourceProfile);
    source->identity = virtualSource->model().identity;
    return true;
}

} // namespace rx::sim
