#pragma once
// What the bench programs share: their options, the process's resident memory, and platform
// pieces that keep a bench run free of dialogs and of the settings store.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

#include "platform/commandline.h"
#include "platform/platform.h"

namespace rxbenchtool {

// The options the bench programs share. --seconds S: how long the program runs or measures,
// at least 'least' seconds.
inline void addSeconds(rx::CommandLine& commandLine, const QString& help, int least, int* seconds)
{
    commandLine.number({QStringLiteral("seconds")}, QStringLiteral("S"), help, least, seconds);
}

// --windows W247,W847: the test windows by model code.
inline void addWindows(rx::CommandLine& commandLine, const QString& help, QStringList* models)
{
    commandLine.value({QStringLiteral("windows")}, QStringLiteral("MODELS"), help,
                      [models](const QString& value, QString* why) {
                          *models = value.split(QLatin1Char(','));
                          if (!value.isEmpty() && !models->contains(QString()))
                              return true;
                          *why = QStringLiteral("--windows takes model codes apart by commas, not %1").arg(value);
                          return false;
                      });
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
template <class F> void runUntil(F done)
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
