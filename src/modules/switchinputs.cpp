/*
 * Splits the low byte of the reply's register into two hexadecimal digits and turns each into four
 * label states, the low digit for labels 0 to 3 and the high digit for 4 to 7.
 */
#include "modules/switchinputs.h"

#include "testwin/codec.h"

namespace rx {

QString switchStateLabel(int index) { return QStringLiteral("LabKGL1(%1)").arg(index); }

QMap<QString, QString> kgxx(const QString& kg, int kbit)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    QMap<QString, QString> states;
    // Without the length test "12" would be found at index 1 and pass for the digit 1.
    const int value = kg.size() == 1 ? int(digits.indexOf(kg)) : -1;
    if (value < 0)
        return states;
    // Digit "A" is 1010 in binary, so with kbit 4 labels 5 and 7 get "1".
    for (int bit = 0; bit < 4; ++bit)
        states.insert(switchStateLabel(kbit + bit), (value >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
    return states;
}

TickView switchInputsTick(const TickInput& in)
{
    TickView out = carriedOver(in);
    if (!completeReply(in, kSwitchInputsRegisters))
        return out;
    out.complete = true;
    // The low byte as its byte text: one character is the low digit under a high digit "0".
    const QString s = dataByteText(in.reply.mid(3, 2), 2);
    const QString low = s.right(1);
    const QString high = s.size() == 1 ? QStringLiteral("0") : s.left(1);
    out.labels = kgxx(low, 0);
    out.labels.insert(kgxx(high, 4));
    return out;
}

} // namespace rx
