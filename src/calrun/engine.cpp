/*
 * Drives a calibration run over a plan in up to three passes: the points are measured as found,
 * readings that did not pass are offered for calibration, and after a calibration the points are
 * measured again as left. For each point beginPoint() calls the setter, whose callback leads to
 * pointSet(); onView() then feeds the polls through settling and sampling until measured() records
 * the result, while an adjustment goes from settling to offers and frames instead. The stage
 * decides which calls have an effect, the pass and index say what is being worked on, and a
 * generation number makes late callbacks harmless. end() closes the record and announces it. The
 * record itself carries enough for resume() to work out where an unfinished run goes on.
 */
#include "calrun/engine.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "platform/clock.h"
#include "platform/platform.h"
#include "testwin/windows.h"

namespace rx::calrun {
namespace {

// The rated-value calibration asks about implausible signals and says when no calibration is
// needed. In a run nobody is asked: an implausible signal is not calibrated (Abort), and what
// the calibration would have said becomes the reason no frame is offered.
class UnattendedMessages final : public MessageBoxes {
public:
    // Holds the last text shown and stays empty when nothing was; offerOrNext() uses it as the
    // reason for a missing frame.
    QString said;
    Answer show(Icon, const QString&, const QString& text, Buttons buttons) override
    {
        said = text;
        return buttons == Buttons::AbortRetryIgnore ? Answer::Abort : Answer::Ok;
    }
};

// The source percentage that counts is the one of the reading's own quantity: with the source at
// 100 % voltage and 50 % current, a voltage reading is at its rated point and a current reading is
// not. Other quantities never are.
bool atRatedPoint(const Judgement& j, const SourcePoint& s)
{
    return (j.quantity == Quantity::Voltage && s.voltagePercent == 100)
           || (j.quantity == Quantity::Current && s.currentPercent == 100);
}

// The command-box code that calibrates a box. Where two codes name the same box (the
// single-channel window's "54" and "57"), the first is for a voltage channel, the second for
// a current one.
std::optional<RatedCode> ratedCodeFor(const WindowDescription& window, int box, bool current)
{
    // Keeps the order of ratedCodes(), on which the choice between two codes for one box rests.
    std::vector<RatedCode> found;
    for (const RatedCode& c : ratedCodes(window))
        if (c.measuredBox == box)
            found.push_back(c);
    if (found.empty())
        return std::nullopt;
    // The second code is taken only when there is one and the channel is a current one; a box with
    // a single code gets it whatever the channel.
    return found.size() > 1 && current ? found[1] : found[0];
}

// The reading a calibration was sent for, as its command names it ("额定值校正 54（A相电压）").
QString calibratedReading(const CalibrationSent& c)
{
    // For "额定值校正 54（A相电压）" the text after the opening bracket is "A相电压）", and dropping its last
    // character leaves "A相电压". Without a bracket the result is empty. calibrationReplied() writes
    // this form, so the two must change together: the check whether a reading has already been
    // calibrated depends on it.
    const qsizetype open = c.command.indexOf(QStringLiteral("（"));
    return open < 0 ? QString() : c.command.mid(open + 1).chopped(1);
}

} // namespace

// Nothing is driven here: the callback is kept until confirm() reports the point as set. A second
// call replaces the first one's callback.
void ManualSetter::set(const PlanPoint&, const QString& instruction, Done done)
{
    m_instruction = instruction;
    m_done = std::move(done);
}

// With the callback dropped, a later confirm() does nothing.
void ManualSetter::abandon() { m_done = {}; }

void ManualSetter::confirm()
{
    if (!m_done)
        return;
    // The member is emptied before the call because the callback can lead the engine to set() the
    // next point, which stores a new callback here; clearing afterwards would lose that one.
    Done done = std::move(m_done);
    m_done = {};
    done({});
}

QDateTime SystemRunClock::utc() const { return QDateTime::currentDateTimeUtc(); }

// Monotonic time, so that a change of the wall clock neither shortens nor stretches a time limit.
// The integer division drops the fraction: 1,999,999 ns gives 1 ms.
qint64 SystemRunClock::msecs() const { return monotonicNs() / 1000000; }

RunEngine::RunEngine(Plan plan, RunSetup setup, PointSetter& setter, Calibrator* calibrator, const RunClock& clock,
                     QObject* parent)
    : QObject(parent), m_plan(std::move(plan)), m_setup(std::move(setup)), m_setter(setter), m_calibrator(calibrator),
      m_clock(clock)
{
}

// Only while setting does the setter still hold a callback of this engine.
RunEngine::~RunEngine()
{
    if (m_stage == Stage::Setting)
        m_setter.abandon();
}

// Decides whether a point is worth setting again in the adjustment pass. It needs the as-found
// result of the point, and its answer changes as calibrations are recorded, so it is asked just
// before each visit.
bool RunEngine::owesAdjustment(int index) const
{
    const PointResult& p = m_run.points[std::size_t(index)];
    const SourcePoint& s = m_plan.points[std::size_t(index)].source;
    const auto calibrated = [this](const QString& reading) {
        return std::any_of(m_run.calibrations.begin(), m_run.calibrations.end(),
                           [&](const CalibrationSent& c) { return calibratedReading(c) == reading; });
    };
    // Anything but a pass counts, an uncertain verdict as well as a failure. A reading absent from
    // the as-found result does not count.
    const auto notPassed = [&](const QString& reading) {
        return std::any_of(p.asFound.readings.begin(), p.asFound.readings.end(),
                           [&](const ReadingResult& r) { return r.name == reading && r.verdict != Verdict::Pass; });
    };
    // The readings of the point's last poll as found: a channel that did not pass at its rated
    // point and has a code, not calibrated yet in this run.
    const auto polled = m_foundPolls.find(index);
    // A skipped point has an entry with no readings here, so it owes nothing.
    if (polled != m_foundPolls.end()) {
        const WindowDescription& window = windowDescription(m_plan.window);
        return std::any_of(polled->second.begin(), polled->second.end(), [&](const PollReading& r) {
            return notPassed(r.name) && !calibrated(r.name) && atRatedPoint(r.judged, s)
                   && ratedCodeFor(window, r.box, singleChannelIsCurrent(m_setup.ranges));
        });
    }
    // A run taken up again has no polls: a rated point where a reading not yet calibrated did
    // not pass.
    if (s.voltagePercent != 100 && s.currentPercent != 100)
        return false;
    // This test is coarser than the one with polls: at 100 % voltage and 50 % current, a current
    // reading that did not pass also brings the point back. offerOrNext() then applies the exact
    // conditions to fresh readings and moves on if nothing can be offered.
    return std::any_of(p.asFound.readings.begin(), p.asFound.readings.end(),
                       [&](const ReadingResult& r) { return r.verdict != Verdict::Pass && !calibrated(r.name); });
}

// The stage is stored before the signal, so a receiver that calls back into the engine meets the
// new stage.
void RunEngine::setStage(Stage stage)
{
    m_stage = stage;
    emit stageChanged(stage);
}

// Copies the setup and plan into the record, the plan also as JSON text, so the record can be read
// without either. resume() does not come here: it keeps the header the record already has.
void RunEngine::fillHeader()
{
    m_run.certificateNumber = m_setup.certificateNumber;
    m_run.kind = m_setup.kind;
    m_run.benchName = m_setup.benchName;
    m_run.benchVersion = m_setup.benchVersion;
    m_run.technician = m_setup.technician;
    m_run.model = m_setup.model;
    m_run.serial = m_setup.serial;
    m_run.asset = m_setup.asset;
    m_run.customer = m_setup.customer;
    m_run.lab = m_setup.lab;
    m_run.environment = m_setup.environment;
    m_run.window = QString::fromLatin1(formName(m_plan.window));
    m_run.address = m_setup.address;
    m_run.baud = m_setup.baud;
    m_run.voltageRange = m_setup.ranges.voltage;
    m_run.currentRange = m_setup.ranges.current;
    m_run.standard = m_setup.standard;
    m_run.planName = m_plan.name;
    m_run.planVersion = m_plan.version;
    m_run.planText = planJson(m_plan);
    m_run.rule = m_plan.rule;
}

void RunEngine::start()
{
    if (m_stage != Stage::Idle)
        return;
    fillHeader();
    m_run.started = m_clock.utc();
    emit started(m_run);
    // beginPoint() indexes the plan without a check, so an empty plan has to end here.
    if (m_plan.points.empty()) {
        end(Stage::Finished, {});
        return;
    }
    m_pass = Pass::AsFound;
    m_index = 0;
    beginPoint();
}

// Works out from the record which pass was interrupted. Fewer points than the plan means the
// as-found pass: with 3 of 5 recorded, it goes on at index 3. All points but no calibration means
// the adjustment starts afresh, and any as-left result means the as-left pass goes on at the first
// point without one.
void RunEngine::resume(const Run& unfinished)
{
    if (m_stage != Stage::Idle)
        return;
    m_run = unfinished;
    m_run.finished = false;
    m_run.ended = {};
    m_run.stopReason.clear();
    // The points of this plan only, in its order: a record of another plan has nothing to go on from.
    m_run.points.resize(std::min(m_run.points.size(), m_plan.points.size()));
    emit started(m_run);
    const int measured = int(m_run.points.size());
    if (measured < int(m_plan.points.size())) {
        m_pass = Pass::AsFound;
        m_index = measured;
        beginPoint();
        return;
    }
    if (m_run.calibrations.empty()) {
        asFoundDone();
        return;
    }
    const auto left =
        std::find_if(m_run.points.begin(), m_run.points.end(), [](const PointResult& p) { return !p.asLeft; });
    const bool asLeftBegun = std::any_of(m_run.points.begin(), m_run.points.end(),
                                         [](const PointResult& p) { return p.asLeft.has_value(); });
    if (asLeftBegun) {
        if (left == m_run.points.end())
            end(Stage::Finished, {});
        else
            beginAsLeft(int(left - m_run.points.begin()));
        return;
    }
    // The adjustment went part of the way: on from the point after the last one calibrated.
    int last = -1;
    // With calibrations at indexes 1 and 3 of six points, last becomes 3 and the queue holds 4 and
    // 5. If the queue stays empty, nextAdjustment() goes straight to the as-left pass, since
    // calibrations exist.
    for (std::size_t k = 0; k < m_run.points.size(); ++k)
        if (calibrated(m_run.points[k].id))
            last = int(k);
    m_pass = Pass::Adjustment;
    m_adjustments.clear();
    for (int k = last + 1; k < int(m_run.points.size()); ++k)
        m_adjustments.push_back(k);
    nextAdjustment();
}

// Starts the point at m_index for the current pass; both must be set beforehand and the index must
// lie within the plan.
void RunEngine::beginPoint()
{
    const PlanPoint& p = m_plan.points[std::size_t(m_index)];
    m_offers.clear();
    m_instruction = instruction(m_plan.window, p, m_setup.ranges);
    // As found, a new result is begun that joins the record only in measured(). In the later
    // passes the recorded result is copied, so the as-found values survive when the as-left ones
    // are added.
    if (m_pass == Pass::AsFound) {
        m_point = PointResult{};
        m_point.id = p.id;
        m_point.instruction = m_instruction;
    } else {
        m_point = m_run.points[std::size_t(m_index)];
    }
    // The stage comes before the call to the setter, because a setter may answer at once and
    // pointSet() accepts an answer only in this stage.
    setStage(Stage::Setting);
    // Each point gets a new number and its callback carries it, so an answer meant for an earlier
    // point is recognised and ignored.
    const unsigned generation = ++m_generation;
    m_setter.set(p, m_instruction, [self = QPointer(this), generation](const PointSetter::Outcome& outcome) {
        if (self)
            self->pointSet(generation, outcome);
    });
}

void RunEngine::pointSet(unsigned generation, const PointSetter::Outcome& outcome)
{
    if (generation != m_generation || m_stage != Stage::Setting)
        return;
    // A source that cannot be set stops the whole run, not just this point; the points measured so
    // far stay in the record.
    if (!outcome.ok)
        end(Stage::Stopped, QStringLiteral("标准源：") + outcome.error);
    else
        beginSettling();
}

void RunEngine::beginSettling()
{
    m_settling = std::make_unique<Settling>(m_plan.settling, m_clock.msecs());
    m_polls.clear();
    // Otherwise an adjustment could be offered from the readings of the previous point.
    m_lastReadings.clear();
    setStage(Stage::Settling);
    emit settlingProgress(0, m_settling->needed(), 0, m_settling->timeLimitMs());
}

// The polls that proved settling are not counted as samples, and sampling gets the full time limit
// anew.
void RunEngine::beginSampling()
{
    m_polls.clear();
    m_samplingSince = m_clock.msecs();
    setStage(Stage::Sampling);
    emit settlingProgress(0, m_plan.settling.samples, 0, m_plan.settling.timeLimitMs);
}

void RunEngine::emitProgress(qint64 now)
{
    if (m_stage == Stage::Sampling)
        emit settlingProgress(int(m_polls.size()), m_plan.settling.samples, now - m_samplingSince,
                              m_plan.settling.timeLimitMs);
    else
        emit settlingProgress(m_settling->consecutive(), m_settling->needed(), m_settling->elapsedMs(now),
                              m_settling->timeLimitMs());
}

void RunEngine::onView(const TickView& view)
{
    if (m_stage != Stage::Settling && m_stage != Stage::Sampling)
        return;
    const PlanPoint& p = m_plan.points[std::size_t(m_index)];
    std::vector<PollReading> readings = pollReadings(m_plan, view, p, m_setup.ranges);
    // A view without readings for this point still has to advance the time check, or a point that
    // delivers none would wait for as long as such views came.
    if (readings.empty()) {
        checkTime();
        return;
    }
    const qint64 now = m_clock.msecs();
    m_lastReadings = readings;
    m_lastView = view;
    if (m_stage == Stage::Sampling) {
        // Another set of readings than the samples so far (a reading judged now and not then):
        // the point has not settled after all.
        const auto sameBoxes = [](const std::vector<PollReading>& a, const std::vector<PollReading>& b) {
            // Given both ends, the comparison covers the length too, so a set that gained or lost
            // a reading counts as different. Order matters as well.
            return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                              [](const PollReading& x, const PollReading& y) { return x.box == y.box; });
        };
        if (!m_polls.empty() && !sameBoxes(m_polls.front(), readings)) {
            beginSettling();
            return;
        }
        m_polls.push_back(std::move(readings));
        emitProgress(now);
        // The count is checked before the time: with 10 samples asked for, the tenth completes the
        // point even if it arrives after the limit.
        if (int(m_polls.size()) >= m_plan.settling.samples)
            measured(measure(m_polls, m_plan, p, m_setup.ranges, m_setup.standard.standard, true, m_clock.utc()));
        else
            checkTime();
        return;
    }
    const Settling::State state = m_settling->feed(settleReadings(readings, m_plan.settling.spreadOfBand), now);
    m_polls.push_back(std::move(readings));
    // Keeps the raw polls in step with those the settling still holds, dropping the oldest first:
    // if it holds 1 and there are 4 here, three go. At a timeout these are what the point is
    // measured by.
    while (m_polls.size() > m_settling->polls().size())
        m_polls.erase(m_polls.begin());
    emitProgress(now);
    if (state != Settling::State::Waiting)
        settled(state == Settling::State::Settled);
}

