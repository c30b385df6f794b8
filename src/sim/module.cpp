/*
 * Plays one module's part in the exchange of frames: the function code selects a register read, a
 * register write or a private command, and each of these ends in a reply with its CRC or in an
 * exception reply. The register array is the state they share; the behaviour refreshes it before a
 * read and is told of each register a write has stored. A write is checked in full first, so a
 * refusal leaves the registers as they were. Faults are applied to the finished reply in a
 * separate step.
 */
#include "sim/module.h"

#include "link/frames.h"

namespace rx::sim {
namespace {

constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kWrite = 0x10;
constexpr std::uint8_t kPrivate = 0xD3;

// Largest counts of one read and one write.
constexpr int kMaxRead = 125;
// Doubled, either count still fits the single byte that carries the data length: 2 * 125 = 250 and
// 2 * 123 = 246.
constexpr int kMaxWrite = 123;

// The quint8 casts keep a byte of 0x80 or more from being sign-extended where char is signed. The
// bytes 0x01 0x90 give 400. The caller makes sure that at + 1 lies inside b.
std::uint16_t word(const QByteArray& b, int at) { return std::uint16_t(quint8(b[at]) << 8 | quint8(b[at + 1])); }

void appendWord(QByteArray& b, std::uint16_t w)
{
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
}

bool validSpeedCode(std::uint8_t code) { return code >= 3 && code <= 9; }

} // namespace

QByteArray Faults::apply(QByteArray reply) const
{
    if (silent || reply.isEmpty())
        return {};
    // The CRC is inverted while it still ends the reply; after dropping or appending bytes, the
    // last two would be others.
    if (badCrc && reply.size() >= 2) {
        reply[reply.size() - 1] = char(~quint8(reply[reply.size() - 1]));
        reply[reply.size() - 2] = char(~quint8(reply[reply.size() - 2]));
    }
    // Chopping stops at an empty reply, and the extra bytes still follow: 5 bytes with truncate 9
    // and extra 2 leave two zero bytes.
    if (truncate > 0)
        reply.chop(std::min<qsizetype>(truncate, reply.size()));
    if (extra > 0)
        reply.append(QByteArray(extra, '\0'));
    return reply;
}

std::optional<ExceptionCode> Behaviour::checkWrite(const Module&, std::uint16_t, std::uint16_t) const
{
    return std::nullopt;
}

void Behaviour::written(Module&, std::uint16_t, std::uint16_t, double) {}

PrivateResult Behaviour::handlePrivate(Module&, const PrivateCommand&, double)
{
    return PrivateResult::refuse(ExceptionCode::IllegalFunction);
}

Module::Module(std::uint8_t address, const QByteArray& model, std::unique_ptr<Behaviour> behaviour,
               std::uint8_t speedCode)
    : m_model(model.left(4).leftJustified(4, ' ')), m_behaviour(std::move(behaviour))
{
    setIdentity(address, speedCode);
    // W247 becomes 0x5732 and 0x3437. The code has been padded to four bytes by now, so both words
    // exist.
    m_regs[kIdentity + 1] = word(m_model, 0);
    m_regs[kIdentity + 2] = word(m_model, 2);
}

// Address 10 with speed code 6 puts 0x0A06 into the register.
void Module::setIdentity(std::uint8_t address, std::uint8_t speedCode)
{
    m_address = address;
    m_speedCode = speedCode;
    m_regs[kIdentity] = std::uint16_t(address << 8 | speedCode);
}

void Module::setReg32(int r, std::uint32_t value)
{
    setReg(r, std::uint16_t(value >> 16));
    setReg(r + 1, std::uint16_t(value & 0xFFFF));
}

// The top bit marks the exception: a refused read, 0x03, comes back as 0x83.
QByteArray exceptionReply(std::uint8_t address, std::uint8_t function, ExceptionCode code)
{
    QByteArray body;
    body.append(char(address));
    body.append(char(function | 0x80));
    body.append(char(code));
    return withCrc(body);
}

QByteArray Module::answer(const QByteArray& frame, double seconds)
{
    // privateCommand() reads bytes 2 and 3 before it looks at the size, so four bytes are the
    // least that may pass.
    if (frame.size() < 4)
        return {};
    switch (quint8(frame[1])) {
    case kRead: return readRegisters(frame, seconds);
    case kWrite: return writeRegisters(frame, seconds);
    case kPrivate: return privateCommand(frame, seconds);
    default: return exceptionReply(quint8(frame[0]), quint8(frame[1]), ExceptionCode::IllegalFunction);
    }
}

QByteArray Module::readRegisters(const QByteArray& frame, double seconds)
{
    const std::uint8_t addr = quint8(frame[0]);
    if (frame.size() != 8)
        return exceptionReply(addr, kRead, ExceptionCode::IllegalDataValue);
    const int start = word(frame, 2);
    const int count = word(frame, 4);
    if (count < 1 || count > kMaxRead)
        return exceptionReply(addr, kRead, ExceptionCode::IllegalDataValue);
    // Both are ints, so the sum cannot wrap. A start of 0xF0 with 16 registers just fits; 0xF1
    // with 16 is refused.
    if (start + count > kRegisters)
        return exceptionReply(addr, kRead, ExceptionCode::IllegalDataAddress);
    // Runs after the checks, so a refused read does not touch the behaviour.
    if (m_behaviour)
        m_behaviour->update(*this, seconds);
    QByteArray body;
    body.append(char(addr));
    body.append(char(kRead));
    body.append(char(2 * count));
    for (int r = start; r < start + count; ++r)
        appendWord(body, m_regs[std::size_t(r)]);
    return withCrc(body);
}

// The three identity registers are decided here, without asking the behaviour. A value of 0x0A06
// for the first passes as address 10 with speed code 6; 0x0006 is refused for its zero address.
std::optional<ExceptionCode> Module::checkWrite(std::uint16_t reg, std::uint16_t value) const
{
    if (reg == kIdentity) {
        const std::uint8_t newAddress = std::uint8_t(value >> 8);
        if (newAddress == 0 || !validSpeedCode(std::uint8_t(value & 0xFF)))
            return ExceptionCode::IllegalDataValue;
        return std::nullopt;
    }
    if (reg == kIdentity + 1 || reg == kIdentity + 2) // the model code is fixed
        return ExceptionCode::IllegalDataAddress;
    if (m_behaviour)
        return m_behaviour->checkWrite(*this, reg, value);
    return std::nullopt;
}

QByteArray Module::writeRegisters(const QByteArray& frame, double seconds)
{
    const std::uint8_t addr = quint8(frame[0]);
    if (frame.size() < 9)
        return exceptionReply(addr, kWrite, ExceptionCode::IllegalDataValue);
    const int start = word(frame, 2);
    const int count = word(frame, 4);
    const int byteCount = quint8(frame[6]);
    // Seven bytes come before the data and two of CRC after it, so writing one register takes 9 +
    // 2 = 11 bytes.
    if (count < 1 || count > kMaxWrite || byteCount != 2 * count || frame.size() != 9 + byteCount)
        return exceptionReply(addr, kWrite, ExceptionCode::IllegalDataValue);
    if (start + count > kRegisters)
        return exceptionReply(addr, kWrite, ExceptionCode::IllegalDataAddress);
    for (int i = 0; i < count; ++i)
        if (const auto refused = checkWrite(std::uint16_t(start + i), word(frame, 7 + 2 * i)))
            return exceptionReply(addr, kWrite, *refused);
    for (int i = 0; i < count; ++i) {
        const std::uint16_t reg = std::uint16_t(start + i);
        const std::uint16_t value = word(frame, 7 + 2 * i);
        // A new address in 0x0020 takes effect now; the reply below still carries the
        // address the request came to.
        if (reg == kIdentity)
            setIdentity(std::uint8_t(value >> 8), std::uint8_t(value & 0xFF));
        else
            m_regs[reg] = value;
        if (m_behaviour)
            m_behaviour->written(*this, reg, value, seconds);
    }
    // The reply repeats address, function, start and count from the request, and gets a CRC of its
    // own.
    return withCrc(frame.left(6));
}

QByteArray Module::privateCommand(const QByteArray& frame, double seconds)
{
    const std::uint8_t addr = quint8(frame[0]);
    PrivateCommand command;
    command.form = quint8(frame[2]);
    command.sub = quint8(frame[3]);
    const bool shortForm = command.form == PrivateCommand::kShort && frame.size() == 6;
    const bool longForm = command.form == PrivateCommand::kLong && frame.size() == 9;
    if (!shortForm && !longForm)
        return exceptionReply(addr, kPrivate, ExceptionCode::IllegalFunction);
    // Bytes 4 and 5 hold the CRC, so the data starts at 6.
    if (longForm)
        command.data = {quint8(frame[6]), quint8(frame[7]), quint8(frame[8])};
    const PrivateResult result = m_behaviour ? m_behaviour->handlePrivate(*this, command, seconds)
                                             : PrivateResult::refuse(ExceptionCode::IllegalFunction);
    if (result.error)
        return exceptionReply(addr, kPrivate, *result.error);
    // The length includes the CRC that withCrc() adds, hence the - 2. A length of 8 gives six
    // bytes here, three of them zero filler; the minimum of 3 keeps room for the bytes set below.
    QByteArray body(std::max(3, result.length - 2), '\0');
    body[0] = char(addr);
    body[1] = char(kPrivate);
    body[2] = char(command.sub);
    return withCrc(body);
}

} // namespace rx::sim
