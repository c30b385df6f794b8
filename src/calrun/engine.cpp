/*
 * Drives a calibration run as a state machine kept in m_stage. start() fills the record's heading,
 * beginPoint() has the setter set the source, onView() and checkTime() drive the settling, and
 * endSettling() turns the collected polls into a measurement. From there a point is either
 * finished or goes through offers and calibration frames back to settling, to be measured as left.
 * Setter and calibrator answer through callbacks tagged with a generation, so an answer meant for
 * an earlier one is dropped. Each ending goes through end(), which closes the record and emits it.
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
    QString said;
    Answer show(Icon, const QString&, const QString& text, Buttons buttons) override
    {
        // Each message replaces the one before, so the last text shown is the one kept.
        said = text;
        return buttons == Buttons::AbortRetryIgnore ? Answer::Abort : Answer::Ok;
    }
};

// Exact comparison with 100 %, by the quantity judged: at a point with voltage 100 and current 50,
// voltage readings qualify and current readings do not. Readings of other quantities never do.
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
    std::vector<RatedCode> found;
    for (const RatedCode& c : ratedCodes(window))
        if (c.measuredBox == box)
            found.push_back(c);
    if (found.empty())
        return std::nullopt;
    // Relies on the order ratedCodes() lists them in. With a single match the channel kind does
    // not matter.
    return found.size() > 1 && current ? found[1] : found[0];
}

Verdict verdictOf(const Measurement& m)
{
    std::vector<Verdict> v;
    for (const ReadingResult& r : m.readings)
        v.push_back(r.verdict);
    return worstOf(v);
}

} // namespace

void ManualSetter::set(const PlanPoint&, const QString& instruction, Done done)
{
    m_instruction = instruction;
    m_done = std::move(done);
}

void ManualSetter::abandon() { m_done = {}; }

void ManualSetter::confirm()
{
    if (!m_done)
        return;
    // The callback is taken out and m_done emptied before the call, because done() runs the engine
    // on and may lead to a new set(); clearing afterwards would wipe that new callback.
    Done done = std::move(m_done);
    m_done = {};
    done({});
}

QDateTime SystemRunClock::utc() const { return QDateTime::currentDateTimeUtc(); }

// Whole milliseconds, rounded down: 1 999 999 ns gives 1.
qint64 SystemRunClock::msecs() const { return monotonicNs() / 1000000; }

std::optional<QString> overdueQuestion(const StandardSource& source, const QDate& today)
{
    if (!source.dueDate.isValid())
        return QStringLiteral("标准源未填写校准有效期。仍要开始校准吗？证书上将注明。");
    // The due date itself still counts as valid; the question comes from the day after.
    if (today > source.dueDate)
        return QStringLiteral("标准源的校准已于 %1 到期。仍要开始校准吗？证书上将注明已过期。")
            .arg(source.dueDate.toString(Qt::ISODate));
    return std::nullopt;
}

RunEngine::RunEngine(Plan plan, RunSetup setup, PointSetter& setter, Calibrator* calibrator, const RunClock& clock,
                     QObject* parent)
    : QObject(parent), m_plan(std::move(plan)), m_setup(std::move(setup)), m_setter(setter), m_calibrator(calibrator),
      m_clock(clock)
{
}

RunEngine::~RunEngine()
{
    // Only in Setting can the setter still hold a callback of this run. The setter is used here,
    // so it must outlive the engine.
    if (m_stage == Stage::Setting)
        m_setter.abandon();
}

std::optional<QString> RunEngine::overdue() const
{
    // Due dates are compared with the local calendar day: at UTC+8, 17:00 UTC already belongs to
    // the next day.
    return overdueQuestion(m_setup.source, m_clock.utc().toLocalTime().date());
}

void RunEngine::setStage(Stage stage)
{
    // Stored before the signal, so a slot that asks stage() sees the new one.
    m_stage = stage;
    emit stageChanged(stage);
}

void RunEngine::start()
{
    // No path leads back to Idle, so an engine carries out one run only.
    if (m_stage != Stage::Idle)
        return;
    m_run.certificateNumber = m_setup.certificateNumber;
    m_run.kind = m_setup.kind;
    m_run.benchName = m_setup.benchName;
    m_run.benchVersion = m_setup.benchVersion;
    m_run.started = m_clock.utc();
    m_run.technician = m_setup.technician;
    m_run.model = m_setup.model;
    m_run.window = QString::fromLatin1(formName(m_plan.window));
    m_run.address = m_setup.address;
    m_run.baud = m_setup.baud;
    m_run.voltageRange = m_setup.ranges.voltage;
    m_run.currentRange = m_setup.ranges.current;
    m_run.source = m_setup.source;
    // The flag is set on the record's copy of the source; m_setup keeps what was passed in.
    m_run.source.overdue = overdue().has_value();
    m_run.planName = m_plan.name;
    m_run.planVersion = m_plan.version;
    m_run.rule = m_plan.rule;
    if (m_run.source.overdue) {
        setStage(Stage::ConfirmOverdue);
        return;
    }
    confirmOverdue();
}

void RunEngine::confirmOverdue()
{
    if (m_stage != Stage::Idle && m_stage != Stage::ConfirmOverdue)
        return;
    emit started(m_run);
    if (m_plan.points.empty()) {
        end(Stage::Finished, {});
        return;
    }
    m_index = 0;
    beginPoint();
}

void RunEngine::beginPoint()
{
    const PlanPoint& p = m_plan.points[std::size_t(m_index)];
    m_asLeft = false;
    m_offers.clear();
    m_instruction = instruction(m_plan.window, p, m_setup.ranges);
    m_point = PointResult{};
    m_point.id = p.id;
    m_point.instruction = m_instruction;
    setStage(Stage::Setting);
    // Stage and generation are in place before set() is called, since the setter may call done
    // before it returns. For the same reason nothing follows the call: by then the run may already
    // be settling.
    const unsigned generation = ++m_generation;
    m_setter.set(p, m_instruction, [self = QPointer(this), generation](const PointSetter::Outcome& outcome) {
        if (self)
            self->pointSet(generation, outcome);
    });
}

void RunEngine::pointSet(unsigned generation, const PointSetter::Outcome& outcome)
{
    // Drops an answer to a set that was skipped or cancelled, also when the engine has meanwhile
    // moved on to Setting for another point.
    if (generation != m_generation || m_stage != Stage::Setting)
        return;
    if (!outcome.ok)
        end(Stage::Stopped, QStringLiteral("标准源：") + outcome.error);
    else
        beginSettling();
}

void RunEngine::beginSettling()
{
    // A new Settling for each measurement, so the one after a calibration gets its full time limit
    // and shares no polls with the one before.
    m_settling = std::make_unique<Settling>(m_plan.settling, m_clock.msecs());
    m_polls.clear();
    m_lastReadings.clear();
    setStage(Stage::Settling);
    emit settlingProgress(0, m_settling->needed(), 0, m_settling->timeLimitMs());
}

void RunEngine::onView(const TickView& view)
{
    if (m_stage != Stage::Settling)
        return;
    const PlanPoint& p = m_plan.points[std::size_t(m_index)];
    std::vector<PollReading> readings = pollReadings(m_plan.window, view, p, m_setup.ranges);
    // A view without readings adds no poll, but the time limit must still run.
    if (readings.empty()) {
        checkTime();
        return;
    }
    const qint64 now = m_clock.msecs();
    m_lastReadings = readings;
    const Settling::State state = m_settling->feed(settleReadings(readings, m_plan.settling.spreadOfBand), now);
    m_polls.push_back(std::move(readings));
    // Drops the oldest polls until as many are left as the settling keeps: if it holds 3 and this
    // is the fourth, the first goes. measure() thus works on the polls the settling was decided
    // on.
    while (m_polls.size() > m_settling->polls().size())
        m_polls.erase(m_polls.begin());
    m_lastSettledView = view;
    emit settlingProgress(m_settling->consecutive(), m_settling->needed(), m_settling->elapsedMs(now),
                          m_settling->timeLimitMs());
    if (state != Settling::State::Waiting)
        endSettling(state == Settling::State::Settled);
}

void RunEngine::checkTime()
{
    if (m_stage != Stage::Settling)
        return;
    const qint64 now = m_clock.msecs();
    if (m_settling->at(now) == Settling::State::TimedOut) {
        emit settlingProgress(m_settling->consecutive(), m_settling->needed(), m_settling->elapsedMs(now),
                              m_settling->timeLimitMs());
        endSettling(false);
    }
}

void RunEngine::endSettling(bool settled)
{
    // After a timeout the polls gathered so far are measured too, marked as not settled; there may
    // be none.
    const Measurement m = measure(m_polls, m_plan.points[std::size_t(m_index)], m_plan.rule, m_setup.source,
                                  isFunctionalRun(m_plan.window), settled, m_clock.utc());
    // The measurement after a calibration finishes the point without new offers, so a point goes
    // through calibration at most once.
    if (m_asLeft) {
        m_point.asLeft = m;
        finishPoint();
        return;
    }
    m_point.asFound = m;
    offerOrFinish();
}

void RunEngine::offerOrFinish()
{
    const WindowDescription& window = windowDescription(m_plan.window);
    // Without polls there is no last reading to look at, and m_lastSettledView could still be that
    // of an earlier point.
    if (m_calibrator && window.commands.row(Command::RatedValue) && !m_polls.empty()) {
        const SourcePoint& s = m_plan.points[std::size_t(m_index)].source;
        QStringList text3;
        for (const QString& t : m_lastSettledView.text3)
            text3 << t;
        const std::vector<PollReading>& last = m_polls.back();
        for (std::size_t r = 0; r < last.size(); ++r) {
            // Index r must mean the same reading in the last poll and in asFound. Any verdict
            // other than Pass qualifies, not just a clear failure.
            if (m_point.asFound.readings[r].verdict == Verdict::Pass || !atRatedPoint(last[r].judged, s))
                continue;
            const std::optional<RatedCode> code =
                ratedCodeFor(window, last[r].box, singleChannelIsCurrent(m_setup.ranges));
            if (!code)
                continue;
            CalibrationOffer offer;
            offer.box = last[r].box;
            offer.reading = last[r].name;
            offer.code = QString::fromLatin1(code->code);
            // Made anew for each offer, so the text of one reading cannot become the refusal of
            // another.
            UnattendedMessages messages;
            offer.send = ratedValueCalibration(window, std::uint8_t(m_setup.address), offer.code, text3,
                                               m_lastSettledView.text1, m_lastSettledView.text2, messages);
            if (!offer.send)
                offer.refusal = messages.said.isEmpty() ? QStringLiteral("未生成校准帧") : messages.said;
            // An offer without a frame is listed as well, so that its refusal can be shown;
            // sendNext() passes over it.
            m_offers.push_back(offer);
        }
    }
    if (m_offers.empty()) {
        finishPoint();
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

void RunEngine::declineCalibration()
{
    if (m_stage == Stage::Offering)
        finishPoint();
}

void RunEngine::sendNext()
{
    while (m_sending < m_offers.size() && !m_offers[m_sending].send)
        ++m_sending;
    // Reached at once when no offer has a frame. Only a calibration actually recorded leads to a
    // second measurement; otherwise the point is finished with its as-found result.
    if (m_sending == m_offers.size()) {
        if (m_cancelPending) {
            finishPoint(false);
            end(Stage::Cancelled, QStringLiteral("技术员取消"));
        } else if (calibratedHere()) {
            m_asLeft = true;
            beginSettling();
        } else {
            finishPoint();
        }
        return;
    }
    const unsigned generation = m_generation;
    m_calibrator->send(*m_offers[m_sending].send, [self = QPointer(this), generation](const Calibrator::Reply& reply) {
        if (self)
            self->calibrationReplied(generation, reply);
    });
}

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
        // A count that is not a number is recorded as 0.
        c.count = reply.count.toInt();
        c.at = m_clock.utc();
        m_run.calibrations.push_back(c);
        emit calibrationSent(c);
    }
    // Moved on before sendNext(), which may get its reply, and so come back here, before it
    // returns.
    ++m_sending;
    sendNext();
}

bool RunEngine::calibratedHere() const
{
    // Matches by point id, so ids must be unique within a plan: a second point with the same id
    // would count as calibrated already.
    return std::any_of(m_run.calibrations.begin(), m_run.calibrations.end(),
                       [&](const CalibrationSent& c) { return c.point == m_point.id; });
}

void RunEngine::finishPoint(bool advance)
{
    // A point calibrated and not measured again has no verdict: its module is no longer the
    // one measured as found.
    if (m_point.asLeft)
        m_point.verdict = verdictOf(*m_point.asLeft);
    else
        m_point.verdict = calibratedHere() ? Verdict::NotMeasured : verdictOf(m_point.asFound);
    // Recorded before the signal, so a slot that reads run() finds the point there.
    m_run.points.push_back(m_point);
    emit pointFinished(m_index, m_point);
    if (!advance)
        return;
    ++m_index;
    m_offers.clear();
    if (std::size_t(m_index) < m_plan.points.size())
        beginPoint();
    else
        end(Stage::Finished, {});
}

void RunEngine::skip()
{
    // While frames are being sent a skip has no effect. At Offering it equals declining: the
    // as-found measurement is kept.
    switch (m_stage) {
    case Stage::Setting:
        m_setter.abandon();
        ++m_generation;
        m_point.asFound = Measurement{m_clock.utc(), 0, false, {}};
        finishPoint();
        break;
    case Stage::Settling:
        (m_asLeft ? m_point.asLeft : m_point.asFound) = Measurement{m_clock.utc(), 0, false, {}};
        finishPoint();
        break;
    case Stage::Offering: declineCalibration(); break;
    default: break;
    }
}

void RunEngine::cancel()
{
    switch (m_stage) {
    case Stage::Finished:
    case Stage::Cancelled:
    case Stage::Stopped: return;
    case Stage::Calibrating:
        // The frame on its way goes out all the same: the run ends once its reply is recorded.
        m_cancelPending = true;
        return;
    // A point whose source is still being set is not recorded at all; end() accounts for it by the
    // number of points.
    case Stage::Setting: m_setter.abandon(); break;
    case Stage::Offering:
    case Stage::Settling:
        // A point measured as found is kept; one being measured again after a calibration
        // keeps its calibration and is left without a verdict.
        if (m_stage == Stage::Offering || m_asLeft)
            finishPoint(false);
        break;
    default: break;
    }
    end(Stage::Cancelled, QStringLiteral("技术员取消"));
}

void RunEngine::end(Stage stage, const QString& reason)
{
    // Makes callbacks still outstanding stale.
    ++m_generation;
    m_offers.clear();
    m_run.ended = m_clock.utc();
    m_run.finished = stage == Stage::Finished;
    m_run.stopReason = reason;
    std::vector<Verdict> verdicts;
    for (const PointResult& p : m_run.points)
        verdicts.push_back(p.verdict);
    // Points never reached count as one NotMeasured in the overall verdict: a plan of 5 cancelled
    // after 3 recorded points is judged on those 3 verdicts plus one NotMeasured.
    if (m_run.points.size() < m_plan.points.size())
        verdicts.push_back(Verdict::NotMeasured);
    m_run.overall = worstOf(verdicts);
    setStage(stage);
    emit ended(m_run);
}

} // namespace rx::calrun
