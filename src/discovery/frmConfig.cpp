#include "discovery/frmConfig.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/bench.h"
#include "discovery/discovery.h"
#include "discovery/updown.h"
#include "link/line.h"

namespace rx {

frmConfig::frmConfig(Bench& bench)
    : BenchDialog(bench, "frmConfig", QStringLiteral("地址设置"), 3165, 2175)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("模块："), this), 0, 0);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(Label2, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("地址[十进制]："), this), 1, 0);
    auto* addrRow = new QHBoxLayout;
    addrRow->setSpacing(0);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAlignment(Qt::AlignRight);
    UpDown1 = new UpDown(Text1, 0, 255, this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    addrRow->addWidget(Text1);
    addrRow->addWidget(UpDown1);
    grid->addLayout(addrRow, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("波特率："), this), 2, 0);
    Cbospeed = new QComboBox(this);
    Cbospeed->setObjectName(QStringLiteral("Cbospeed"));
    Cbospeed->setEditable(false);
    grid->addWidget(Cbospeed, 2, 1);

    grid->addLayout(buttonRow(&Command1, "Command1", QStringLiteral("确定"), &Command2, "Command2"), 3, 0, 1, 2);
    connect(Command1, &QPushButton::clicked, this, &frmConfig::ok);

    const ModuleState& s = m_bench.state;
    Label2->setText(moduleName(s.SelModel));
    m_presentAddress = QString::number(s.ModuleAddr);
    Text1->setText(m_presentAddress);
    UpDown1->setValue(s.ModuleAddr);
    Cbospeed->addItems(configSpeedEntries());
    Cbospeed->setCurrentIndex(configSpeedEntries().indexOf(QStringLiteral("9600")));
}

void frmConfig::ok()
{
    // A second OK while the first waits for the line is the same request.
    m_bench.line().post(this, this, [this] {
        const int address = leadingNumber(Text1->text());
        if (address < 0 || address > 255) {
            // The address must fit the frame's byte: nothing is sent, nothing changes.
            m_bench.report(MessageBoxes::Icon::Information, QStringLiteral("输入提示！"),
                           QStringLiteral("模块地址应在0到255之间！"));
            return;
        }
        m_bench.state.ModuleAddr = std::int16_t(address);
        const auto present = std::uint8_t(leadingNumber(m_presentAddress));
        Request write = makeRequest(ExchangeKind::X2, configFrame(present, std::uint8_t(address),
                                                                 std::uint8_t(speedCode(Cbospeed->currentIndex()))));
        // Stray bytes before the echo do not end the wait.
        write.complete = [present](const QByteArray& received) { return configConfirmed(received, present); };
        write.purpose = QStringLiteral("地址配置");
        m_writing = true;
        Command1->setEnabled(false);
        Command2->setEnabled(false);
        m_bench.line().exchange(write, [this, present](const QByteArray& reply) {
            written(configConfirmed(reply, present));
        });
    });
}

void frmConfig::written(bool confirmed)
{
    m_writing = false;
    // The message comes up once the line is free; the row takes the new address at once,
    // confirmed or not, as ModuleAddr already has.
    if (confirmed)
        m_bench.report(MessageBoxes::Icon::Information, QStringLiteral("成功!"), QStringLiteral("模块配置成功!"));
    else
        m_bench.report(MessageBoxes::Icon::Critical, QStringLiteral("失败!"), QStringLiteral("模块配置失败!"));
    close();
    emit m_bench.rowRelabelRequested();
}

void frmConfig::closeEvent(QCloseEvent* e)
{
    if (m_writing) {
        e->ignore();
        return;
    }
    BenchDialog::closeEvent(e);
}

void frmConfig::closed() { emit m_bench.mainEnableRequested(true); }

} // namespace rx