// Ends a wait whose limit has passed without new readings; reaching the limit exactly is enough.
// Outside settling and sampling it does nothing.
void RunEngine::checkTime()
{
    const qint64 now = m_clock.msecs();
    if (m_stage == Stage::Sampling) {
        // Samples that do not come in time: the point is measured by those that did.
        if (now - m_samplingSince >= m_plan.settling.timeLimitMs)
            measured(measure(m_polls, m_plan, m_plan.points[std::size_t(m_index)], m_setup.ranges,
                             m_setup.standard.standard, false, m_clock.utc()));
        return;
    }
    if (m_stage != Stage::Settling)
        return;
    if (m_settling->at(now) == Settling::State::TimedOut) {
        emitProgress(now);
        settled(false);
    }
}

// Leaves the settling stage in one of three ways: an adjustment goes to its offers or the next
// point, a settled measurement to sampling, and one out of time is measured at once.
void RunEngine::settled(bool inTime)
{
    if (m_pass == Pass::Adjustment) {
        // The frames are made of the readings shown once they stand; readings that never
        // settled are not calibrated against.
        if (inTime)
            offerOrNext();
        else
            nextAdjustment();
        return;
    }
    if (inTime) {
        beginSampling();
        return;
    }
    // At the time limit the point is measured by the last polls that came, however they spread.
    measured(measure(m_polls, m_plan, m_plan.points[std::size_t(m_index)], m_setup.ranges, m_setup.standard.standard,
                     false, m_clock.utc()));
}

