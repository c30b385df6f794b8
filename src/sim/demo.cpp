#include "sim/demo.h"

#include "sim/virtualline.h"

namespace rx::sim {

void addDemoModules(VirtualLine& line)
{
    static const char* const models[] = {"W247", "W647", "W847", "W947",
                                         "L247", "Q657", "N247", "D905"};
    std::uint8_t address = 1;
    for (const char* model : models)
        line.addModule(address++, model);
}

} // namespace rx::sim
