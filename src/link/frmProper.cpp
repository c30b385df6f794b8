/*
 * Builds the serial settings dialog, fills it from the port's present state and applies the
 * operator's choice. The constructor creates the widgets and then calls load, which fills the
 * lists before selecting in them. OK posts a job to the line that applies port number, settings
 * text and flow control in that order, stopping at the first refusal. The port number travels as
 * each port entry's item data, so the rows and their captions can vary freely. Only a fully
 * accepted change is stored and closes the dialog.
 */
#include "link/frmProper.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "link/line.h"
#include "link/portstore.h"
#include "link/settingstext.h"

namespace rx {

frmProper::frmProper(DialogHost& host, SettingsStore& store, bool echoOn)
    : BenchDialog(host, "frmProper", QStringLiteral("串口通讯设置"), 6015, 3915), m_store(store), m_echoOn(echoOn)
{
    auto combo = [&](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        return c;
    };
    cboPort = combo("cboPort");
    cboSpeed = combo("cboSpeed");
    cboDataBits = combo("cboDataBits");
    cboParity = combo("cboParity");
    cboStopBits = combo("cboStopBits");

    auto* grid = new QGridLayout(this);
    auto* portFrame = new QGroupBox(QStringLiteral("端口:"), this);
    (new QVBoxLayout(portFrame))->addWidget(cboPort);
    auto* speedFrame = new QGroupBox(QStringLiteral("波特率:"), this);
    (new QVBoxLayout(speedFrame))->addWidget(cboSpeed);
    auto* lineFrame = new QGroupBox(QStringLiteral("连接参数"), this);
    auto* lineGrid = new QGridLayout(lineFrame);
    lineGrid->addWidget(new QLabel(QStringLiteral("数据位:"), lineFrame), 0, 0);
    lineGrid->addWidget(cboDataBits, 0, 1);
    lineGrid->addWidget(new QLabel(QStringLiteral("奇偶校验:"), lineFrame), 1, 0);
    lineGrid->addWidget(cboParity, 1, 1);
    lineGrid->addWidget(new QLabel(QStringLiteral("停止位:"), lineFrame), 2, 0);
    lineGrid->addWidget(cboStopBits, 2, 1);
    auto* flowFrame = new QGroupBox(QStringLiteral("流量控制(&F)"), this);
    auto* flowCol = new QVBoxLayout(flowFrame);
    // The position in this list is the handshaking value itself: it indexes optFlow, is kept in
    // m_flow and is passed to setHandshaking.
    const char* flowCaptions[] = {"None", "Xon/Xoff", "RTS", "Xon/RTS"};
    for (int i = 0; i < 4; ++i) {
        optFlow[i] = new QRadioButton(QLatin1String(flowCaptions[i]), flowFrame);
        optFlow[i]->setObjectName(QStringLiteral("optFlow(%1)").arg(i));
        flowCol->addWidget(optFlow[i]);
        // toggled fires for the button being switched off as well as the one switched on; only the
        // latter may set m_flow.
        connect(optFlow[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                m_flow = i;
        });
    }
    // buttonRow fills in cmdOK and cmdCancel, so it has to run before cmdOK is connected below.
    QHBoxLayout* buttons = buttonRow(&cmdOK, "cmdOK", QStringLiteral("确定"), &cmdCancel, "cmdCancel");

    grid->addWidget(portFrame, 0, 0);
    grid->addWidget(speedFrame, 1, 0);
    grid->addWidget(lineFrame, 0, 1, 2, 1);
    grid->addWidget(flowFrame, 0, 2, 2, 1);
    grid->addLayout(buttons, 2, 0, 1, 3);

    connect(cmdOK, &QPushButton::clicked, this, &frmProper::ok);
    // Comes last because it needs every combo box and radio button to exist.
    load();
}

void frmProper::load()
{
    cboSpeed->addItems(speedEntries());
    cboDataBits->addItems(dataBitsEntries());
    cboParity->addItems(parityEntries());
    cboStopBits->addItems(stopBitsEntries());

    // The port list must be filled before the findData below, or the port in use could not be
    // selected.
    fillPorts();

    const SettingsSelection sel = selectionFromSettings(m_host.port().settings());
    // findText gives -1 for a value that is not in the list, which leaves the box with nothing
    // selected.
    cboSpeed->setCurrentIndex(cboSpeed->findText(sel.speed));
    cboParity->setCurrentIndex(sel.parity.isEmpty() ? -1 : cboParity->findText(sel.parity));
    cboDataBits->setCurrentIndex(cboDataBits->findText(sel.dataBits));
    cboStopBits->setCurrentIndex(cboStopBits->findText(sel.stopBits));
    cboPort->setCurrentIndex(cboPort->findData(m_host.port().commPort()));
    const int flow = m_host.port().handshaking();
    // The range test protects the index into optFlow; a value outside 0 to 3 leaves the buttons as
    // they are.
    if (flow >= 0 && flow < 4) {
        optFlow[flow]->setChecked(true);
        m_flow = flow;
    }
}

namespace {

// The device name the port map uses for a port the system lists: its path on Linux, its
// name (COM7) on Windows, as Com N's default names it.
QString deviceOf(const QSerialPortInfo& info)
{
#ifdef Q_OS_WIN
    return info.portName();
#else
    return info.systemLocation();
#endif
}

} // namespace

void frmProper::fillPorts()
{
    SerialControl& port = m_host.port();
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    auto described = [](const QSerialPortInfo& info) {
        return info.description().isEmpty() ? info.portName()
                                            : QStringLiteral("%1（%2）").arg(info.portName(), info.description());
    };
    // Com1..Com4, each with the device behind it as its tip, and what the system says of it.
    for (int n = 1; n <= int(portEntries().size()); ++n) {
        QString tip = port.portMap().device(n);
        // Once a description has been appended, tip no longer equals a bare device name, so
        // normally just the first matching port adds its text.
        for (const QSerialPortInfo& info : system)
            if (deviceOf(info) == tip && !info.description().isEmpty())
                tip += QStringLiteral("：") + info.description();
        // Entries count from 1 and rows from 0: Com1 is row 0 with data 1. Using n - 1 as the row
        // below relies on the box being empty when this starts.
        cboPort->addItem(portEntries()[n - 1], n);
        cboPort->setItemData(n - 1, tip, Qt::ToolTipRole);
    }
    // Then the ports the system lists that stand behind none of them, by name and description.
    for (const QSerialPortInfo& info : system) {
        const QString device = deviceOf(info);
        const int number = port.portMap().numberOf(device);
        // Numbers 1 to 4 already have their rows from the loop above; listing them again would
        // give one device two entries.
        if (number >= 1 && number <= 4)
            continue;
        // addPort runs while the list is being filled, before anything is chosen, because the
        // entry needs a number that ok can later hand to setCommPort.
        cboPort->addItem(described(info), port.addPort(device));
        cboPort->setItemData(cboPort->count() - 1, device, Qt::ToolTipRole);
    }
    // The port in use, when it is one the system no longer lists.
    if (cboPort->findData(port.commPort()) < 0) {
        // Keeps the current port selectable, so pressing OK to change only the speed does not also
        // change the port.
        cboPort->addItem(port.device(), port.commPort());
        cboPort->setItemData(cboPort->count() - 1, port.device(), Qt::ToolTipRole);
    }
}

// Reports only; it does not end the job, so each caller has to return straight after it.
void frmProper::refuse(const QString& why)
{
    // Shown once this job has left the line; the dialog stays open.
    m_host.report(MessageBoxes::Icon::Warning, kProgramTitle, why);
}

// The click only queues the work. The job reads the widgets when it runs, so it takes the
// selections of that moment, and the line skips it if the dialog has been destroyed by then.
void frmProper::ok()
{
    // Applied as a job on the line, so a change of port never cuts a reply in flight.
    m_host.line().post(
        this, nullptr,
        [this] {
            SerialControl& port = m_host.port();
            const int oldPort = port.commPort();
            // With no entry selected the data is invalid and toInt gives 0.
            const int newPort = cboPort->currentData().toInt();
            QString why;
            if (newPort != oldPort) {
                // The port is closed only when its number changes; with the same number the new
                // settings are handed over without closing it here.
                if (port.portOpen())
                    port.close();
                if (!port.setCommPort(newPort, &why)) {
                    refuse(why); // the old number stays; the port stays closed until the next scan
                    return;
                }
            }
            const QString text = settingsFromSelection(cboSpeed->currentText(), cboParity->currentText(),
                                                       cboDataBits->currentText(), cboStopBits->currentText());
            // A refusal from here on does not undo the steps before it: a new port number already
            // accepted stays set, though nothing has been written to the store.
            if (!port.setSettings(text, &why)) {
                refuse(why);
                return;
            }
            if (!port.setHandshaking(m_flow, &why)) {
                refuse(why);
                return;
            }
            // Reached only when all three steps were accepted, so the store never receives a
            // refused combination from this dialog. The echo setting is passed through as the
            // constructor received it.
            storePort(m_store, port, m_echoOn);
            close();
        },
        QStringLiteral("串口设置"));
}

} // namespace rx