// Records the result of a point in the as-found or as-left pass and moves on. A skipped point
// comes through here too, with no readings, so that the indexes of record and plan stay aligned.
void RunEngine::measured(const Measurement& m)
{
    const std::size_t k = std::size_t(m_index);
    if (m_pass == Pass::AsFound) {
        m_point.asFound = m;
        m_point.verdict = verdictOf(m);
        m_run.points.push_back(m_point);
        // owesAdjustment() later needs the box and judgement of each reading, so the last raw poll
        // is kept. The entry is left empty when nothing was measured.
        m_foundPolls[m_index] = m.readings.empty() || m_polls.empty() ? std::vector<PollReading>{} : m_polls.back();
    } else {
        m_point.asLeft = m;
        // From here on the verdict of the point is that of its as-left state; the as-found
        // verdicts remain with their readings.
        m_point.verdict = verdictOf(m);
        m_run.points[k] = m_point;
    }
    emit pointFinished(m_index, m_run.points[k]);
    // A receiver of the signal may have cancelled the run; going on would start a point after its
    // end.
    if (m_stage == Stage::Cancelled || m_stage == Stage::Stopped)
        return;
    ++m_index;
    if (std::size_t(m_index) < m_plan.points.size())
        beginPoint();
    else if (m_pass == Pass::AsFound)
        asFoundDone();
    else
        end(Stage::Finished, {});
}

