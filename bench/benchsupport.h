#pragma once
// What the bench programs share: their options, the process's resident memory, and platform
// pieces that keep a bench run free of dialogs and of the settings store.
#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <initializer_list>
#include <sys/resource.h>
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

// The demonstration line's models, one window of each, in the order of their addresses.
inline const QStringList kDemoModels{"W247", "W647", "W847", "W947", "L247", "Q657", "N247", "D905"};

// --windows W247,W847: the test windows by model code, each one of 'known'.
inline void addWindows(rx::CommandLine& commandLine, const QString& help, QStringList* models,
                       const QStringList& known = kDemoModels)
{
    commandLine.value({QStringLiteral("windows")}, QStringLiteral("MODELS"), help,
                      [models, known](const QString& value, QString* why) {
                          const QStringList given = value.split(QLatin1Char(','));
                          for (const QString& model : given)
                              if (!known.contains(model)) {
                                  *why = QStringLiteral("--windows takes model codes apart by commas, each one of "
                                                        "%1, not %2")
                                             .arg(known.join(QLatin1Char(',')), value);
                                  return false;
                              }
                          *models = given;
                          return true;
                      });
}

// The bench programs run on the offscreen platform unless QT_QPA_PLATFORM names another; call
// before the application is made.
inline void offscreenUnlessSet()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

struct Usage {
    double cpuSeconds = 0;
    long wakeups = 0;
};

// The calling thread's time on a CPU and its context switches (voluntary plus involuntary,
// which catch sleep-polling that a CPU figure hides). The scheduler's own run time is exact;
// getrusage's is sampled at the timer tick, too coarse for a thread that runs in short bursts.
inline Usage threadUsage()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    Usage usage{u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_nvcsw + u.ru_nivcsw};
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1)
            usage.cpuSeconds = ns / 1e9;
        std::fclose(f);
    }
    return usage;
}

// A task's time on a CPU and its context switches from the scheduler's figures, by its folder
// in /proc: a thread of this process, or another single-threaded process.
inline Usage procUsage(const QByteArray& dir)
{
    Usage usage;
    if (std::FILE* f = std::fopen(dir + "/schedstat", "r")) {
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1)
            usage.cpuSeconds = ns / 1e9;
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen(dir + "/status", "r")) {
        char line[256];
        long n = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1
                || std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                usage.wakeups += n;
        std::fclose(f);
    }
    return usage;
}

// One thread of this process, by its id.
inline Usage taskUsage(long tid) { return procUsage("/proc/self/task/" + QByteArray::number(qlonglong(tid))); }

// Every thread of the process, those that have ended too, but those given (the virtual lines',
// which stand for the modules). Here getrusage's sum of user and system time is the
// scheduler's exact run time, only split between the two by the tick.
inline Usage processUsage(std::initializer_list<long> except)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    Usage usage{u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_nvcsw + u.ru_nivcsw};
    for (long tid : except) {
        const Usage other = taskUsage(tid);
        usage.cpuSeconds -= other.cpuSeconds;
        usage.wakeups -= other.wakeups;
    }
    return usage;
}
inline Usage processUsage(long except) { return processUsage({except}); }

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
