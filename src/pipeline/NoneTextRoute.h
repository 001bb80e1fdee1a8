// What bytes stored in character set NONE stand for: the code page the
// conversion reads them through, and the Firebird character set that holds
// that code page, which step 3 declares NONE columns in until the rebuild of
// step 4 has rewritten their rows and they can become UTF8.
//
// The one place that decides it: step 3's intermediate declaration and its
// copy of NONE array elements both ask here.
#pragma once

#include <QString>

namespace recodex {

struct TNoneTextRoute {
    int CodePage = 0;
    QString Charset;   // empty when Firebird has no character set for the code page
};

// Today the system's ANSI code page (RECODEX_ANSI_CODEPAGE on POSIX).
TNoneTextRoute NoneTextRoute();

} // namespace recodex
