/*
 * Holds the steps that window decodes share around a polling tick: starting a view from the input,
 * recognising a reply, keeping its data bytes and emptying boxes whose reading overflowed.
 */
#include "testwin/view.h"

#include "link/frames.h"
#include "testwin/textforms.h"

namespace rx {

int OwnInputs::value(const char* name, int otherwise) const
{
    for (const auto& [n, v] : m_values)
        if (n == name)
            return v;
    return otherwise;
}

void OwnInputs::set(const char* name, int value)
{
    for (auto& [n, v] : m_values)
        if (n == name) {
            v = value;
            return;
        }
    m_values.emplace_back(name, value);
}

TickView carriedOver(const TickInput& in)
{
    TickView out;
    out.red = in.red;
    out.points = in.points;
    out.text1 = in.text1;
    out.text2 = in.text2;
    out.lastReplyData = in.lastReplyData;
    return out;
}

QString outOfBoundsText() { return QStringLiteral("量程超出范围，读数无法显示"); }

TickView withinBounds(TickView view)
{
    for (std::size_t i = 0; i < view.text3.size(); ++i) {
        if (!nonFiniteText(view.text3[i]))
            continue;
        view.text3[i].clear();
        view.red[i] = false;
        view.outOfBounds[i] = true;
        view.judged[i].reset(); // nothing shown, nothing judged
    }
    return view;
}

bool completeReply(const TickInput& in, int registers)
{
    // For 12 registers the size must be 5 + 2 x 12 = 29 bytes; surplus bytes after a good reply
    // fail here, though keptData accepts them.
    return in.reply.size() == 5 + 2 * registers && isReadReply(in.reply, in.address, registers);
}

QByteArray keptData(const TickInput& in, int registers)
{
    // Offset 3 skips address, function and count; the length leaves out the CRC.
    return isReadReply(in.reply, in.address, registers) ? in.reply.mid(3, 2 * registers) : in.lastReplyData;
}

} // namespace rx
