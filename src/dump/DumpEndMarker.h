// The end marker of a data script, and the check a restore makes of it
// before anything changes. The dump writes it after the last table's last
// line, as comments (which isql and the script engine read as nothing):
//
//   -- Recodex data end: row counts of 2 tables
//   -- "COLORS" 2
//   -- "ITEMS" 0
//   -- Recodex data end: 2 tables, 3 statements
//
// one line per table in the script's order with the rows written for it
// (its name as the statements write it), and a last line with the number of
// tables and of statements. A script cut anywhere lacks the last line; one
// whose rows were removed or added by hand counts differently.
//
// CheckDataScript reads a script as the restore will (the same reader, the
// same statements), runs nothing, and refuses it unless its text is valid in
// the encoding it is read in, it ends with a marker, and its statements are
// the DELETE, INSERT and UPDATE OR INSERT statements of the tables the marker
// names, as many as it says.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace recodex {

class TDataDump;

struct TDumpTableCount {
    QString name; // as the statements write it
    qint64 rows = 0;
    bool operator==(const TDumpTableCount&) const = default;
};

struct TDumpEndMarker {
    std::vector<TDumpTableCount> tables;
    qint64 statements = 0;
    bool operator==(const TDumpEndMarker&) const = default;
};

// The marker's lines, without line ends.
QStringList EndMarkerLines(const TDumpEndMarker& marker);
// The marker at the end of a comment text (other comments may stand before
// it); none when the text does not end with a whole marker.
std::optional<TDumpEndMarker> ParseEndMarker(QStringView comments);

// What a data script holds, as the check counted it.
struct TDataScriptSummary {
    TDumpEndMarker marker;
    qint64 handedOn = 0; // statements a restore hands on, comment-only ones included
};

// Reads fileName as the dump's RestoreUtf8File (utf8) or RestoreFromFile
// reads it, through the dump's script, running nothing. Raises
// recodex::Error naming what is wrong and where, and that nothing changed.
// `pause`, when given, is called now and then while the statements are read
// (a window lets itself repaint).
TDataScriptSummary CheckDataScript(TDataDump& dump, const QString& fileName, bool utf8,
                                   const std::function<void()>& pause = {});

} // namespace recodex
