#pragma once
#include <QByteArray>
#include <QStringList>
#include <memory>

#include "sim/module.h"

namespace rx::sim {

// The behaviour that a model code brings to its module, or none for a model whose
// measurement registers simply stay zero (every model still answers the scan).
std::unique_ptr<Behaviour> makeBehaviour(const QByteArray& model);

// The model codes with a behaviour of their own, in the order of the table.
QStringList modelCodes();

} // namespace rx::sim
