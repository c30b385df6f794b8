#include "sim/switchinputs.h"

namespace rx::sim {
namespace {

// The bit of input k; none for a number that is no input.
std::uint8_t bit(int k) { return k >= 1 && k <= SwitchInputs::kInputs ? std::uint8_t(1u << (k - 1)) : 0; }

} // namespace

bool SwitchInputs::closed(int k) const { return (m_inputs & bit(k)) != 0; }

void SwitchInputs::setInput(int k, bool closed)
{
    m_inputs = closed ? std::uint8_t(m_inputs | bit(k)) : std::uint8_t(m_inputs & ~bit(k));
}

void SwitchInputs::update(Module& module, double)
{
    module.setReg(0x0000, m_inputs);
    module.setReg(0x0010, m_inputs);
}

} // namespace rx::sim
