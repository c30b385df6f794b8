#include "discovery/frmConfig.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "discovery/updown.h"
#include "link/line.h"
#include "link/modulestate.h"
#include "link/serialcontrol.h"

namespace rx {
namespace {

QString speedName(int code) { return configSpeedEntries().value(code - 3); }

// Why a change cannot go out at all; empty when it can.
QString refusal(int present, int address)
{
    // A frame to address 0 reaches every module on the line.
    if (present == 0)
        return QStringLiteral("该模块的地址为0（广播地址），发往它的配置会改变线上所有模块，不能发送！");
    if (address == 0)
        return QStringLiteral("地址0是广播地址，不能作为模块地址！");
    if (address < 0 || address > 255)
        return QStringLiteral("模块地址应在1到255之间！");
    return {};
}

struct Report {
    MessageBoxes::Icon icon;
    QString title;
    QString text;
};

} // namespace

frmConfig::frmConfig(DialogHost& host, int address, const QString& model, QList<int> listed)
    : BenchDialog(host, "frmConfig", QStringLiteral("地址设置"), 3165, 2175), m_listed(std::move(listed)),
      m_model(model), m_presentAddress(address)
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

    Label2->setText(moduleName(m_model));
    Text1->setText(QString::number(m_presentAddress));
    UpDown1->setValue(m_presentAddress);
    Cbospeed->addItems(configSpeedEntries());
    // The module answers at the port's speed: that is the speed it keeps unless another is chosen.
    const int atPort = configSpeedIndex(m_host.port().portSettings().baud);
    Cbospeed->setCurrentIndex(atPort >= 0 ? atPort : configSpeedEntries().indexOf(QStringLiteral("9600")));
}

void frmConfig::ok()
{
    // A second OK while the first waits for the line is the same request.
    if (m_writing || m_host.line().queued(this))
        return;
    const int portIndex = configSpeedIndex(m_host.port().portSettings().baud);
    const Change c{m_presentAddress, leadingNumber(Text1->text()), speedCode(Cbospeed->currentIndex()),
                   portIndex >= 0 ? speedCode(portIndex) : 0};
    if (const QString why = refusal(c.present, c.address); !why.isEmpty()) {
        // Nothing is sent, nothing changes.
        m_host.report(MessageBoxes::Icon::Information, QStringLiteral("输入提示！"), why);
        return;
    }
    // The questions come before the job: while they are up the line goes on serving the
    // other windows.
    if (!confirmed(c))
        return;
    m_host.line().post(
        this, this, [this, c] { write(c); }, QStringLiteral("地址配置"));
}

bool frmConfig::confirmed(const Change& c)
{
    QStringList questions;
    if (c.address >= kFirstReservedAddress)
        questions << QStringLiteral("地址%1是Modbus保留的地址（248到255），模块可能无法在该地址上通讯。确定要设置吗？")
                         .arg(c.address);
    if (c.address != c.present && m_listed.contains(c.address))
        questions << QStringLiteral("模块列表中的 %1 已使用该地址，两个模块使用同一地址会使通讯冲突。确定要设置吗？")
                         .arg(rowText(c.address));
    if (c.speedCode == kReservedSpeedCode)
        questions << QStringLiteral(
            "“保留”（代码8）不是可用的波特率，串口无法设为该速度，模块改用它后将无法再通讯。确定要发送吗？");
    for (const QString& q : questions)
        if (m_host.messages().show(MessageBoxes::Icon::Warning, windowTitle(), q,
                                   MessageBoxes::Buttons::OkCancelDefaultCancel)
            != MessageBoxes::Answer::Ok)
            return false;
    return true;
}

void frmConfig::write(const Change& c)
{
    m_writing = true;
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    const auto present = std::uint8_t(c.present);
    m_host.line().exchange(configRequest(present, std::uint8_t(c.address), std::uint8_t(c.speedCode)),
                           [this, c, present](const QByteArray& reply) {
                               if (configConfirmed(reply, present))
                                   return finish(c, ConfigOutcome::Confirmed);
                               // No echo: some modules answer from their new address, some not at all. Where the
                               // module answers now decides, within the same job.
                               ask(c.address, [this, c](bool atNew) {
                                   if (atNew)
                                       return finish(c, ConfigOutcome::AnsweredAtNew);
                                   if (c.address == c.present)
                                       return finish(c, ConfigOutcome::AnsweredNowhere);
                                   ask(c.present, [this, c](bool atOld) {
                                       finish(c, atOld ? ConfigOutcome::AnsweredAtOld : ConfigOutcome::AnsweredNowhere);
                                   });
                               });
                           });
}

void frmConfig::ask(int address, std::function<void(bool)> then)
{
    const auto a = std::uint8_t(address);
    m_host.line().exchange(scanRequest(a), [this, a, then = std::move(then)](const QByteArray& reply) {
        then(modelCodeFromScanReply(reply, a) == m_model);
    });
}

void frmConfig::finish(const Change& c, ConfigOutcome outcome)
{
    m_writing = false;
    const bool speedChanged = c.speedCode != c.portSpeedCode;
    Report r;
    if (moduleMoved(outcome)) {
        r = {MessageBoxes::Icon::Information, QStringLiteral("成功!"), QStringLiteral("模块配置成功!")};
        // The port stays as it is: the other modules on the line still talk at its speed.
        if (speedChanged && c.speedCode == kReservedSpeedCode)
            r.text += QStringLiteral("\n模块的波特率已设为“保留”（代码8），串口无法设为该速度，本软件不能再与它通讯。");
        else if (speedChanged)
            r.text += QStringLiteral("\n模块的波特率已改为%1，请在串口通讯设置中把串口也改为%1后再与它通讯。")
                          .arg(speedName(c.speedCode));
    } else {
        r = {MessageBoxes::Icon::Critical, QStringLiteral("失败!"), QStringLiteral("模块配置失败!\n")};
        if (outcome == ConfigOutcome::AnsweredAtOld)
            r.text += QStringLiteral("模块仍在原地址 %1 应答，配置没有生效。").arg(rowText(c.present));
        else if (c.address == c.present)
            r.text += QStringLiteral("模块在地址 %1 没有应答。").arg(rowText(c.present));
        else
            r.text += QStringLiteral("模块在新地址 %1 和原地址 %2 都没有应答，列表仍为原地址。")
                          .arg(rowText(c.address), rowText(c.present));
        if (outcome == ConfigOutcome::AnsweredNowhere && speedChanged)
            r.text += QStringLiteral("若模块已改用新的波特率，请把串口改为该波特率后重新搜索。");
    }
    // The message comes up once the line is free.
    m_host.report(r.icon, r.title, r.text);
    close();
    // Only a module that now answers at its new address takes the new address in the list
    // and in ModuleAddr.
    if (moduleMoved(outcome) && c.address != c.present)
        emit moduleReaddressed(c.present, c.address);
}

void frmConfig::closeEvent(QCloseEvent* e)
{
    if (m_writing) {
        e->ignore();
        return;
    }
    BenchDialog::closeEvent(e);
}

} // namespace rx
