// The file beside a database that lists the NONE domains step 3 left in an
// 8-bit character set: their rows still hold the format they were written
// in, which the engine would read straight into UTF8 as malformed text. The
// rebuild of step 4 rewrites every row; after it, the domains listed here are
// declared UTF8 and the file is removed. A rerun of step 3 leaves them alone.
//
// The file is JSON in UTF-8, one object:
//   "format": 1, "database": the database's path, "written": local ISO time,
//   "charset": the character set they were declared in (WIN1252 ...),
//   "domains": [{"name", "characters", "columns": ["TABLE.COLUMN", ...],
//                "utf8": the statement that finishes it, for the reader}]
// The program builds its statements from "name" and "characters", never from
// text in the file.
//
// Not here: reading the catalog and running statements (Utf8Conversion.h).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace recodex {

struct TPendingDomain {
    QString Name;
    int Characters = 0;
    bool Char = false;   // a CHAR domain (AllText); else VARCHAR
    QStringList Columns; // "TABLE.COLUMN", for the log and the reader
};

struct TPendingUtf8 {
    QString Charset;
    std::vector<TPendingDomain> Domains;
};

// "<database>.utf8-pending.json", beside the database.
QString PendingUtf8FileName(const QString& database);

// Whole or not at all; raises recodex::Error naming the file.
void WritePendingUtf8File(const QString& path, const QString& database, const TPendingUtf8& pending, int dialect = 3);
// Raises recodex::Error naming the file when it cannot be read or does not
// list domains.
TPendingUtf8 ReadPendingUtf8File(const QString& path);

} // namespace recodex
