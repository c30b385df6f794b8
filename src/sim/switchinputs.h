#pragma once
#include <cstdint>

#include "sim/module.h"

namespace rx::sim {

// The eight-channel switch-input module D905.
//
// Register 0x0010: the inputs in the low byte, bit k-1 for input k (bit 0 is input 1), set
// for a closed input; the high byte is zero. Register 0x0000 holds the same word, where the
// switch-input window reads it when set to the module maker's own protocol. No private
// commands.
class SwitchInputs : public Behaviour {
public:
    static constexpr int kInputs = 8;

    std::uint8_t inputs() const { return m_inputs; }
    void setInputs(std::uint8_t inputs) { m_inputs = inputs; }
    // Input k is 1..8; other numbers are no input (never closed, setting them does nothing).
    bool closed(int k) const;
    void setInput(int k, bool closed);

    void update(Module& module, double seconds) override;

private:
    std::uint8_t m_inputs = 0;
};

} // namespace rx::sim
