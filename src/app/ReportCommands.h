// The command line's `check` and `verify`:
//   recodex check [--report FILE.html] [--all-text] DATABASE
//   recodex verify [--report FILE.html] [--removed-nulls] ORIGINAL CONVERTED
// Both run the window's start-up (settings.ini, both connection profiles),
// print their plain-text report on standard output (UTF-8) and, with
// --report, write the HTML page. Exit status 0 when nothing blocks the
// conversion / nothing differs, 1 when something does (or the command could
// not run), 2 for a wrong command line.
#pragma once

namespace recodex {

class TCliArguments;
int runCheckCommand(const TCliArguments& arguments);
int runVerifyCommand(const TCliArguments& arguments);

} // namespace recodex
