// The command line: `recodex convert [--steps LIST] [--keep-nulls] DATABASE`,
// `recodex exec [--database DATABASE] [--charset NAME] [--encoding NAME]
// [--bail] SCRIPT`, `recodex dump ...` (DumpCommand.h), `--help` and `--version`. convert runs the window's
// start-up and steps through TConverter with a view that prints: log lines on
// standard output, messages and errors on standard error, a progress bar on
// standard error when that is a terminal. exec runs one SQL script through the
// script engine with db_old's credentials and client library, reporting each
// failing statement on standard error. All output is UTF-8. It never writes
// settings.ini's `path`.
#pragma once

#include "pipeline/Converter.h"
#include "pipeline/ScriptExec.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace recodex {

// Exit codes of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // an error or a refusal stopped the run
inline constexpr int kExitUsage = 2;  // wrong command line

// "1,3,5" or "auto" into steps; nothing (and `error` set) when malformed.
std::optional<std::vector<Step>> parseStepList(const QString& text, QString* error);

QString commandLineHelp();

// `recodex exec` once its command line is read: runs the script file
// (pipeline/ScriptExec.h), prints what it reports on standard error and
// returns the exit code.
using ExecOptions = TScriptExecOptions;
int runExec(const ExecOptions& options);

class TCliArguments;
// The commands of the table (app/CliCommands.h) that live here.
int runConvertCommand(const TCliArguments& arguments);
int runExecCommand(const TCliArguments& arguments);

// Runs the command line on the arguments (argument 0 being the program).
// Needs a QCoreApplication.
int runCommandLine(const QStringList& arguments);

} // namespace recodex
