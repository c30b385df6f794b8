#pragma once
#include <QByteArray>
#include <memory>

#include "sim/module.h"

namespace rx::sim {

// The behaviour that a model code brings to its module, or none for a model whose
// measurement registers simply stay zero (every model still answers the scan).
std::unique_ptr<Behaviour> makeBehaviour(const QByteArray& model);

} // namespace rx::sim
