#pragma once
#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace rx::sim {

// Modbus exception codes a module answers with.
enum class ExceptionCode : std::uint8_t {
    IllegalFunction = 0x01,
    IllegalDataAddress = 0x02,
    IllegalDataValue = 0x03,
};

// Ways a module can be told to misbehave. They combine: a late, truncated reply is possible.
struct Faults {
    bool silent = false; // executes requests but never answers
    int lateMs = 0;      // the reply starts this long after the request
    int truncate = 0;    // the last k bytes of the reply are dropped
    int extra = 0;       // k bytes (0x00) are appended to the reply
    bool badCrc = false; // the reply's CRC bytes are inverted

    bool any() const { return silent || lateMs > 0 || truncate > 0 || extra > 0 || badCrc; }
    // The reply as it goes on the wire; empty when the module stays silent.
    QByteArray apply(QByteArray reply) const;
};

// A private 0xD3 command: short form (third byte 0x0A, no data) or long form (0x1A, with the
// three data bytes that follow its CRC).
struct PrivateCommand {
    static constexpr std::uint8_t kShort = 0x0A;
    static constexpr std::uint8_t kLong = 0x1A;
    std::uint8_t form = kShort;
    std::uint8_t sub = 0;
    std::array<std::uint8_t, 3> data{};

    bool isLong() const { return form == kLong; }
    // The 24-bit data value, most significant byte first.
    std::uint32_t value() const { return std::uint32_t(data[0]) << 16 | data[1] << 8 | data[2]; }
};

// What a model does with a private command: a reply of 'length' bytes (address, 0xD3, the
// sub-command, filler, CRC), or an exception reply.
struct PrivateResult {
    int length = 0;
    std::optional<ExceptionCode> error;

    static PrivateResult reply(int length) { return {length, std::nullopt}; }
    static PrivateResult refuse(ExceptionCode code) { return {0, code}; }
};

class Module;

// The behaviour of one model: how its measurement registers come about and which private
// commands it knows. Times are seconds of a monotonic clock.
class Behaviour {
public:
    virtual ~Behaviour() = default;

    // Brings the measurement registers (from 0x0010) up to date before a read.
    virtual void update(Module& module, double seconds) = 0;
    // A register write is checked for every register before any is stored; an exception
    // refuses the whole write.
    virtual std::optional<ExceptionCode> checkWrite(const Module& module, std::uint16_t reg, std::uint16_t value) const;
    // Called for each register after it has been stored.
    virtual void written(Module& module, std::uint16_t reg, std::uint16_t value, double seconds);
    virtual PrivateResult handlePrivate(Module& module, const PrivateCommand& command, double seconds);
};

// One module on the line: a holding register map 0x0000..0x00FF, with its address and speed
// code in register 0x0020 and its four-character model code in 0x0021..0x0022. A write of
// 0x0020 sets the address and speed; the module keeps them apart from the register, so that a
// behaviour may put a measurement there (the register then reads as that measurement).
class Module {
public:
    static constexpr int kRegisters = 0x100;
    static constexpr std::uint16_t kIdentity = 0x0020;
    static constexpr std::uint8_t kDefaultSpeedCode = 6; // 9600

    // A model code is four characters; a shorter one is padded with blanks.
    Module(std::uint8_t address, const QByteArray& model, std::unique_ptr<Behaviour> behaviour,
           std::uint8_t speedCode = kDefaultSpeedCode);

    std::uint8_t address() const { return m_address; }
    std::uint8_t speedCode() const { return m_speedCode; }
    // Also puts the identity into register 0x0020.
    void setIdentity(std::uint8_t address, std::uint8_t speedCode);
    const QByteArray& model() const { return m_model; }

    std::uint16_t reg(int r) const { return m_regs.at(std::size_t(r)); }
    void setReg(int r, std::uint16_t value) { m_regs.at(std::size_t(r)) = value; }
    // Two registers, most significant word first.
    void setReg32(int r, std::uint32_t value);

    Behaviour* behaviour() const { return m_behaviour.get(); }
    template <class T> T* behaviourAs() const { return dynamic_cast<T*>(m_behaviour.get()); }

    Faults faults;

    // Executes one request frame whose CRC has been checked and whose address is this
    // module's or 0. Returns the reply with its CRC, before faults; empty for none.
    QByteArray answer(const QByteArray& frame, double seconds);

private:
    QByteArray readRegisters(const QByteArray& frame, double seconds);
    QByteArray writeRegisters(const QByteArray& frame, double seconds);
    QByteArray privateCommand(const QByteArray& frame, double seconds);
    std::optional<ExceptionCode> checkWrite(std::uint16_t reg, std::uint16_t value) const;

    std::array<std::uint16_t, kRegisters> m_regs{};
    std::uint8_t m_address = 0;
    std::uint8_t m_speedCode = 0;
    QByteArray m_model;
    std::unique_ptr<Behaviour> m_behaviour;
};

// Address, function | 0x80, code, CRC.
QByteArray exceptionReply(std::uint8_t address, std::uint8_t function, ExceptionCode code);

} // namespace rx::sim
