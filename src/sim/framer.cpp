#include "sim/framer.h"

#include "link/frames.h"

namespace rx::sim {
namespace {

// No Modbus RTU frame is longer; a stream of unknown bytes that grows past this is garbage.
constexpr int kMaxFrame = 256;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool isText(const QByteArray& b) { return b.size() >= 2 && b[0] == '&' && isHexDigit(b[1]); }

// The CRC of the first n bytes follows them, low byte first.
bool crcAfter(const QByteArray& frame, int n)
{
    return frame.size() >= n + 2 && withCrc(frame.left(n)) == frame.left(n + 2);
}

bool isLongPrivate(const QByteArray& b) { return b.size() == 9 && quint8(b[1]) == 0xD3 && b[2] == 0x1A; }

Framer::Frame check(const QByteArray& frame)
{
    Framer::Frame f;
    f.bytes = frame;
    f.text = isText(frame);
    if (f.text)
        f.valid = frame.size() == 4 && isHexDigit(frame[2]) && frame[3] == '\r';
    else if (isLongPrivate(frame))
        f.valid = crcAfter(frame, 4);
    else
        f.valid = frame.size() >= 4 && crcAfter(frame, int(frame.size()) - 2);
    return f;
}

} // namespace

int Framer::frameLength(const QByteArray& b)
{
    if (b.size() < 2)
        return 0;
    if (isText(b))
        return 4;
    switch (quint8(b[1])) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06: return 8;
    case 0x0F:
    case 0x10: return b.size() < 7 ? 0 : 9 + quint8(b[6]);
    case 0xD3:
        if (b.size() < 3)
            return 0;
        return b[2] == 0x0A ? 6 : b[2] == 0x1A ? 9 : -1;
    default: return -1;
    }
}

std::vector<Framer::Frame> Framer::feed(const QByteArray& bytes)
{
    std::vector<Frame> frames;
    if (m_discarding)
        return frames;
    m_buffer += bytes;
    for (;;) {
        const int length = frameLength(m_buffer);
        if (length <= 0 || m_buffer.size() < length)
            break;
        Frame f = check(m_buffer.left(length));
        if (!f.valid) {
            // The frame start is lost: the rest of the burst goes with it.
            f.bytes = m_buffer;
            m_buffer.clear();
            m_discarding = true;
            frames.push_back(std::move(f));
            break;
        }
        m_buffer.remove(0, length);
        frames.push_back(std::move(f));
    }
    if (m_buffer.size() > kMaxFrame) {
        frames.push_back(check(m_buffer));
        frames.back().valid = false;
        m_buffer.clear();
        m_discarding = true;
    }
    return frames;
}

std::vector<Framer::Frame> Framer::gap()
{
    std::vector<Frame> frames;
    m_discarding = false;
    if (m_buffer.isEmpty())
        return frames;
    Frame f = check(m_buffer);
    if (frameLength(m_buffer) != -1)
        f.valid = false; // a known length that was never reached
    m_buffer.clear();
    frames.push_back(std::move(f));
    return frames;
}

} // namespace rx::sim
