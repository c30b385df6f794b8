#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/bench.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "sim/virtualline.h"

namespace rxtest {

// Message boxes that never block: each is recorded and answered from a script (OK, or the
// first button of the set, when the script is empty).
class ScriptedMessages final : public rx::MessageBoxes {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        Buttons buttons;
    };
    QList<Shown> shown;
    QList<Answer> answers;

    Answer show(Icon icon, const QString& title, const QString& text, Buttons buttons) override;
    QStringList texts() const;
};

class FixedScreen final : public rx::ScreenInfo {
public:
    QSize screen{1920, 1080};
    QSize size() const override { return screen; }
};

// A settings store that keeps what was written, in order.
class RecordingSettings final : public rx::SettingsStore {
public:
    struct Entry {
        QString app, section, key, value;
    };
    QList<Entry> written;
    void save(const QString& app, const QString& section, const QString& key, const QString& value) override
    {
        written.append({app, section, key, value});
    }
    QString value(const QString& key) const;
};

// A bench whose Com1 is a pseudo-terminal served by a virtual module line in the same
// thread. The bench closes its port before the line goes.
class BenchOnLine {
public:
    explicit BenchOnLine(const QStringList& modules = {});
    ~BenchOnLine();

    rx::sim::VirtualLine sim;
    ScriptedMessages messages;
    RecordingSettings settings;
    FixedScreen screen;
    std::unique_ptr<rx::Bench> bench;

    rx::frmComm& main() const;
    // Top-level window of a class by object name, if one is shown.
    static QWidget* window(const char* objectName);
    // Runs the scan-range dialog with the given range and waits for the scan to end.
    bool scan(int first, int last, int timeoutMs = 20000);
    // Clicks a row of the module list as a user does.
    void clickRow(int index);
    // Waits until the line has no job in progress or queued.
    bool waitIdle(int timeoutMs = 5000);
};

} // namespace rxtest
