/*
 * Names the measuring channels of a simulated module and sets their gain errors. parseGainOption
 * turns the option's text into a GainOption; applyGain then finds the module by address, looks for
 * the channel in the list from channelsOf and writes its hardware gain. Calibration is left alone,
 * so an error set here stays until a calibration corrects for it.
 */
#include "sim/gains.h"

#include <cmath>

#include "sim/channel.h"
#include "sim/power.h"
#include "sim/transducers.h"
#include "sim/virtualline.h"

namespace rx::sim {

std::vector<NamedChannel> channelsOf(const Module& module)
{
    // The pointers lead into the module's own behaviour and must not outlive it. They are writable
    // although the module is const, which applyGain relies on.
    std::vector<NamedChannel> out;
    if (auto* power = module.behaviourAs<PowerTransducer>()) {
        const int phases = power->layout().phases;
        // With two phases the second channel is named "c" but sits at index 1, so "Uc" is
        // voltageChannels[1] there and voltageChannels[2] with three phases.
        const char* const letters = phases == 1 ? "" : phases == 2 ? "ac" : "abc";
        for (const char kind : {'U', 'I'})
            for (int k = 0; k < phases; ++k) {
                QString name{QChar(QLatin1Char(kind))};
                if (phases > 1)
                    name += QLatin1Char(letters[k]);
                auto& channels = kind == 'U' ? power->voltageChannels : power->currentChannels;
                out.push_back({name, &channels[std::size_t(k)]});
            }
    } else if (auto* single = module.behaviourAs<SingleChannel>()) {
        out.push_back({SingleChannel::measuresCurrent(module.model()) ? QStringLiteral("I") : QStringLiteral("U"),
                       &single->channel});
    } else if (auto* currents = module.behaviourAs<ThreePhaseCurrent>()) {
        for (int k = 0; k < 3; ++k)
            out.push_back({QStringLiteral("I") + QLatin1Char("abc"[k]), &currents->phases[std::size_t(k)]});
    }
    return out;
}

// Looks at the hardware gain alone: 0.998 gives -0.2, whatever calibration has done since.
double gainErrorPercent(const Channel& channel) { return (channel.hardware.gain - 1.0) * 100.0; }

void setGainErrorPercent(Channel& channel, double percent) { channel.hardware.gain = 1.0 + percent / 100.0; }

bool parseGainOption(const QString& text, GainOption* gain, QString* why)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    bool addressOk = false, percentOk = false;
    // In "3:Ub=+0.3" the colon is at 1 and the '=' at 4, giving address 3, channel "Ub" and 0.3 %.
    // A missing part leaves its flag false or the channel empty, which the next check refuses.
    const uint address = colon > 0 ? text.left(colon).toUInt(&addressOk) : 0;
    const double percent = eq > colon ? text.mid(eq + 1).toDouble(&percentOk) : 0;
    const QString channel = eq > colon ? text.mid(colon + 1, eq - colon - 1) : QString();
    // The finite check is needed for NaN, which would pass the comparison with 50.
    if (!addressOk || address < 1 || address > 255 || channel.isEmpty() || !percentOk || !std::isfinite(percent)
        || std::abs(percent) >= 50) {
        *why =
            QStringLiteral("not ADDR:CHANNEL=PERCENT with an address 1..255 and a gain error under 50 %: %1").arg(text);
        return false;
    }
    *gain = {std::uint8_t(address), channel, percent};
    return true;
}

bool applyGain(VirtualLine& line, const GainOption& gain, QString* why)
{
    const Module* m = line.module(gain.address);
    if (!m) {
        *why = QStringLiteral("--gain: no module at address %1").arg(gain.address);
        return false;
    }
    QStringList names;
    for (const NamedChannel& c : channelsOf(*m)) {
        if (c.name.compare(gain.channel, Qt::CaseInsensitive) == 0) {
            // Replaces the earlier error rather than adding to it.
            setGainErrorPercent(*c.channel, gain.percent);
            return true;
        }
        names << c.name;
    }
    *why = names.isEmpty() ? QStringLiteral("--gain: the %1 at address %2 has no measuring channel")
                                 .arg(QString::fromLatin1(m->model()))
                                 .arg(gain.address)
                           : QStringLiteral("--gain: the %1 at address %2 has the channels %3, not %4")
                                 .arg(QString::fromLatin1(m->model()))
                                 .arg(gain.address)
                                 .arg(names.join(QStringLiteral(", ")), gain.channel);
    return false;
}

} // namespace rx::sim
