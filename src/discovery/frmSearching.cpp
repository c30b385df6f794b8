#include "discovery/frmSearching.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/bench.h"
#include "discovery/discovery.h"
#include "link/line.h"
#include "link/settingstext.h"

namespace rx {

frmSearching::frmSearching(Bench& bench)
    : BenchDialog(bench, "frmSearching", QStringLiteral("搜索模块...."), 3345, 2775)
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

    Timer1 = new LineTimer(m_bench.line(), this, [this] { tick(); }, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    // A port lost mid-scan ends the scan as Stop does: nothing more can be sent.
    connect(&m_bench.line(), &Line::lineLost, this, &frmSearching::stop);

    emit m_bench.mainEnableRequested(false);
    const SerialControl& port = m_bench.port();
    Label1->setText(scanLabelText(port.commPort(), speedText(port.settings())));
    m_next = m_bench.state.ScanStart;
    Progress->setRange(m_bench.state.ScanStart, m_bench.state.ScanEnd + 1);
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
        if (!m_bench.ensurePortOpen(true)) {
            close();
            return;
        }
        m_elapsed.start();
        Timer1->setEnabled(true);
    });
}

void frmSearching::tick()
{
    const int address = m_next;
    Label3->setText(QString::number(address));
    m_probing = true;
    Request probe = makeRequest(ExchangeKind::X1, scanFrame(std::uint8_t(address)));
    // Bytes that are not this address's answer (a reply that came too late for the previous
    // probe) do not end the wait: the answer may still follow them.
    probe.complete = [address](const QByteArray& received) {
        return modelCodeFromScanReply(received, std::uint8_t(address)).has_value();
    };
    m_bench.line().exchange(probe, [this](const QByteArray& reply) { probed(reply); });
}

void frmSearching::probed(const QByteArray& reply)
{
    m_probing = false;
    if (const auto model = modelCodeFromScanReply(reply, std::uint8_t(m_next))) {
        emit m_bench.moduleFound(m_next, *model);
        m_found = true;
    }
    ++m_next;
    ++m_probed;
    updateProgress();
    if (m_stopRequested) {
        finishStop();
        return;
    }
    if (m_next == m_bench.state.ScanEnd + 1) {
        Timer1->setEnabled(false);
        close();
        if (!m_found)
            m_bench.report(MessageBoxes::Icon::Warning, QStringLiteral("搜索模块失败!"),
                           QStringLiteral("没有找到模块,请查明原因!"));
    }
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
        m_bench.report(MessageBoxes::Icon::Warning, QStringLiteral("停止搜索!"), QStringLiteral("没有搜索到模块!"));
}

void frmSearching::closed()
{
    m_ended = true;
    Timer1->setEnabled(false);
    emit m_bench.mainEnableRequested(true);
}

void frmSearching::updateProgress()
{
    Progress->setValue(m_next);
    const int left = m_bench.state.ScanEnd + 1 - m_next;
    // Until something is measured, assume a silent address: the time limit plus a little.
    const double perAddress = m_probed > 0 && m_elapsed.isValid()
        ? m_elapsed.elapsed() / 1000.0 / m_probed
        : 0.52;
    TimeLeft->setText(timeLeftText(left, perAddress));
}

} // namespace rx
