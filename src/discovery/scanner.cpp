#include "discovery/scanner.h"

#include <limits>

#include "link/line.h"
#include "platform/clock.h"

namespace rx {
namespace {

qint64 nowMs() { return monotonicNs() / 1'000'000; }

// Who started the scan's exchanges, as the traffic monitor shows it.
const QString kScanPurpose = QStringLiteral("搜索");

} // namespace

Scanner::Scanner(Line& line, int first, int last, int fastLimitMs, QObject* parent)
    : QObject(parent), m_line(line), m_first(first), m_last(last), m_pass(fastLimitMs > 0 ? Pass::Fast : Pass::Normal),
      m_fastLimitMs(fastLimitMs), m_next(first)
{
    m_timer = new LineTimer(
        m_line, this, [this] { probe(m_next, 0); }, this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(100);

    // A port lost mid-scan ends the scan as Stop does: nothing more can be sent.
    connect(&m_line, &Line::lineLost, this, &Scanner::stop);
    // Between two fast probes another window's exchange may take or discard late replies.
    connect(&m_line, &Line::frameSent, this, [this] {
        if (m_pass == Pass::Fast && !m_probing && !m_ended)
            m_second.otherExchange();
    });
}

Scanner::~Scanner() { m_line.cancel(this); }

void Scanner::start()
{
    if (m_ended || m_elapsed.isValid())
        return;
    m_elapsed.start();
    if (m_pass == Pass::Fast)
        postProbe();
    else
        m_timer->setEnabled(true);
}

// One probe; a time limit of 0 is the normal one.
void Scanner::probe(int address, int timeLimitMs)
{
    emit probing(address);
    m_probing = true;
    Request probe = scanRequest(std::uint8_t(address), timeLimitMs);
    probe.purpose = kScanPurpose;
    m_line.exchange(probe, [this](const QByteArray& reply) { probed(reply); });
}

int Scanner::probedAddress() const { return m_pass == Pass::Second ? m_again[m_againAt] : m_next; }

void Scanner::probed(const QByteArray& reply)
{
    m_probing = false;
    const int address = probedAddress();
    const auto model = modelCodeFromScanReply(reply, std::uint8_t(address));
    if (model) {
        m_found = true;
        emit moduleFound(address, *model);
    }
    if (m_pass == Pass::Fast)
        m_second.taken(reply, model.has_value(), nowMs());
    if (m_pass == Pass::Second)
        ++m_againAt;
    else
        ++m_next;
    ++m_probed;
    emit progressed();
    if (m_stopRequested) {
        finish(true);
        return;
    }
    switch (m_pass) {
    case Pass::Normal:
        if (m_next == m_last + 1)
            finish(false);
        break;
    case Pass::Fast:
        if (m_next == m_last + 1)
            listen();
        else
            postProbe();
        break;
    case Pass::Second:
        if (m_againAt == m_again.size())
            finish(false);
        else
            postProbe();
        break;
    }
}

// The next probe of the fast or second pass, as a job of its own: it goes out as soon as the
// line is free, after whatever other windows have queued meanwhile.
void Scanner::postProbe()
{
    m_line.post(this, this, [this] {
        if (m_ended)
            return;
        if (m_pass == Pass::Fast) {
            m_second.started(m_next, nowMs());
            probe(m_next, m_fastLimitMs);
        } else {
            probe(m_again[m_againAt], 0);
        }
    });
}

// After the last fast probe the line stays held, with nothing sent, until no late reply to an
// unanswered probe can still come; what comes meanwhile is judged as between two probes.
void Scanner::listen()
{
    const qint64 waitMs = m_second.listenUntilMs() - nowMs();
    if (waitMs <= 0) {
        startSecondPass();
        return;
    }
    m_probing = true;
    Request hear;
    hear.threshold = std::numeric_limits<int>::max();
    hear.timeLimitMs = int(waitMs);
    hear.emptyFirst = false;
    hear.purpose = kScanPurpose;
    m_line.exchange(hear, [this](const QByteArray& bytes) {
        m_probing = false;
        m_second.heard(bytes, nowMs());
        if (m_stopRequested)
            finish(true);
        else
            startSecondPass();
    });
}

void Scanner::startSecondPass()
{
    m_pass = Pass::Second;
    m_again = m_second.addresses();
    m_againAt = 0;
    if (m_again.isEmpty()) {
        finish(false);
        return;
    }
    m_probed = 0;
    m_elapsed.restart();
    emit progressed();
    postProbe();
}

void Scanner::stop()
{
    if (m_ended)
        return;
    m_timer->setEnabled(false);
    // A probe whose reply is awaited completes first; no further address is probed.
    if (m_probing)
        m_stopRequested = true;
    else
        finish(true);
}

void Scanner::abandon()
{
    m_ended = true;
    m_timer->setEnabled(false);
    m_line.cancel(this);
}

void Scanner::finish(bool stopped)
{
    m_ended = true;
    m_timer->setEnabled(false);
    m_line.drop(this);
    emit finished(stopped);
}

Scanner::Progress Scanner::progress() const
{
    Progress p;
    if (m_pass == Pass::Second) {
        p.maximum = int(m_again.size());
        p.value = m_againAt;
    } else {
        p.minimum = m_first;
        p.maximum = m_last + 1;
        p.value = m_next;
    }
    p.left = p.maximum - p.value;
    // Until something is measured, assume a silent address: the time limit plus a little.
    const double silent = m_pass == Pass::Fast ? (m_fastLimitMs + 2) / 1000.0 : 0.52;
    p.secondsPerAddress = m_probed > 0 && m_elapsed.isValid() ? m_elapsed.elapsed() / 1000.0 / m_probed : silent;
    return p;
}

} // namespace rx
