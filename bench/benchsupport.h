#pragma once
// What the bench programs share: their options, the process's resident memory, and platform
// pieces that keep a bench run free of dialogs and of the settings store.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

#include "platform/platform.h"

namespace rxbenchtool {

// The number after an option ("--seconds 30"), or the fallback when it is not given.
inline int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// The process's resident memory.
inline double residentMiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the event loop until done() holds.
template <class F>
void runUntil(F done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Message boxes that are answered OK at once and counted.
class CountedMessages final : public rx::MessageBoxes {
public:
    QStringList texts;
    Answer show(Icon, const QString&, const QString& text, Buttons) override
    {
        texts << text;
        return Answer::Ok;
    }
};

class NoStore final : public rx::SettingsStore {
public:
    void save(const QString&, const QString&, const QString&, const QString&) override {}
};

} // namespace rxbenchtool
