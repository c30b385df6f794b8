/*
 * Translates plan points into the standard source's terms and drives the source through a run. A
 * set() begins the session first where the profile needs one, then sets the point, then switches
 * the output on once; switchOff() ends it all. Each callback holds a weak reference to m_alive and
 * is dropped once that token is replaced or the setter is gone.
 */
#include "wizard/sourcesetter.h"

namespace rx::wizard {

SourceAbilities abilitiesOf(const source::SourceProfile& profile)
{
    // Switching counts as an ability only with both the on and the off command, since an output
    // switched on must also be switched off again.
    return {!profile.outputOn.isEmpty() && !profile.outputOff.isEmpty(), !profile.frequency.isEmpty(),
            !profile.init.isEmpty() || !profile.identity.isEmpty()};
}

std::optional<source::Wiring> wiringOf(WindowId window)
{
    switch (window) {
    case WindowId::Diagnost24:
    case WindowId::DiagnostML24: return source::Wiring::SinglePhase;
    case WindowId::Diagnost64: return source::Wiring::ThreeWire;
    case WindowId::Diagnost84:
    case WindowId::Diagnost94: return source::Wiring::FourWire;
    case WindowId::DiagnostMQ64:
    case WindowId::DiagnostMN24:
    case WindowId::DiagnostMD: break;
    }
    return std::nullopt;
}

source::SourcePoint sourcePointFor(WindowId window, const calrun::SourcePoint& point, const calrun::Ranges& ranges,
                                   const SourceAbilities& abilities)
{
    source::SourcePoint s;
    switch (window) {
    case WindowId::DiagnostMD: s.switchInputs = point.inputs.value_or(0); break;
    // The plan keeps the single channel's level in voltagePercent even when the window's range is
    // a current's; only its destination changes here.
    case WindowId::DiagnostML24:
        (calrun::singleChannelIsCurrent(ranges) ? s.currentPercent : s.voltagePercent) = point.voltagePercent;
        break;
    default:
        s.voltagePercent = point.voltagePercent;
        s.currentPercent = point.currentPercent;
        s.phase = source::Phase::angle(point.phaseDeg);
        // A 60 Hz point carries its frequency even for a source without that ability, while a 50
        // Hz point leaves it unset there.
        if (abilities.frequency || point.frequencyHz != 50)
            s.frequencyHz = point.frequencyHz;
        break;
    }
    s.wiring = wiringOf(window);
    return s;
}

source::Ranges sourceRangesFor(const calrun::Ranges& ranges) { return {ranges.voltage, ranges.current}; }

SourceSetter::SourceSetter(source::StandardSource& source, WindowId window, calrun::Ranges ranges,
                           SourceAbilities abilities)
    : m_source(source), m_window(window), m_ranges(ranges), m_abilities(abilities)
{
}

SourceSetter::~SourceSetter() = default;

void SourceSetter::begin(source::StandardSource::Begun done)
{
    // Set at the request, not at the answer, so switchOff() also ends a session whose begin failed
    // or was abandoned.
    m_begun = true;
    std::weak_ptr<Alive> alive = m_alive;
    m_source.begin([alive, done = std::move(done)](bool ok, const QString& text) {
        if (!alive.expired())
            done(ok, text);
    });
}

void SourceSetter::set(const calrun::PlanPoint& point, const QString&, Done done)
{
    if (m_begun || !m_abilities.session) {
        setPoint(point, std::move(done));
        return;
    }
    // Capturing this is sound because begin() runs the callback only while the token it took is
    // alive.
    begin([this, point, done](bool ok, const QString& error) {
        if (ok)
            setPoint(point, done);
        else
            done({false, error});
    });
}

void SourceSetter::setPoint(const calrun::PlanPoint& point, Done done)
{
    std::weak_ptr<Alive> alive = m_alive;
    const source::SourcePoint s = sourcePointFor(m_window, point.source, m_ranges, m_abilities);
    m_source.setPoint(s, sourceRangesFor(m_ranges), [this, alive, done](bool ok, const QString& error) {
        // This test must come first: the setter may be gone, and m_on and m_abilities below belong
        // to it.
        if (alive.expired())
            return;
        if (!ok || m_on || !m_abilities.output) {
            done({ok, error});
            return;
        }
        m_on = true; // off again at the end, also if this request is abandoned
        m_source.setOutput(true, [alive, done](bool ok, const QString& error) {
            if (!alive.expired())
                done({ok, error});
        });
    });
}

void SourceSetter::abandon()
{
    m_source.cancel();
    // Replacing the only owner expires every weak reference taken so far, while later requests
    // take the new token. m_on and m_begun stay, so switchOff() still has its work.
    m_alive = std::make_shared<Alive>(); // what the source still has for us is dropped
}

void SourceSetter::switchOff(source::StandardSource::Done done)
{
    if (!m_on && !m_begun) {
        done(true, {});
        return;
    }
    // Cleared before the end is asked for, so a second call finds nothing to do and answers at
    // once.
    m_on = m_begun = false;
    m_source.end(std::move(done));
}

} // namespace rx::wizard
