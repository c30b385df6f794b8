// Linked into every test program: the tests never read or write the user's home. Before any
// test runs, the process (and every program a test starts from it) gets a home of its own,
// emptied at the end, and Qt's standard places are those of its test mode, inside that home.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void ownHome()
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/rxtest-home-XXXXXX"));
    if (!home.isValid())
        qFatal("no home of its own for the test: %s", qPrintable(home.errorString()));
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(v);
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(ownHome)
