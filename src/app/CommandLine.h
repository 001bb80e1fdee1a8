// The command line: `recodex convert [--steps LIST] [--keep-nulls] DATABASE`,
// `--help` and `--version`. It runs the window's start-up and steps through
// TConverter with a view that prints: log lines on standard output, messages
// and errors on standard error, a progress bar on standard error when that is
// a terminal. All output is UTF-8. It never writes settings.ini's `path`.
#pragma once

#include "pipeline/Converter.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace recodex {

// Exit codes of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // an error or a refusal stopped the run
inline constexpr int kExitUsage = 2;   // wrong command line, or a step this version lacks

// "1,3,5" or "auto" into steps; nothing (and `error` set) when malformed.
std::optional<std::vector<Step>> parseStepList(const QString& text, QString* error);

QString commandLineHelp();

// Runs the command line on the arguments (argument 0 being the program).
// Needs a QCoreApplication.
int runCommandLine(const QStringList& arguments);

} // namespace recodex
