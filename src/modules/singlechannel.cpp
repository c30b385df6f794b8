/*
 * Turns one polling reply into the view to show. The register is scaled by the range in Text1, and
 * with the automatic check on the shown reading is judged against the band of its point. An
 * incomplete reply returns before anything is decoded.
 */
#include "modules/singlechannel.h"

#include <algorithm>
#include <cmath>

#include "testwin/codec.h"
#include "testwin/textforms.h"

namespace rx {

const QStringList& singleChannelVoltEntries()
{
    static const QStringList entries{QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("20"),
                                     QStringLiteral("0")};
    return entries;
}

TickView singleChannelTick(const TickInput& in)
{
    TickView out = carriedOver(in);
    if (!completeReply(in, kSingleChannelRegisters))
        return out;
    out.complete = true;

    if (in.autoCheck)
        out.text1 = checkedRange(out.text1);
    const double range = numericValue(out.text1);
    const SignMagnitude v = signMagnitude16At(in.reply.mid(3, 2), 1);
    // With a range of 10 and a magnitude of 500 this is 500 * 10 / 10000 = 0.5.
    out.text3[1] = signedFixedText(v.sign, v.magnitude * range / 10000, 4);

    if (!in.autoCheck) {
        out.red[1] = false;
        return withinBounds(std::move(out));
    }
    const ChannelCheck check = checkChannel(Channel::Voltage, out.text3[1], range);
    out.points.volt = check.point;
    Judgement j = bandJudgement(numericValue(out.text3[1]), check.expected, check.band);
    j.voltPoint = check.point;
    j.fullScale = range;
    j.resolution = std::max(std::abs(range) / 10000, 0.0001);
    out.judged[1] = j;
    if (check.outOfBand) {
        // The suffix goes on last, because the judgement above reads this text as a number.
        out.text3[1] += QStringLiteral("超标");
        out.red[1] = true;
        out.text5 = QStringLiteral("电压超标");
    }
    return withinBounds(std::move(out));
}

} // namespace rx
