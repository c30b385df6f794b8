#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace rx {

// The version of the programs, as the build states it.
QString programVersion();

// A program's command line over QCommandLineParser. Each option is declared once, together
// with what it does to the program's options; --help and --version come with every program.
// An unknown option, a missing value, a value its handler refuses or an argument the program
// takes none of is refused with a reason.
class CommandLine {
public:
    // What a value handler does with a value: false with a reason refuses it.
    using Take = std::function<bool(const QString& value, QString* why)>;

    explicit CommandLine(const QString& description);

    // A switch without a value.
    void flag(const QStringList& names, const QString& help, std::function<void()> set);
    // An option with a value; 'take' gets each value given, in order.
    void value(const QStringList& names, const QString& valueName, const QString& help, Take take);
    // A whole number of at least 'least'; a text that is none is refused.
    void number(const QStringList& names, const QString& valueName, const QString& help, int least, int* target);
    // Arguments that are not options: 'take' gets each. Without it any is refused.
    void arguments(const QString& name, const QString& help, const QString& syntax, Take take);

    // Reads the arguments (the program's name left out) and hands every option and argument
    // to its handler, in the order of the declarations. With --help or --version nothing is
    // handed on and the outcome says which was asked; 'why' says so too.
    enum class Outcome { Run, Help, Version, Refused };
    Outcome parse(const QStringList& args, QString* why);

    // For main(), with QCoreApplication::arguments(): nullopt when the program is to run;
    // otherwise the exit code, after the usage (--help) or the version (--version) on
    // standard output, or the reason and the usage on standard error (2). 'check' (may be
    // empty) judges the options as a whole once each has been taken.
    std::optional<int> process(const QStringList& appArguments, const std::function<bool(QString* why)>& check = {});
    // The reason and the usage on standard error; returns 2, the exit code of a refusal.
    int refuse(const QString& why) const;
    QString usage() const;

    // How process() refuses: by default refuse(); a program run by a script may say it in its
    // own form. Returns the exit code.
    using Refusal = std::function<int(const QString& why)>;
    void setRefusal(Refusal refusal) { m_refusal = std::move(refusal); }
    // Once parse() has run, also where it refused: whether an option was on the command line,
    // and its last value (empty: none).
    bool given(const QString& name) const { return m_parser.isSet(name); }
    QString lastValue(const QString& name) const;

private:
    struct Entry {
        QCommandLineOption option;
        Take take; // null for a flag
        std::function<void()> set;
    };
    QCommandLineParser m_parser;
    std::vector<Entry> m_entries;
    Take m_arguments;
    Refusal m_refusal;
};

} // namespace rx
