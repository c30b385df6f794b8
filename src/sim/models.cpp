/*
 * Maps a model code to the object that simulates that model, through one constant table.
 * makeBehaviour() looks a code up and builds a fresh behaviour for the caller to own; modelCodes()
 * lists the same rows, so a code accepted against that list can be built.
 */
#include "sim/models.h"

#include "sim/singlephase.h"
#include "sim/switchinputs.h"
#include "sim/threephase.h"
#include "sim/transducers.h"

namespace rx::sim {
namespace {

template <class T> std::unique_ptr<Behaviour> make() { return std::make_unique<T>(); }

struct ModelEntry {
    const char* code;
    std::unique_ptr<Behaviour> (*make)();
};

// One row per model code with a behaviour of its own.
const ModelEntry kModels[] = {
    {"W247", &make<SinglePhase>},   {"W257", &make<SinglePhase>},   {"W647", &make<ThreeWire>},
    {"W657", &make<ThreeWire>},     {"W658", &make<FourWire>},      {"W847", &make<FourWire>},
    {"W857", &make<FourWire>},      {"7068", &make<FourWire>},      {"W947", &make<PerPhase>},
    {"W957", &make<PerPhase>},      {"L247", &make<SingleChannel>}, {"H257", &make<SingleChannel>},
    {"H247", &make<SingleChannel>}, {"Q257", &make<SingleChannel>}, {"Q657", &make<ThreePhaseCurrent>},
    {"N247", &make<Frequency>},     {"D905", &make<SwitchInputs>},
};

} // namespace

std::unique_ptr<Behaviour> makeBehaviour(const QByteArray& model)
{
    for (const ModelEntry& e : kModels)
        if (model == e.code)
            return e.make();
    // The comparison above is exact, letter case included, so "w247" ends up here and gets no
    // behaviour, just as an unknown code does.
    return nullptr;
}

QStringList modelCodes()
{
    QStringList codes;
    for (const ModelEntry& e : kModels)
        codes << QLatin1String(e.code);
    return codes;
}

} // namespace rx::sim
