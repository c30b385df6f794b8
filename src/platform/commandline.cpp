/*
 * Turns declared options into calls of their handlers. The declaring methods register an option
 * with the Qt parser and keep its callback; parse() has the parser check the whole line before any
 * callback runs, so an unknown option changes nothing. process() wraps this for main() and turns
 * the outcome into an exit code or nullopt. Declarations have to come before parse(), which knows
 * only those made by then.
 */
#include "platform/commandline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace rx {

// The build must define RX_PROGRAM_VERSION as a string literal, as QStringLiteral takes nothing
// else.
QString programVersion() { return QStringLiteral(RX_PROGRAM_VERSION); }

CommandLine::CommandLine(const QString& description)
{
    // A version set before this constructor runs is kept.
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(programVersion());
    m_parser.setApplicationDescription(description);
    // Qt's own help option brings --help-all, whose Qt options a program that reads its
    // command line before its windows' application exists cannot list.
    m_parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")));
    m_parser.addVersionOption();
}

void CommandLine::flag(const QStringList& names, const QString& help, std::function<void()> set)
{
    // An entry holds either 'set' or 'take'; parse() tells a switch from an option with a value by
    // which one is filled.
    m_entries.push_back({QCommandLineOption(names, help), nullptr, std::move(set)});
    m_parser.addOption(m_entries.back().option);
}

void CommandLine::value(const QStringList& names, const QString& valueName, const QString& help, Take take)
{
    m_entries.push_back({QCommandLineOption(names, help, valueName), std::move(take), nullptr});
    m_parser.addOption(m_entries.back().option);
}

void CommandLine::number(const QStringList& names, const QString& valueName, const QString& help, int least,
                         int* target)
{
    // The refusal puts two dashes before the first name, so the long name belongs first in the
    // list. The handler runs later, in parse(), so 'target' must still exist then.
    const QString name = names.value(0);
    value(names, valueName, help, [name, least, target](const QString& text, QString* why) {
        bool ok = false;
        const int n = text.toInt(&ok);
        // With a least of 1, the texts 0, 3.5 and 99999999999 are all refused, the last because it
        // does not fit an int; the target keeps its old value.
        if (!ok || n < least) {
            *why = QStringLiteral("--%1 takes a whole number of at least %2, not %3").arg(name).arg(least).arg(text);
            return false;
        }
        *target = n;
        return true;
    });
}

void CommandLine::arguments(const QString& name, const QString& help, const QString& syntax, Take take)
{
    m_parser.addPositionalArgument(name, help, syntax);
    // One handler serves every positional argument: a second call adds to the usage but replaces
    // the handler.
    m_arguments = std::move(take);
}

CommandLine::Outcome CommandLine::parse(const QStringList& args, QString* why)
{
    // The parser skips the first entry as the program's name, so something must stand there, even
    // an empty string when no application object exists.
    const QString program = QCoreApplication::instance() && !QCoreApplication::arguments().isEmpty()
                                ? QCoreApplication::arguments().constFirst()
                                : QString();
    if (!m_parser.parse(QStringList{program} + args)) {
        *why = m_parser.errorText();
        return Outcome::Refused;
    }
    // Neither runs the program: a caller that only runs it is told why not.
    if (m_parser.isSet(QStringLiteral("help"))) {
        *why = QStringLiteral("--help asks for the usage");
        return Outcome::Help;
    }
    // Asked after help, so help wins when both are given. Either one on a line with an unknown
    // option has already been refused above.
    if (m_parser.isSet(QStringLiteral("version"))) {
        *why = QStringLiteral("--version asks for the version");
        return Outcome::Version;
    }
    // Handlers run during the walk, so a value refused here leaves in place what earlier handlers
    // have stored.
    for (const Entry& e : m_entries) {
        if (!m_parser.isSet(e.option))
            continue;
        if (e.set) {
            // Called once, however often the switch was given.
            e.set();
            continue;
        }
        for (const QString& v : m_parser.values(e.option))
            if (!e.take(v, why))
                return Outcome::Refused;
    }
    for (const QString& a : m_parser.positionalArguments()) {
        if (!m_arguments) {
            *why = QStringLiteral("unexpected argument: %1").arg(a);
            return Outcome::Refused;
        }
        if (!m_arguments(a, why))
            return Outcome::Refused;
    }
    return Outcome::Run;
}

std::optional<int> CommandLine::process(const QStringList& appArguments, const std::function<bool(QString* why)>& check)
{
    QString why;
    // The program's name is cut off here because parse() puts its own in front.
    switch (parse(appArguments.mid(1), &why)) {
    case Outcome::Help: std::fputs(qPrintable(usage()), stdout); return 0;
    case Outcome::Version:
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(programVersion()));
        return 0;
    case Outcome::Refused: return m_refusal ? m_refusal(why) : refuse(why);
    case Outcome::Run: break;
    }
    // Reached only for Outcome::Run, so --help and --version work even when the options as a whole
    // would fail the check.
    if (check && !check(&why))
        return m_refusal ? m_refusal(why) : refuse(why);
    return std::nullopt;
}

int CommandLine::refuse(const QString& why) const
{
    std::fprintf(stderr, "%s: %s\n%s", qPrintable(QCoreApplication::applicationName()), qPrintable(why),
                 qPrintable(usage()));
    return 2;
}

QString CommandLine::usage() const { return m_parser.helpText(); }

QString CommandLine::lastValue(const QString& name) const
{
    // An option given with 1 and then with 2 yields 2.
    const QStringList values = m_parser.values(name);
    return values.isEmpty() ? QString() : values.constLast();
}

} // namespace rx
