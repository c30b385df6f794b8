#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace rx::sim {

struct Channel;
class Module;
class VirtualLine;

// The measuring channels of a module by the names its calibration commands give them: U and
// I on a single-phase module; Ua, Uc, Ia, Ic on a three-wire one; Ua, Ub, Uc, Ia, Ib, Ic on
// the four-wire ones; Ia, Ib, Ic on a three-phase current module; U (I on a current model) on
// a single-channel one. Other modules have none.
struct NamedChannel {
    QString name;
    Channel* channel = nullptr;
};
std::vector<NamedChannel> channelsOf(const Module& module);

// A channel's gain error in % of what it is given: +0.3 reads 0.3 % high.
double gainErrorPercent(const Channel& channel);
void setGainErrorPercent(Channel& channel, double percent);

// --gain ADDR:CHANNEL=PERCENT, as in --gain 1:U=-0.2 or --gain 3:Ub=+0.3.
struct GainOption {
    std::uint8_t address = 0;
    QString channel;
    double percent = 0;
};
bool parseGainOption(const QString& text, GainOption* gain, QString* why);
// Sets the gain error of the named channel of the module at the address.
bool applyGain(VirtualLine& line, const GainOption& gain, QString* why);

} // namespace rx::sim
