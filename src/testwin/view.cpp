#include "testwin/view.h"

#include "link/frames.h"
#include "testwin/textforms.h"

namespace rx {

const char* formName(WindowId window)
{
    switch (window) {
    case WindowId::Diagnost24: return "Diagnost24";
    case WindowId::Diagnost64: return "Diagnost64";
    case WindowId::Diagnost84: return "Diagnost84";
    case WindowId::Diagnost94: return "Diagnost94";
    case WindowId::DiagnostML24: return "DiagnostML24";
    case WindowId::DiagnostMQ64: return "DiagnostMQ64";
    case WindowId::DiagnostMN24: return "DiagnostMN24";
    case WindowId::DiagnostMD: return "DiagnostMD";
    }
    return "";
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
    }
    return view;
}

bool completeReply(const TickInput& in, int registers)
{
    return in.reply.size() == 5 + 2 * registers && isReadReply(in.reply, in.address, registers);
}

QByteArray keptData(const TickInput& in, int registers)
{
    return isReadReply(in.reply, in.address, registers) ? in.reply.mid(3, 2 * registers) : in.lastReplyData;
}

} // namespace rx
