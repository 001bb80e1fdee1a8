// The command line's commands in one table: each command's name, operands,
// options, help and the function that runs it. The parser, the help text and
// the checks of the man page and the shell completion all read this table;
// a new command or option is added here and nowhere else.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace recodex {

struct TCliOption {
    const char* name;      // long name without the dashes
    const char* valueName; // "" for a switch
    const char* help;      // lines after the first start with a newline
};

// One command's arguments once the command line has been read.
class TCliArguments {
public:
    TCliArguments(const QCommandLineParser& parser, QStringList operands)
        : parser_(parser), operands_(std::move(operands))
    {
    }
    bool isSet(const char* option) const { return parser_.isSet(QString::fromLatin1(option)); }
    QString value(const char* option) const { return parser_.value(QString::fromLatin1(option)); }
    // The positional arguments after the command word.
    const QStringList& operands() const { return operands_; }

private:
    const QCommandLineParser& parser_;
    QStringList operands_;
};

struct TCliCommand {
    const char* name;
    const char* operands; // as the synopsis shows them: "DATABASE", "ORIGINAL CONVERTED"
    std::vector<TCliOption> options;
    const char* help; // the paragraph before the options
    int (*run)(const TCliArguments& arguments);
};

// convert, exec, dump, check and verify, in the order the help lists them.
std::span<const TCliCommand> cliCommands();

// "recodex convert [--steps LIST] [--keep-nulls] [--all-text] DATABASE".
QString cliSynopsis(const TCliCommand& command);

// Reports a wrong command line on standard error; returns its exit status.
int usageError(const QString& text);

} // namespace recodex
