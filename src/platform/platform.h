#pragma once
#include <QString>

namespace rx {

// Message boxes, as the bench shows them: a title, a text, an icon and a button set. The real
// one is modal; tests put a scripted one in its place.
class MessageBoxes {
public:
    // OkCancelDefaultCancel asks before something hard to undo: Enter answers Cancel.
    // YesNoDefaultNo asks before something that cannot be undone at all: Enter answers No.
    enum class Icon { Information, Warning, Critical, Question };
    enum class Buttons { Ok, OkCancel, OkCancelDefaultCancel, AbortRetryIgnore, YesNoDefaultNo };
    enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

    virtual ~MessageBoxes() = default;
    virtual Answer show(Icon icon, const QString& title, const QString& text, Buttons buttons) = 0;

    void inform(const QString& title, const QString& text) { show(Icon::Information, title, text, Buttons::Ok); }
    void warn(const QString& title, const QString& text) { show(Icon::Warning, title, text, Buttons::Ok); }
    void error(const QString& title, const QString& text) { show(Icon::Critical, title, text, Buttons::Ok); }
};

// The per-user settings store: what the bench keeps between runs (the port's settings, the
// scan range, windows' places and choices, the results store's place), read back at the next
// start.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual void save(const QString& app, const QString& section, const QString& key, const QString& value) = 0;
    // The value last saved under the key; empty when there is none.
    virtual QString load(const QString& /*app*/, const QString& /*section*/, const QString& /*key*/) const
    {
        return {};
    }
};

// The store kept by QSettings in the platform's native place for the user.
class QtSettingsStore final : public SettingsStore {
public:
    void save(const QString& app, const QString& section, const QString& key, const QString& value) override;
    QString load(const QString& app, const QString& section, const QString& key) const override;
};

// Who is logged in: the login name of the session (USER, LOGNAME, USERNAME), "station" where
// none is set. Named on what the bench records for a person it was not told of.
QString loginName();

// The serial device that port number N (Com N) stands for unless told otherwise: COMn on
// Windows, /dev/ttyUSB{n-1} elsewhere.
QString defaultSerialDevice(int port);

// The file libpq reads the user's server passwords from, as the user would write it:
// %APPDATA%\postgresql\pgpass.conf on Windows, ~/.pgpass elsewhere.
QString passwordFileName();

// The program's title: message captions and the settings store's application name.
inline const QString kProgramTitle = QStringLiteral("RX-M产品MODBUS协议测试软件V3.002");

} // namespace rx
