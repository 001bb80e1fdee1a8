// The Firebird 2.5 and 5.0 trees built for Debian 12 that .ci/run unpacks from
// shared/firebird and names in RECODEX_FIREBIRD_25 and RECODEX_FIREBIRD_50
// (scripts/unpack-firebird.sh). Debian's 3.0 is the installed release; these
// give the tests the real legacy source (2.5: ODS 11.2) and a newer target
// (5.0: ODS 13.1). A test that needs one and does not find it skips, naming
// the variable.
#pragma once

#include <QString>

#include <vector>

namespace recodex::testing {

struct FirebirdRelease {
    QString version;       // "2.5" or "5.0"
    QString root;          // the unpacked tree
    QString clientLibrary; // opens database files in-process (2.5: libfbembed)
    QString gbak, gfix, isql, gstat;
    QString reason; // why the release is not usable; empty when it is
    bool ok() const { return reason.isEmpty(); }
};

FirebirdRelease firebird25();
FirebirdRelease firebird50();

// Every release above, oldest first, usable or not (each says why not). A new
// release is one row of this list and a variable naming its tree.
std::vector<FirebirdRelease> firebirdReleases();

} // namespace recodex::testing

#define RECODEX_REQUIRE_RELEASE(release)                    \
    do {                                                    \
        if (!(release).ok())                                \
            GTEST_SKIP() << (release).reason.toStdString(); \
    } while (false)