// Queues all points when there is a calibrator and the window has the rated-value command.
// Otherwise the queue stays empty and nextAdjustment() finishes the run with the as-found results.
void RunEngine::asFoundDone()
{
    m_adjustments.clear();
    const WindowDescription& window = windowDescription(m_plan.window);
    if (m_calibrator && window.commands.row(Command::RatedValue))
        for (int k = 0; k < int(m_run.points.size()); ++k)
            m_adjustments.push_back(k);
    m_pass = Pass::Adjustment;
    nextAdjustment();
}

void RunEngine::nextAdjustment()
{
    // A point is visited while it still owes an adjustment: a channel calibrated at an earlier
    // point is not calibrated again.
    while (!m_adjustments.empty()) {
        const int k = m_adjustments.front();
        // Taken off the queue before it is looked at, so a point whose offer is declined or whose
        // frame fails does not come round again in this pass.
        m_adjustments.erase(m_adjustments.begin());
        if (owesAdjustment(k)) {
            m_index = k;
            beginPoint();
            return;
        }
    }
    // One calibration is enough for the as-left pass to measure the whole plan again, including
    // the points that passed as found.
    if (!m_run.calibrations.empty()) {
        beginAsLeft(0);
        return;
    }
    // Nothing was adjusted: the module leaves as it was found.
    for (PointResult& p : m_run.points)
        p.asLeft = p.asFound;
    end(Stage::Finished, {});
}

