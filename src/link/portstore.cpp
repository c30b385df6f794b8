/*
 * Writes the port's settings as texts under one section of the store and, at the next start,
 * applies number, settings text and flow control in turn. A refused value adds a message and the
 * later ones are still tried.
 */
#include "link/portstore.h"

#include "link/serialcontrol.h"

namespace rx {

namespace {

const QString kSection = QStringLiteral("Properties");
const QString kPortKey = QStringLiteral("CommPort");
const QString kSettingsKey = QStringLiteral("Settings");
const QString kFlowKey = QStringLiteral("Handshaking");
const QString kEchoKey = QStringLiteral("Echo");
const QString kDeviceKey = QStringLiteral("Device");

} // namespace

void storePort(SettingsStore& store, const SerialControl& port, bool echoOn)
{
    store.save(kProgramTitle, kSection, kSettingsKey, port.settings());
    store.save(kProgramTitle, kSection, kPortKey, QString::number(port.commPort()));
    // A port beyond Com4 is one the system listed: its number holds only for this run.
    store.save(kProgramTitle, kSection, kDeviceKey, port.commPort() > 4 ? port.device() : QString());
    store.save(kProgramTitle, kSection, kFlowKey, QString::number(port.handshaking()));
    store.save(kProgramTitle, kSection, kEchoKey, echoOn ? QStringLiteral("True") : QStringLiteral("False"));
}

QStringList restorePort(SerialControl& port, const SettingsStore& store, bool portNumber)
{
    QStringList told;
    QString why;
    const QString portText = store.load(kProgramTitle, kSection, kPortKey);
    // An empty text skips its step, here and below, so the port keeps what it has.
    if (portNumber && !portText.isEmpty()) {
        bool ok = false;
        int n = portText.toInt(&ok);
        const QString device = store.load(kProgramTitle, kSection, kDeviceKey);
        // A stored 5 with a device name goes through addPort(), and the number that returns
        // replaces the 5.
        const bool listed = ok && n > 4 && !device.isEmpty();
        if (listed)
            n = port.addPort(device);
        // The reason is set here because a failed conversion skips setCommPort() below, which
        // would otherwise fill it.
        if (!ok)
            why = QStringLiteral("不是端口号");
        if (!ok || !port.setCommPort(n, &why))
            told << QStringLiteral("上次使用的串口 %1 现在不可用（%2），改用 Com%3（%4）。")
                        .arg(listed ? device : QStringLiteral("Com") + portText, why)
                        .arg(port.commPort())
                        .arg(port.device());
    }
    const QString settings = store.load(kProgramTitle, kSection, kSettingsKey);
    // On refusal setSettings() applies the former settings again, so port.settings() names those
    // the port keeps.
    if (!settings.isEmpty() && !port.setSettings(settings, &why))
        told << QStringLiteral("上次保存的串口参数 %1 无法使用（%2），改用 %3。").arg(settings, why, port.settings());
    const QString flow = store.load(kProgramTitle, kSection, kFlowKey);
    if (!flow.isEmpty()) {
        bool ok = false;
        const int n = flow.toInt(&ok);
        // Only 0, 1 and 2 are accepted; a stored 3 is refused like a text that is no number.
        if (!ok || !port.setHandshaking(n, &why))
            told << QStringLiteral("上次保存的流量控制 %1 无法使用，改用 None。").arg(flow);
    }
    return told;
}

} // namespace rx
