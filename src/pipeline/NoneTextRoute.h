// What bytes stored in character set NONE stand for: the code page the
// conversion reads them through, and the Firebird character set that holds
// that code page, which step 3 declares NONE columns in until the rebuild of
// step 4 has rewritten their rows and they can become UTF8.
//
// The one place that decides it for step 3: its intermediate declaration and
// its copy of NONE array elements both ask here, and the answer is the one
// the connection reads NONE text by (steps 2, the check and verify).
#pragma once

#include <QString>

namespace recodex {

class TFbConnection;

struct TNoneTextRoute {
    int CodePage = 0;
    QString Charset;   // empty when Firebird has no character set for the code page
    QString Origin;    // where the choice comes from, for messages
};

// The connection's reading of NONE text: the settings key NoneCharset, else
// the database's default character set, else the ANSI code page
// (RECODEX_ANSI_CODEPAGE on POSIX). `db` is connected.
TNoneTextRoute NoneTextRoute(TFbConnection& db);

} // namespace recodex