void RunEngine::beginAsLeft(int from)
{
    m_pass = Pass::AsLeft;
    m_index = from;
    beginPoint();
}

// Builds the offers from the last readings of the settled point. A reading needs a reason to be
// adjusted, no earlier calibration in this run, its rated point and a code; if none qualifies, the
// run moves on without asking.
void RunEngine::offerOrNext()
{
    const WindowDescription& window = windowDescription(m_plan.window);
    m_offers.clear();
    if (!m_lastReadings.empty()) {
        const SourcePoint& s = m_plan.points[std::size_t(m_index)].source;
        QStringList text3;
        for (const QString& t : m_lastView.text3)
            text3 << t;
        const std::vector<ReadingResult>& found = m_point.asFound.readings;
        for (const PollReading& r : m_lastReadings) {
            const auto asFound =
                std::find_if(found.begin(), found.end(), [&](const ReadingResult& f) { return f.name == r.name; });
            // Either is enough: a reading that fails now, or one that did not pass as found even
            // if it looks good at this moment.
            const bool failing = r.judged.fails || (asFound != found.end() && asFound->verdict != Verdict::Pass);
            const bool done = std::any_of(m_run.calibrations.begin(), m_run.calibrations.end(),
                                          [&](const CalibrationSent& c) { return calibratedReading(c) == r.name; });
            if (!failing || done || !atRatedPoint(r.judged, s))
                continue;
            const std::optional<RatedCode> code = ratedCodeFor(window, r.box, singleChannelIsCurrent(m_setup.ranges));
            if (!code)
                continue;
            CalibrationOffer offer;
            offer.box = r.box;
            offer.reading = r.name;
            offer.code = QString::fromLatin1(code->code);
            UnattendedMessages messages;
            offer.send = ratedValueCalibration(window, std::uint8_t(m_setup.address), offer.code, text3,
                                               m_lastView.text1, m_lastView.text2, messages);
            // An offer without a frame stays in the list with its reason, so it can be shown;
            // sendNext() passes over it.
            if (!offer.send)
                offer.refusal = messages.said.isEmpty() ? QStringLiteral("未生成校准帧") : messages.said;
            m_offers.push_back(offer);
        }
    }
    if (m_offers.empty()) {
        nextAdjustment();
        return;
    }
    setStage(Stage::Offering);
}

