#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace rxfuzz {

// A fuzzer's input read field by field. Past its end every field reads as empty or 0, so any
// input is a valid one.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_bytes(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    std::uint8_t byte() { return m_pos < m_bytes.size() ? std::uint8_t(m_bytes[m_pos++]) : 0; }
    QByteArray bytes(qsizetype n)
    {
        const QByteArray b = m_bytes.mid(m_pos, n);
        m_pos += b.size();
        return b;
    }
    // A length byte, then that many bytes.
    QByteArray counted() { return bytes(byte()); }
    QString countedText() { return QString::fromUtf8(counted()); }
    QByteArray rest() { return bytes(m_bytes.size()); }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// The input cut at each line feed: texts typed, arguments given.
inline QList<QByteArray> lines(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
}

} // namespace rxfuzz
