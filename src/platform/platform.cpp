/*
 * Supplies what differs by user or system: stored settings, the login name, the default serial
 * device and the password file's name. Settings are opened anew for each call, so saving and
 * loading must name the same application, section and key.
 */
#include "platform/platform.h"

#include <QSettings>

namespace rx {

void QtSettingsStore::save(const QString& app, const QString& section, const QString& key, const QString& value)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, app);
    store.beginGroup(section);
    store.setValue(key, value);
    store.endGroup();
    store.sync();
}

QString QtSettingsStore::load(const QString& app, const QString& section, const QString& key) const
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, app);
    store.beginGroup(section);
    return store.value(key).toString();
}

QString loginName()
{
    // A variable set to an empty text is passed over like one not set.
    for (const char* v : {"USER", "LOGNAME", "USERNAME"})
        if (const QString name = qEnvironmentVariable(v); !name.isEmpty())
            return name;
    return QStringLiteral("station");
}

QString defaultSerialDevice(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // These devices count from 0: port 1 is /dev/ttyUSB0.
    return QStringLiteral("/dev/ttyUSB%1").arg(port - 1);
#endif
}

QString passwordFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("%APPDATA%\\postgresql\\pgpass.conf");
#else
    return QStringLiteral("~/.pgpass");
#endif
}

} // namespace rx
