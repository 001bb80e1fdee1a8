// The command line's `check` and `verify`:
//   recodex check [--report FILE.html] DATABASE
//   recodex verify [--report FILE.html] [--removed-nulls] ORIGINAL CONVERTED
// Both run the window's start-up (settings.ini, both connection profiles),
// print their plain-text report on standard output (UTF-8) and, with
// --report, write the HTML page. Exit status 0 when nothing blocks the
// conversion / nothing differs, 1 when something does (or the command could
// not run), 2 for a wrong command line.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace recodex {

// Runs `check` or `verify` when the arguments name one of them (argument 0
// being the program); nothing for any other command line.
std::optional<int> runReportCommand(const QStringList& arguments);

// Their lines for the command line's help text.
QString reportCommandsHelp();

} // namespace recodex
