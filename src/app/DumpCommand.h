// `recodex dump`: writes the data script of a database (the dump's DELETE and
// INSERT lines) in UTF-8 with a byte-order mark, to a file or standard output,
// so that `recodex exec` and the restore read it back as written. The
// connection takes user, password and client library from settings.ini as
// `recodex exec` does; the database and character set default to the keys
// `path` and `Charset`. Progress per table goes to standard error when that
// is a terminal.
#pragma once

#include <QString>

namespace recodex {

struct DumpOptions {
    QString database; // empty: settings.ini's path
    QString charset;  // empty: settings.ini's Charset; UTF8 reads as Unicode
    QString tables;   // "A, B" or "\"Mixed\";C"; empty: every user table
    QString query;    // one table's rows
    QString output;   // empty or "-": standard output
};

// Returns the exit code: 0 written, 1 failed, 2 nothing to dump (no database).
int runDump(const DumpOptions& options);

class TCliArguments;
int runDumpCommand(const TCliArguments& arguments);

} // namespace recodex
