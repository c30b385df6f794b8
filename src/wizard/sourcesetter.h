#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "calrun/engine.h"
#include "calrun/plan.h"
#include "source/profile.h"
#include "source/standardsource.h"

namespace rx::wizard {

// The points of a plan as the standard source is to give them: the plan says them in % of the
// window's ranges, the source is told each quantity with the range it is a share of.

// What a source's profile lets the run ask of it besides the levels.
struct SourceAbilities {
    bool output = true;    // it switches its output on and off
    bool frequency = true; // it sets the frequency
    bool session = false;  // it has an init sequence or an identity to check before the first point
};
SourceAbilities abilitiesOf(const source::SourceProfile& profile);

// How a window kind's module is wired to the source: single-phase for Diagnost24 and
// DiagnostML24, three-wire for Diagnost64, four-wire for Diagnost84 and Diagnost94; none
// for the others.
std::optional<source::Wiring> wiringOf(WindowId window);

// The source's point for a plan point on a window kind: on the power windows voltage,
// current, phase angle and (where the source sets it, or the point is not at 50 Hz) the
// frequency; on DiagnostML24 the one channel, a current where the window's one range is a
// current's; on DiagnostMD the switch inputs. Each with the window's wiring.
source::SourcePoint sourcePointFor(WindowId window, const calrun::SourcePoint& point, const calrun::Ranges& ranges,
                                   const SourceAbilities& abilities);
source::Ranges sourceRangesFor(const calrun::Ranges& ranges);

// Sets each point of a run through the standard source and switches its output on after the
// first point stands. A point the source refuses or does not answer ends with the source's
// own text; the output is then left as it was until the run ends.
class SourceSetter final : public calrun::PointSetter {
public:
    SourceSetter(source::StandardSource& source, WindowId window, calrun::Ranges ranges, SourceAbilities abilities);
    ~SourceSetter() override;

    // Begins the source's session (its init sequence, its identity checked): done with the
    // source's identity or why it failed. The first set() begins it where no one has and the
    // profile has a session to begin; a session that fails to begin fails that point.
    void begin(source::StandardSource::Begun done);
    void set(const calrun::PlanPoint& point, const QString& instruction, Done done) override;
    void abandon() override;
    // The run has ended, however: the session's end, the output off when the run switched it
    // on and the profile's teardown (done at once when the run reached the source not at all).
    void switchOff(source::StandardSource::Done done);

private:
    struct Alive {};
    void setPoint(const calrun::PlanPoint& point, Done done);
    source::StandardSource& m_source;
    WindowId m_window;
    calrun::Ranges m_ranges;
    SourceAbilities m_abilities;
    bool m_on = false;    // the output was asked on
    bool m_begun = false; // the session was asked to begin
    std::shared_ptr<Alive> m_alive = std::make_shared<Alive>();
};

} // namespace rx::wizard
