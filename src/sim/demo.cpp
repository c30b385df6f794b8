#include "sim/demo.h"

#include "sim/singlephase.h"
#include "sim/virtualline.h"

namespace rx::sim {

void addDemoModules(VirtualLine& line)
{
    static const char* const models[] = {"W247", "W647", "W847", "W947",
                                         "L247", "Q657", "N247", "D905"};
    std::uint8_t address = 1;
    for (const char* model : models) {
        Module& m = line.addModule(address++, model);
        // The applied signal is the default one; the voltage input reads 0.2 % low.
        if (auto* singlePhase = m.behaviourAs<SinglePhase>())
            singlePhase->hardware.voltageGain = 0.998;
    }
}

} // namespace rx::sim
