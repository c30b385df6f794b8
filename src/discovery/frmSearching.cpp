#include "discovery/frmSearching.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

#include "link/line.h"
#include "link/settingstext.h"
#include "platform/clock.h"

namespace rx {
namespace {

qint64 nowMs() { return monotonicNs() / 1'000'000; }

// Who started the scan's exchanges, as the traffic monitor shows it.
const QString kScanPurpose = QStringLiteral("搜索");

} // namespace

frmSearching::frmSearching(DialogHost& host, int first, int last, int fastLimitMs)
    : BenchDialog(host, "frmSearching", QStringLiteral("搜索模块...."), 3345, 2775), m_first(first), m_last(last),
      m_pass(fastLimitMs > 0 ? Pass::Fast : Pass::Normal), m_fastLimitMs(fastLimitMs)
{
    auto* col = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    col->addWidget(Label1, 1);

    auto* probeRow = new QHBoxLayout;
    probeRow->addWidget(new QLabel(QStringLiteral("扫描地址："), this));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    probeRow->addWidget(Label3);
    probeRow->addStretch();
    col->addLayout(probeRow);

    // Progress over the range: a full scan of 256 silent addresses takes minutes.
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setFixedHeight(6);
    col->addWidget(Progress);
    TimeLeft = new QLabel(this);
    TimeLeft->setObjectName(QStringLiteral("TimeLeft"));
    col->addWidget(TimeLeft);

    col->addLayout(buttonRow(&Command1, "Command1", QStringLiteral("停止")));
    connect(Command1, &QPushButton::clicked, this, &frmSearching::stop);

    Timer1 = new LineTimer(
        m_host.line(), this, [this] { tick(); }, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    // A port lost mid-scan ends the scan as Stop does: nothing more can be sent.
    connect(&m_host.line(), &Line::lineLost, this, &frmSearching::stop);
    // Between two fast probes another window's exchange may take or discard late replies.
    connect(&m_host.line(), &Line::frameSent, this, [this] {
        if (m_pass == Pass::Fast && !m_probing)
            m_second.otherExchange();
    });

    const SerialControl& port = m_host.port();
    Label1->setText(scanLabelText(port.commPort(), speedText(port.settings())));
    m_next = m_first;
    Progress->setRange(m_first, m_last + 1);
    updateProgress();
}

void frmSearching::showEvent(QShowEvent* e)
{
    BenchDialog::showEvent(e);
    if (m_loaded)
        return;
    m_loaded = true;
    // Opening happens once the window is up, so a refusal is shown over it and then the
    // window closes with nothing probed.
    QTimer::singleShot(0, this, [this] {
        if (!m_host.ensurePortOpen(true)) {
            close();
            return;
        }
        m_elapsed.start();
        if (m_pass == Pass::Fast)
            postProbe();
        else
            Timer1->setEnabled(true);
    });
}

void frmSearching::tick() { probe(m_next, 0); }

// One probe; a time limit of 0 is the normal one.
void frmSearching::probe(int address, int timeLimitMs)
{
    Label3->setText(QString::number(address));
    m_probing = true;
    Request probe = scanRequest(std::uint8_t(address), timeLimitMs);
    probe.purpose = kScanPurpose;
    m_host.line().exchange(probe, [this](const QByteArray& reply) { probed(reply); });
}

int frmSearching::probedAddress() const { return m_pass == Pass::Second ? m_again[m_againAt] : m_next; }

void frmSearching::probed(const QByteArray& reply)
{
    m_probing = false;
    const int address = probedAddress();
    const auto model = modelCodeFromScanReply(reply, std::uint8_t(address));
    if (model) {
        emit moduleFound(address, *model);
        m_found = true;
    }
    if (m_pass == Pass::Fast)
        m_second.taken(reply, model.has_value(), nowMs());
    if (m_pass == Pass::Second)
        ++m_againAt;
    else
        ++m_next;
    ++m_probed;
    updateProgress();
    if (m_stopRequested) {
        finishStop();
        return;
    }
    switch (m_pass) {
    case Pass::Normal:
        if (m_next == m_last + 1) {
            Timer1->setEnabled(false);
            endOfRange();
        }
        break;
    case Pass::Fast:
        if (m_next == m_last + 1)
            listen();
        else
            postProbe();
        break;
    case Pass::Second:
        if (m_againAt == m_again.size())
            endOfRange();
        else
            postProbe();
        break;
    }
}

void frmSearching::endOfRange()
{
    close();
    if (!m_found)
        m_host.report(MessageBoxes::Icon::Warning, QStringLiteral("搜索模块失败!"),
                      QStringLiteral("没有找到模块,请查明原因!"));
}

// The next probe of the fast or second pass, as a job of its own: it goes out as soon as the
// line is free, after whatever other windows have queued meanwhile.
void frmSearching::postProbe()
{
    m_host.line().post(this, this, [this] {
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
void frmSearching::listen()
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
    m_host.line().exchange(hear, [this](const QByteArray& bytes) {
        m_probing = false;
        m_second.heard(bytes, nowMs());
        if (m_stopRequested)
            finishStop();
        else
            startSecondPass();
    });
}

void frmSearching::startSecondPass()
{
    m_pass = Pass::Second;
    m_again = m_second.addresses();
    m_againAt = 0;
    if (m_again.isEmpty()) {
        endOfRange();
        return;
    }
    m_probed = 0;
    m_elapsed.restart();
    Progress->setRange(0, int(m_again.size()));
    updateProgress();
    postProbe();
}

void frmSearching::stop()
{
    if (m_ended)
        return;
    Timer1->setEnabled(false);
    // A probe whose reply is awaited completes first; no further address is probed.
    if (m_probing)
        m_stopRequested = true;
    else
        finishStop();
}

void frmSearching::finishStop()
{
    close();
    if (!m_found)
        m_host.report(MessageBoxes::Icon::Warning, QStringLiteral("停止搜索!"), QStringLiteral("没有搜索到模块!"));
}

void frmSearching::closing()
{
    m_ended = true;
    Timer1->setEnabled(false);
}

void frmSearching::updateProgress()
{
    const bool second = m_pass == Pass::Second;
    Progress->setValue(second ? m_againAt : m_next);
    const int left = second ? int(m_again.size()) - m_againAt : m_last + 1 - m_next;
    // Until something is measured, assume a silent address: the time limit plus a little.
    const double silent = m_pass == Pass::Fast ? (m_fastLimitMs + 2) / 1000.0 : 0.52;
    const double perAddress = m_probed > 0 && m_elapsed.isValid() ? m_elapsed.elapsed() / 1000.0 / m_probed : silent;
    TimeLeft->setText(timeLeftText(left, perAddress));
}

} // namespace rx
