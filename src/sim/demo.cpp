#include "sim/demo.h"

#include "sim/singlephase.h"
#include "sim/threephase.h"
#include "sim/virtualline.h"

namespace rx::sim {

void addDemoModules(VirtualLine& line)
{
    static const char* const models[] = {"W247", "W647", "W847", "W947",
                                         "L247", "Q657", "N247", "D905"};
    std::uint8_t address = 1;
    for (const char* model : models) {
        Module& m = line.addModule(address++, model);
        // The applied signal is the default one. The single-phase voltage input reads 0.2 %
        // low, the four-wire B-phase voltage input 0.3 % high.
        if (auto* singlePhase = m.behaviourAs<SinglePhase>())
            singlePhase->voltageChannels[0].hardwareGain = 0.998;
        if (auto* fourWire = m.behaviourAs<FourWire>())
            fourWire->voltageChannels[1].hardwareGain = 1.003;
    }
}

} // namespace rx::sim
