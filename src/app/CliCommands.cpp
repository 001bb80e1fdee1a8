/*
 * Holds the program's table of subcommands and the helpers that present it. Each entry is given in
 * the order name, operands, options, long description and handler, and each option as a name, a
 * value name and a help text; an empty value name marks a flag that takes no value. cliCommands
 * exposes the table as a span over a function-local static, which is built once and lives until
 * the program ends. cliSynopsis turns one entry into a usage line, and usageError reports a bad
 * command line on standard error and yields the usage exit status.
 */
#include "app/CliCommands.h"

#include "app/CommandLine.h"
#include "app/DumpCommand.h"
#include "app/ReportCommands.h"
#include "app/Terminal.h"

namespace recodex {

namespace {

// The static vector is built on the first call only, and C++ makes that initialisation
// thread-safe; the order of the entries here is the order cliCommands hands them out. A "\n"
// inside a help text is where its printed line breaks, and an empty operands string, as for dump,
// means the command takes no operands.
const std::vector<TCliCommand>& table()
{
    static const std::vector<TCliCommand> commands{
        {"convert",
         "DATABASE...",
         {{"steps", "LIST",
           "steps to run: numbers 1 to 5 separated by commas, or auto\n(the default: the five steps in order)"},
          {"list", "FILE",
           "also convert the databases FILE names, one path a line\n(empty lines and lines starting with # are "
           "skipped)"},
          {"keep-nulls", "", "run as with \"remove null\" unticked"},
          {"all-text", "",
           "make CHAR columns and text BLOBs UTF8 too, not only VARCHAR\ncolumns (as the key AllText=true of "
           "settings.ini does)"}},
         "convert runs the window's start-up (settings.ini beside the program, the\n"
         "two connection profiles, the connect of fb/main.fdb), takes DATABASE as the\n"
         "database to convert, makes its folder the current directory (where\n"
         "quorra.sql and sqlupgrade.sql are found) and runs the listed steps as the\n"
         "window's buttons do. Given several databases (or --list), it converts each\n"
         "in turn, goes on after a failure, writes each one's check and verify pages\n"
         "beside it (DATABASE.check.html, DATABASE.verify.html) and ends with one\n"
         "summary line per database (result, time, tables and rows verified, its\n"
         "reports) and the same as recodex-summary.html in the current directory;\n"
         "exit status 1 when any database failed.\n",
         runConvertCommand},
        {"exec",
         "SCRIPT",
         {{"database", "DATABASE", "connect to DATABASE before the first statement"},
          {"charset", "NAME", "connection character set (default NONE; UTF8 sends\nand reads text as Unicode)"},
          {"encoding", "NAME",
           "encoding of a script without a byte-order mark\n(default: the ANSI code page), such as UTF-8"},
          {"bail", "", "stop at the first failing statement and roll back\nwhat is not committed (as SET BAIL ON)"},
          {"no-fast-insert", "",
           "execute each INSERT as its own text; by default\nINSERTs of plain literals run through one "
           "prepared\nstatement per table, with the same results"}},
         "exec runs the SQL script SCRIPT statement by statement with the user name,\n"
         "password and client library (key library) of settings.ini. The script may\n"
         "CREATE DATABASE or CONNECT itself; SET TERM, COMMIT, ROLLBACK, SAVEPOINT,\n"
         "SET NAMES and the other client-side commands, and isql's own (INPUT, SET LIST,\n"
         "SET BAIL, EXIT, QUIT ...), are carried out as isql does. Each data-definition\n"
         "statement is committed at once; what is still open at the end is committed.\n"
         "The rows of SELECT statements are printed on standard output in isql's layout.\n"
         "Each failing statement is reported on standard error with its line and\n"
         "text, and the run goes on; exit status 1 when any statement failed. A lost\n"
         "connection or a full disk ends the run at once. A last statement without\n"
         "its terminator is not run (as isql refuses it), and a script whose bytes\n"
         "are not valid in its encoding is refused before anything runs.\n",
         runExecCommand},
        {"dump",
         "",
         {{"database", "DATABASE", "the database (default: the key path of settings.ini)"},
          {"charset", "NAME",
           "connection character set; UTF8 reads text as Unicode\n(default: each column in its own character set "
           "and\nNONE text as the key NoneCharset says, as step 2)"},
          {"tables", "LIST",
           "tables to write, separated by commas or semicolons\n(default: every user table); quote mixed-case names"},
          {"query", "SQL", "the rows of one table that SQL selects"},
          {"output", "FILE", "the script file (default or -: standard output)"}},
         "dump writes the data script of a database (a DELETE line and one INSERT per\n"
         "row for every user table) in UTF-8 with a byte-order mark, as recodex exec\n"
         "and the restore read it back. User, password and client library come from\n"
         "settings.ini, as for exec.\n",
         runDumpCommand},
        {"check",
         "DATABASE",
         {{"report", "FILE.html", "also write the report as an HTML page"},
          {"all-text", "", "check the conversion of convert --all-text"}},
         "check reads DATABASE through the settings' client library, each column in\n"
         "its own character set as step 2 reads it, and reports what the conversion\n"
         "to UTF8 will break: index keys, columns and rows that outgrow the engine's\n"
         "limits, text that will not come through, text that stays in its character\n"
         "set, ARRAY columns, objects over converted columns, tables without a primary\n"
         "key, dialect 1, free disk space, and the releases and ODS of the database\n"
         "and of the fb folder. Exit status 1 when something will fail.\n",
         runCheckCommand},
        {"verify",
         "ORIGINAL CONVERTED",
         {{"report", "FILE.html", "also write the report as an HTML page"},
          {"removed-nulls", "",
           "the conversion ran with \"remove null\": U+0000 taken out\nof the original's text is no difference"}},
         "verify compares the original database with the converted one (through the\n"
         "fb folder's client library), both read as their columns declare their text:\n"
         "every table row by row and value by value, the row counts, constraints,\n"
         "indexes, triggers, procedures, views and generators. Exit status 1 when\n"
         "anything differs.\n",
         runVerifyCommand},
    };
    // The returned reference stays valid after the function returns because the vector has static
    // storage duration.
    return commands;
}

} // namespace

// The span is only a view of the static vector and copies no entries, so it can be kept for as
// long as the program runs.
std::span<const TCliCommand> cliCommands() { return table(); }

// For check this yields "recodex check [--report FILE.html] [--all-text] DATABASE": the name comes
// first, then every option in table order in brackets, with its value name only when it has one,
// and the operands last.
QString cliSynopsis(const TCliCommand& command)
{
    // The names are converted with fromLatin1, so accented letters in them would come through as
    // single Latin-1 bytes rather than as decoded UTF-8.
    QString text = QStringLiteral("recodex ") + QString::fromLatin1(command.name);
    for (const TCliOption& option : command.options) {
        text += QStringLiteral(" [--") + QString::fromLatin1(option.name);
        // Testing the first character for '\0' treats the empty string "" as "no value name", as
        // for --all-text; the pointer itself must not be null.
        if (*option.valueName != '\0')
            text += QLatin1Char(' ') + QString::fromLatin1(option.valueName);
        text += QLatin1Char(']');
    }
    // For dump the operands string is empty, so its synopsis ends with "[--output FILE]" and has
    // no trailing space.
    if (*command.operands != '\0')
        text += QLatin1Char(' ') + QString::fromLatin1(command.operands);
    return text;
}

// usageError("unknown command") prints "recodex: unknown command" and then the --help hint on the
// next line. Returning kExitUsage lets a caller write return usageError(...) to end a command with
// the usage exit status in a single step.
int usageError(const QString& text)
{
    writeUtf8(stderr, QStringLiteral("recodex: %1\nTry 'recodex --help'.\n").arg(text));
    return kExitUsage;
}

} // namespace recodex
