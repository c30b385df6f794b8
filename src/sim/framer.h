#pragma once
#include <QByteArray>
#include <vector>

namespace rx::sim {

// Cuts the byte stream that reaches a slave into request frames. The length of a frame is
// known from its first bytes for the functions a module meets (03: 8 bytes; 0x10: 7 + byte
// count + 2; private 0xD3: 6 bytes with third byte 0x0A, 9 bytes with 0x1A; the text line
// "&", two hex digits, carriage return: 4 bytes), so a frame is complete as soon as its last
// byte is in. A frame of any other function ends at the next gap in the stream (3.5
// character times of silence), and a gap also drops a partial frame. After a frame with a
// bad CRC everything is dropped up to the next gap, as a slave that lost the frame start.
class Framer {
public:
    struct Frame {
        QByteArray bytes;
        bool valid = false; // CRC right, or the text line ends in a carriage return
        bool text = false;  // the "&" text line
    };

    // The frames that the received bytes complete, good and bad, in order.
    std::vector<Frame> feed(const QByteArray& bytes);
    // The line went quiet: ends a frame of unknown length, or drops a partial one.
    std::vector<Frame> gap();
    // Whether a gap would change anything (a partial frame, or bytes being dropped).
    bool waitingForGap() const { return m_discarding || !m_buffer.isEmpty(); }

    // The whole length of the frame that starts the bytes: 0 when more bytes are needed to
    // tell, -1 when its length is not known by its header.
    static int frameLength(const QByteArray& bytes);

private:
    QByteArray m_buffer;
    bool m_discarding = false;
};

} // namespace rx::sim
