#include "sim/models.h"

namespace rx::sim {
namespace {

struct ModelEntry {
    const char* code;
    std::unique_ptr<Behaviour> (*make)();
};

// One row per model code with a behaviour of its own.
const ModelEntry kModels[] = {
    {"", nullptr},
};

} // namespace

std::unique_ptr<Behaviour> makeBehaviour(const QByteArray& model)
{
    for (const ModelEntry& e : kModels)
        if (e.make && model == e.code)
            return e.make();
    return nullptr;
}

} // namespace rx::sim
