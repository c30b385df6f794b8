/*
 * Runs one address scan behind a window: the constructor builds the labels and ties a Scanner's
 * signals to them, the first showing opens the port and starts the scan, and each finished probe
 * moves the progress on. Control comes back through finished(), which closes the window and
 * reports only a scan that found nothing. The scan's own state stays in the Scanner.
 */
#include "discovery/frmSearching.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "discovery/discovery.h"
#include "discovery/scanner.h"
#include "link/line.h"
#include "link/settingstext.h"

namespace rx {

frmSearching::frmSearching(DialogHost& host, int first, int last, int fastLimitMs)
    : BenchDialog(host, "frmSearching", QStringLiteral("搜索模块...."), 3345, 2775)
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

    m_scanner = new Scanner(m_host.line(), first, last, fastLimitMs, this);
    Timer1 = m_scanner->timer();
    // Stop does not close the window itself: a probe in flight may still find its module, and
    // finished() closes afterwards.
    connect(Command1, &QPushButton::clicked, m_scanner, &Scanner::stop);
    connect(m_scanner, &Scanner::probing, this, [this](int address) { Label3->setText(QString::number(address)); });
    connect(m_scanner, &Scanner::moduleFound, this, &frmSearching::moduleFound);
    connect(m_scanner, &Scanner::progressed, this, &frmSearching::updateProgress);
    connect(m_scanner, &Scanner::finished, this, &frmSearching::finished);

    const SerialControl& port = m_host.port();
    Label1->setText(scanLabelText(port.commPort(), speedText(port.settings())));
    // Fills the bar before the first probe: for addresses 1 to 10 it runs 1..11 and stands at 1,
    // with 10 left.
    updateProgress();
}

void frmSearching::showEvent(QShowEvent* e)
{
    BenchDialog::showEvent(e);
    // A window can be shown more than once; only the first showing starts a scan.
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
        m_scanner->start();
    });
}

void frmSearching::finished(bool stopped)
{
    close();
    if (m_scanner->found())
        return;
    if (stopped)
        m_host.report(MessageBoxes::Icon::Warning, QStringLiteral("停止搜索!"), QStringLiteral("没有搜索到模块!"));
    else
        m_host.report(MessageBoxes::Icon::Warning, QStringLiteral("搜索模块失败!"),
                      QStringLiteral("没有找到模块,请查明原因!"));
}

// abandon() emits nothing, so a scan cut off here brings no finished() and no message.
void frmSearching::closing() { m_scanner->abandon(); }

void frmSearching::updateProgress()
{
    // The range is set anew each time because the second pass counts differently: three addresses
    // to ask again give 0..3 in place of first..last+1.
    const Scanner::Progress p = m_scanner->progress();
    Progress->setRange(p.minimum, p.maximum);
    Progress->setValue(p.value);
    TimeLeft->setText(timeLeftText(p.left, p.secondsPerAddress));
}

} // namespace rx