void RunEngine::acceptCalibration()
{
    if (m_stage != Stage::Offering)
        return;
    m_sending = 0;
    setStage(Stage::Calibrating);
    sendNext();
}

// Turns down all offers of this point together; the remaining points are still visited.
void RunEngine::declineCalibration()
{
    if (m_stage != Stage::Offering)
        return;
    m_offers.clear();
    nextAdjustment();
}

// Sends one frame at a time: the next goes out only from calibrationReplied(). Offers without a
// frame are stepped over, so a list of refusals alone ends here at once.
void RunEngine::sendNext()
{
    while (m_sending < m_offers.size() && !m_offers[m_sending].send)
        ++m_sending;
    if (m_sending == m_offers.size()) {
        m_offers.clear();
        if (m_cancelPending)
            end(Stage::Cancelled, QStringLiteral("技术员取消"));
        else
            nextAdjustment();
        return;
    }
    const unsigned generation = m_generation;
    m_calibrator->send(*m_offers[m_sending].send, [self = QPointer(this), generation](const Calibrator::Reply& reply) {
        if (self)
            self->calibrationReplied(generation, reply);
    });
}

// Besides late answers, this rejects one that comes when no offer is left to match it with.
void RunEngine::calibrationReplied(unsigned generation, const Calibrator::Reply& reply)
{
    if (generation != m_generation || m_stage != Stage::Calibrating || m_sending >= m_offers.size())
        return;
    // A frame that did not go out is no calibration made; the next one is sent all the same.
    if (reply.error.isEmpty()) {
        const CalibrationOffer& offer = m_offers[m_sending];
        CalibrationSent c;
        c.point = m_point.id;
        c.command = QStringLiteral("额定值校正 %1（%2）").arg(offer.code, offer.reading);
        c.frame = offer.send->frame;
        c.reply = reply.bytes;
        c.count = reply.count.toInt();
        c.at = m_clock.utc();
        // Once recorded, the reading counts as calibrated and is not offered again at later
        // points. A frame that failed leaves no entry, so its reading may still be offered there.
        m_run.calibrations.push_back(c);
        emit calibrationSent(c);
    }
    ++m_sending;
    sendNext();
}

// Goes by point, not by reading: resume() uses it to find how far the adjustment had come.
bool RunEngine::calibrated(const QString& pointId) const
{
    return std::any_of(m_run.calibrations.begin(), m_run.calibrations.end(),
                       [&](const CalibrationSent& c) { return c.point == pointId; });
}

// In a measuring pass the point is recorded with zero polls and no readings; in the adjustment
// pass its result is left alone and the next point is taken. During calibration and outside a run
// the call has no effect.
void RunEngine::skip()
{
    switch (m_stage) {
    case Stage::Setting:
        m_setter.abandon();
        // Makes an answer of the setter that is already on its way stale.
        ++m_generation;
        [[fallthrough]];
    case Stage::Settling:
    case Stage::Sampling:
        if (m_pass == Pass::Adjustment)
            nextAdjustment();
        else
            measured(Measurement{m_clock.utc(), 0, false, {}});
        break;
    case Stage::Offering: declineCalibration(); break;
    default: break;
    }
}

void RunEngine::cancel()
{
    switch (m_stage) {
    case Stage::Idle:
    case Stage::Finished:
    case Stage::Cancelled:
    case Stage::Stopped: return;
    case Stage::Calibrating:
        // The frame on its way goes out all the same: the run ends once its reply is recorded.
        m_cancelPending = true;
        return;
    // The source is released only in this stage, the one in which it still owes an answer.
    case Stage::Setting: m_setter.abandon(); break;
    default: break;
    }
    end(Stage::Cancelled, QStringLiteral("技术员取消"));
}

// Closes the record for every outcome. The record is completed and judged before the stage changes
// and the signal goes out, so receivers get it in its final form.
void RunEngine::end(Stage stage, const QString& reason)
{
    // Callbacks still pending from the last point or frame no longer match and are ignored.
    ++m_generation;
    m_offers.clear();
    m_adjustments.clear();
    m_run.ended = m_clock.utc();
    m_run.finished = stage == Stage::Finished;
    m_run.stopReason = reason;
    // The flag says that points are missing: true for a run cancelled after 3 of 5 points, false
    // for one cancelled in the as-left pass, where all points are already recorded.
    judgeRun(m_run, m_run.points.size() < m_plan.points.size());
    setStage(stage);
    emit ended(m_run);
}

} // namespace rx::calrun
